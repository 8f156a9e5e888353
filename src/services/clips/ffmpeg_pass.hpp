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
    // Set by cancellation or shutdown: FFmpeg is then ended and the lines read so far are used.
    const std::atomic<bool>* cancel = nullptr;
};

// A capture of "[0-9.]+" as a number: the whole text must read as a decimal ("1.2.3", "." → none).
std::optional<double> parse_decimal(std::string_view text);

// Runs FFmpeg with `args`, discarding standard output and handing each standard-error line
// (without its terminator) to `on_line` on this thread, then appends every line, each followed
// by "\n", to the run's log under `header`. The exit status is not examined: a failing FFmpeg
// simply yields fewer lines. Errors: `code` "<start_context>: <reason>" when FFmpeg cannot be
// started; LOG_FAILED from the log writer.
Result<void> stream_ffmpeg_errors(const FfmpegPass& pass, std::vector<std::string> args,
                                  const std::function<void(std::string_view)>& on_line, std::string_view header,
                                  const char* code, std::string_view start_context);

}  // namespace vantora
