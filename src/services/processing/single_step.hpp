#pragma once
// The single-step media commands: one preparation step of a stored video on demand, without events
// and without changing project.json. Each runs on its command's thread as a job of the
// application's runner, so a shutdown stops it like any other job: its FFmpeg is ended and what it
// was writing is removed.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "services/app_context.hpp"
#include "services/processing/media_steps.hpp"

namespace vantora {

// What one step works on: the video as stored and the run log its tool runs append to.
struct SingleStep {
    ProjectVideo found;
    std::filesystem::path log_path;
};

using SingleStepWork = std::function<Result<void>(const StepRun& run, const SingleStep& step)>;

// Locates FFmpeg and FFprobe, finds the video and creates its run log (their errors are returned),
// then runs `work` with the job's cancel flag (progress reports are dropped), all on the calling
// thread. TASK_FAILED "Failed to start: <why>" when the runner takes no new job (the application
// is closing); a stop while `work` runs reaches it through the flag (PROCESS_CANCELLED).
Result<void> run_single_step(AppContext& ctx, const std::string& project_id, const std::string& video_id,
                             const SingleStepWork& work);

// Without `timestamps`: the thumbnail extraction every `interval_secs` (absent: 10) over the
// recorded duration. With `timestamps` (even empty): one frame per time in the given order; the
// first failure ends the command.
Result<ThumbnailSet> extract_video_frames(AppContext& ctx, const std::string& project_id, const std::string& video_id,
                                          std::optional<double> interval_secs,
                                          const std::optional<std::vector<double>>& timestamps);

// Encodes (or replaces) the proxy over the recorded duration; returns "Proxy/<id>_proxy.mp4".
Result<std::string> create_video_proxy(AppContext& ctx, const std::string& project_id, const std::string& video_id);

}  // namespace vantora
