#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "services/app_context.hpp"
#include "services/processing/media_steps.hpp"

namespace vantora {

// Attempts a job makes when the caller gives no maxRetries.
inline constexpr std::uint32_t kDefaultMaxRetries = 3;

// Starts the processing job of one imported video on the job runner and returns at once (the job
// does no work on the caller's thread). `job_id` is registered in ctx.state.processing_jobs before
// this returns, so an immediate cancel is honoured; the job probes the video, encodes the proxy,
// computes the waveform and extracts thumbnails, retrying failed attempts up to `max_retries`
// (absent: 3), saves the results into the video's record in project.json and reports through
// "video-processor-progress", then "video-processor-complete" or "video-processor-error".
// Every way the job ends emits exactly one of the last two, including failures before the first
// attempt (attempt 0; the record is left "failed" when it still exists). Does not check for
// FFmpeg first: the job does, and reports its absence as an error event.
// `ctx` must outlive the job.
void start_video_processing(AppContext& ctx, std::string project_id, std::string video_id, std::string job_id,
                            std::optional<std::uint32_t> max_retries);

// The commands video_processor_process / ffmpeg_process_video: FFMPEG_NOT_FOUND (and nothing
// started, nothing emitted) when FFmpeg or FFprobe is missing; otherwise the job is started and
// its id returned.
Result<std::string> process_imported_video(AppContext& ctx, const std::string& project_id, const std::string& video_id,
                                           const std::string& job_id, std::optional<std::uint32_t> max_retries);

// Tells a running job to stop; false when no job with that id is registered. The job notices at
// its next check and ends "cancelled".
bool cancel_video_processing(AppContext& ctx, const std::string& job_id);

}  // namespace vantora
