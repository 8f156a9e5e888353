#pragma once

#include "core/event_sink.hpp"
#include "core/job_registry.hpp"
#include "core/job_runner.hpp"
#include "core/path_allowlist.hpp"
#include "platform/file_store.hpp"
#include "services/shorts/shorts_catalog.hpp"
#include "services/tools/ffmpeg_status.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {

using ImportState = JobRegistry;
using ProcessorJobState = JobRegistry;
using ClipDetectionJobState = JobRegistry;

// Everything shared between commands and jobs for the life of the process. Each member
// synchronises itself; `ffmpeg_status` is written once by the set-up step before any command runs.
struct AppState {
    ImportState imports;
    ProcessorJobState processor_jobs;
    ClipDetectionJobState clip_detection_jobs;
    FfmpegStatus ffmpeg_status;
    // Held by every read-modify-write of a JSON file (project.json, app.json, catalogs).
    FileLocks file_locks;
    // Every project's shorts.json and the caption positions users set while a generation runs.
    ShortsCatalogLock shorts_catalog;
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
