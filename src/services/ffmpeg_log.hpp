#pragma once
#include <filesystem>
#include <string_view>

#include "bridge/app_error.hpp"

namespace vantora {

// Creates <project>/Logs and returns <project>/Logs/ffmpeg_<kind>_<YYYYmmdd_HHMMSS>.log (not created).
// Two logs of one kind in the same second share the file; their entries are appended in turn.
Result<std::filesystem::path> ffmpeg_log_path(const std::filesystem::path& project_dir, std::string_view kind);

// Appends "\n=== <header> ===\n<body>\n", creating the file when needed.
Result<void> append_ffmpeg_log(const std::filesystem::path& log_path, std::string_view header, std::string_view body);

}  // namespace vantora
