#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "bridge/event_hub.hpp"
#include "lib/job_registry.hpp"
#include "services/ffmpeg_status.hpp"
#include "services/file_store.hpp"
#include "services/shorts_catalog.hpp"
#include "services/tool_locator.hpp"

namespace vantora {

using ImportState = JobRegistry;
using ProcessorJobState = std::shared_ptr<JobRegistry>;
using ClipDetectionJobState = std::shared_ptr<JobRegistry>;

// Threads of one kind still running, so the application can wait for them before it goes.
struct RunningThreads {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t count = 0;
};

// Everything shared between commands and jobs for the life of the process. Each member
// synchronises itself; `ffmpeg_status` is written once by the set-up step before any command runs.
struct AppState {
    ImportState imports;
    ProcessorJobState processor_jobs = std::make_shared<JobRegistry>();
    ClipDetectionJobState clip_detection_jobs = std::make_shared<JobRegistry>();
    FfmpegStatus ffmpeg_status;
    // Held by every read-modify-write of a JSON file (project.json, app.json, catalogs).
    FileLocks file_locks;
    // Every project's shorts.json and the caption positions users set while a generation runs.
    ShortsCatalogLock shorts_catalog;
    // Caption re-renders still running on their own threads (they use this state).
    std::atomic<std::size_t> caption_rerenders{0};
    // Shorts generation job threads that have not returned yet.
    RunningThreads shorts_generation_jobs;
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
