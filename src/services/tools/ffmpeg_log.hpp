#pragma once
#include <filesystem>
#include <string_view>

#include "core/app_error.hpp"
#include "platform/process.hpp"

namespace vantora {

// Creates <project>/Logs and returns <project>/Logs/ffmpeg_<kind>_<YYYYmmdd_HHMMSS>.log (not created).
// Two logs of one kind in the same second share the file; their entries are appended in turn.
Result<std::filesystem::path> ffmpeg_log_path(const std::filesystem::path& project_dir, std::string_view kind);

// Appends "\n=== <header> ===\n<body>\n", creating the file when needed.
Result<void> append_ffmpeg_log(const std::filesystem::path& log_path, std::string_view header, std::string_view body);

// How a finished tool is described after "status: " in run logs: "exit status: 1", or
// "signal: 9" when it was ended by a signal.
std::string exit_status_text(const platform::ProcessResult& result);
// The usual log body: "status: <exit status>\n<standard error decoded as UTF-8>".
std::string tool_log_body(const platform::ProcessResult& result);

}  // namespace vantora
