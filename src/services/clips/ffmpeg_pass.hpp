#pragma once
// One FFmpeg pass of clip analysis whose standard error is read line by line as it arrives.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"

namespace vantora {

// What every detector pass of one analysis run shares.
struct FfmpegPass {
    std::filesystem::path ffmpeg;    // located at the start of the run
    std::filesystem::path input;     // the media analysed
    std::filesystem::path log_path;  // the run's FFmpeg log, appended to by every pass
    // Set by cancellation or shutdown: FFmpeg is then ended and the pass fails as cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

// A capture of "[0-9.]+" as a number: the whole text must read as a decimal ("1.2.3", "." → none).
std::optional<double> parse_capture_decimal(std::string_view text);

// ANALYSIS_CANCELLED "Analysis cancelled.": how a run ends once its flag is set.
AppError analysis_cancelled();

// How one pass names itself in the run's log and in its errors.
struct PassLabels {
    std::string_view header;          // the log section: "scene detection"
    const char* code;                 // SCENE_DETECT_FAILED
    std::string_view start_context;   // "Failed to run scene detection"
    std::string_view failed_context;  // "Scene detection failed"
};

// The message of a pass whose FFmpeg failed: the context, ": ", and FFmpeg's last non-blank
// standard-error line (trimmed), which names the reason; without one, its exit status.
//   ("Scene detection failed", "in.mp4: Invalid data found when processing input", 1, 0)
//     → "Scene detection failed: in.mp4: Invalid data found when processing input"
//   ("Silence detection failed", "", 1, 0) → "Silence detection failed: FFmpeg exited with status 1"
//   ("Silence detection failed", "", -1, 9) → "Silence detection failed: FFmpeg was ended by signal 9"
std::string failed_pass_message(std::string_view context, std::string_view last_line, int exit_code, int term_signal);

// Runs FFmpeg with `args`, discarding standard output and handing each standard-error line
// (without its terminator) to `on_line` on this thread, then appends every line, each followed
// by "\n", to the run's log under the header. Errors: `code` "<start_context>: <reason>" when
// FFmpeg cannot be started; LOG_FAILED from the log writer; ANALYSIS_CANCELLED when the flag ended
// FFmpeg; `code` with failed_pass_message when FFmpeg fails. A failed pass yields nothing: lines
// read from a file FFmpeg could not (wholly) decode would describe some other video.
Result<void> stream_ffmpeg_stderr(const FfmpegPass& pass, std::vector<std::string> args,
                                  const std::function<void(std::string_view)>& on_line, const PassLabels& labels);

}  // namespace vantora
