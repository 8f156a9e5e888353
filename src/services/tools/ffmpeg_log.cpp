/*
 * Makes per-project FFmpeg log paths under a Logs folder, appends headed entries to them, and
 * turns a finished process's status and standard error into an entry body.
 */
#include "services/tools/ffmpeg_log.hpp"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/utf8.hpp"
#include "platform/file_io.hpp"

namespace vantora {

Result<std::filesystem::path> ffmpeg_log_path(const std::filesystem::path& project_dir, std::string_view kind) {
    const auto logs = project_dir / "Logs";
    std::error_code ec;
    std::filesystem::create_directories(logs, ec);
    if (ec) return fail(AppError::os("LOG_FAILED", "Failed to create Logs directory", ec));
    // Only the folder is made now; the file itself appears on the first append.
    return logs / fmt::format("ffmpeg_{}_{}.log", kind, now_stamp());
}

Result<void> append_ffmpeg_log(const std::filesystem::path& log_path, std::string_view header, std::string_view body) {
    // One write of the whole entry, so entries from two jobs sharing a file never interleave.
    const std::string entry = fmt::format("\n=== {} ===\n{}\n", header, body);
    // A non-zero error code from append_to_file means the entry was not written.
    if (auto ec = platform::append_to_file(log_path, entry)) {
        return fail(AppError::os("LOG_FAILED", "Failed to write FFmpeg log", ec));
    }
    return {};
}

std::string exit_status_text(const platform::ProcessResult& result) {
    // A terminating signal is reported ahead of the exit code.
    if (result.term_signal != 0) return fmt::format("signal: {}", result.term_signal);
    return fmt::format("exit status: {}", result.exit_code);
}

std::string tool_log_body(const platform::ProcessResult& result) {
    // Lossy decoding means standard error that is not valid UTF-8 is still logged.
    return fmt::format("status: {}\n{}", exit_status_text(result), decode_utf8_lossy(result.err));
}

}  // namespace vantora
