#pragma once
#include <memory>

#include "bridge/event_hub.hpp"
#include "lib/job_registry.hpp"
#include "services/ffmpeg_status.hpp"
#include "services/file_store.hpp"
#include "services/tool_locator.hpp"

namespace vantora {

using ImportState = JobRegistry;
using ProcessorJobState = std::shared_ptr<JobRegistry>;
using ClipDetectionJobState = std::shared_ptr<JobRegistry>;

// Everything shared between commands and jobs for the life of the process. Each member
// synchronises itself; `ffmpeg_status` is written once by the set-up step before any command runs.
struct AppState {
    ImportState imports;
    ProcessorJobState processor_jobs = std::make_shared<JobRegistry>();
    ClipDetectionJobState clip_detection_jobs = std::make_shared<JobRegistry>();
    FfmpegStatus ffmpeg_status;
    // Held by every read-modify-write of a JSON file (project.json, app.json, catalogs).
    FileLocks file_locks;
};

namespace platform {
class DesktopShell;
}

// What a command handler works with. Owned by the application; outlives every command and job.
struct AppContext {
    AppState& state;
    EventHub& events;
    const ToolSearchRoots& tools;
    // The window's native dialogs: set while the desktop window runs, null when serving without
    // a window and in tests.
    platform::DesktopShell* shell = nullptr;
};

}  // namespace vantora
