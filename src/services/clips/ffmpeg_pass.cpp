#include "services/clips/ffmpeg_pass.hpp"

#include <charconv>

#include "platform/process.hpp"
#include "services/tools/ffmpeg_log.hpp"

namespace vantora {

std::optional<double> parse_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Result<void> stream_ffmpeg_errors(const FfmpegPass& pass, std::vector<std::string> args,
                                  const std::function<void(std::string_view)>& on_line, std::string_view header,
                                  const char* code, std::string_view start_context) {
    std::string log_text;
    platform::ProcessRequest request;
    request.program = pass.ffmpeg;
    request.args = std::move(args);
    request.stream_lines = platform::OutputStream::Stderr;
    request.on_line = [&](std::string_view line) {
        log_text.append(line);
        log_text.push_back('\n');
        on_line(line);
    };
    request.cancel = pass.cancel;
    // "-f null -" writes nothing worth keeping to standard output.
    request.capture_limit = 64 * 1024;
    auto ran = platform::run_process(request);
    if (!ran) return fail(AppError::os(code, start_context, ran.error()));
    return append_ffmpeg_log(pass.log_path, header, log_text);
}

}  // namespace vantora
