/*
 * Shared plumbing for clip-analysis FFmpeg passes. It parses regex captures as numbers, builds
 * failure messages, and runs FFmpeg. While FFmpeg runs, each standard-error line goes to the
 * caller and is also gathered for the run's log. The log is written before cancellation or failure
 * is checked, so the output of every pass that started is kept.
 */
#include "services/clips/ffmpeg_pass.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/unicode_text.hpp"
#include "platform/process.hpp"
#include "services/tools/ffmpeg_log.hpp"

namespace vantora {

std::optional<double> parse_capture_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    // Fixed format accepts no exponent. A partial read such as "1.2.3" stops at the second dot,
    // and the end check then rejects it.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

AppError analysis_cancelled() { return AppError::plain("ANALYSIS_CANCELLED", "Analysis cancelled."); }

std::string failed_pass_message(std::string_view context, std::string_view last_line, int exit_code, int term_signal) {
    std::string message(context);
    message += ": ";
    // A blank last line falls back to the terminating signal when there is one, and otherwise to
    // the exit status.
    const auto reason = text::trim(last_line);
    if (!reason.empty()) {
        message += reason;
    } else if (term_signal != 0) {
        message += fmt::format("FFmpeg was ended by signal {}", term_signal);
    } else {
        message += fmt::format("FFmpeg exited with status {}", exit_code);
    }
    return message;
}

Result<void> stream_ffmpeg_stderr(const FfmpegPass& pass, std::vector<std::string> args,
                                  const std::function<void(std::string_view)>& on_line, const PassLabels& labels) {
    std::string log_text;
    std::string last_line;
    platform::ProcessRequest request;
    request.program = pass.ffmpeg;
    request.args = std::move(args);
    request.stream_lines = platform::OutputStream::Stderr;
    // Runs on this thread for each line. last_line keeps the untrimmed text, which
    // failed_pass_message trims later.
    request.on_line = [&](std::string_view line) {
        log_text.append(line);
        log_text.push_back('\n');
        if (!text::trim(line).empty()) last_line = line;
        on_line(line);
    };
    request.cancel = pass.cancel;
    // "-f null -" writes nothing worth keeping to standard output.
    request.capture_limit = 64 * 1024;
    auto ran = platform::run_process(request);
    // A process that could not be run at all does not reach the log step.
    if (!ran) return fail(AppError::os(labels.code, labels.start_context, ran.error()));
    // A log write failure takes precedence over both cancellation and FFmpeg's own failure.
    if (auto logged = append_ffmpeg_log(pass.log_path, labels.header, log_text); !logged) return logged;
    // Checked before success, so a cancelled run reports ANALYSIS_CANCELLED rather than a failure
    // message.
    if (ran->cancelled) return fail(analysis_cancelled());
    if (!ran->success()) {
        return fail(AppError::plain(labels.code,
                                    failed_pass_message(labels.failed_context, last_line, ran->exit_code, ran->term_signal)));
    }
    return {};
}

}  // namespace vantora
