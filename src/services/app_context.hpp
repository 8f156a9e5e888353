#pragma once

#include "core/event_sink.hpp"
#include "core/job_registry.hpp"
#include "core/job_runner.hpp"
#include "core/path_allowlist.hpp"
#include "core/tool_status.hpp"
#include "platform/catalog_lock.hpp"
#include "platform/file_store.hpp"
#include "platform/tool_search.hpp"

namespace vantora {

// Everything shared between commands and jobs for the life of the process. Each member
// synchronises itself; `ffmpeg_status` is written once by the set-up step before any command runs.
struct AppState {
    // Running jobs by kind, for their cancel commands.
    JobRegistry import_jobs;
    JobRegistry processing_jobs;  // preparing an imported video
    JobRegistry analysis_jobs;    // finding the best clips
    FfmpegStatus ffmpeg_status;
    // Held by every read-modify-write of a JSON file (project.json, app.json, catalogs).
    FileLocks file_locks;
    // Every project's shorts.json and the caption positions users set while a generation runs.
    CatalogLock shorts_catalog;
    // What the asset route may serve to the page.
    PathAllowList assets;
    // Every background job. Declared last so that it goes first: its jobs use the members above.
    JobRunner jobs;
};

namespace platform {
class DesktopShell;
}

// What a command handler works with. Owned by the application; outlives every command and job.
struct AppContext {
    AppState& state;
    EventSink& events;
    const ToolSearchRoots& tools;
    // The window's native dialogs: set while the desktop window runs, null when serving without
    // a window and in tests.
    platform::DesktopShell* shell = nullptr;
};

}  // namespace vantora
