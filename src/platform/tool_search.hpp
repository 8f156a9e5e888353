#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantora::platform {

// The system's own search for a tool by name: on Windows the "where" command, run hidden; its
// first output line, trimmed, or `name` itself when it printed no line. None when the search
// cannot run or finds nothing (exit code other than 0), and always none elsewhere, where the
// callers walk search_path_dirs() themselves.
std::optional<std::filesystem::path> where_tool(std::string_view name);

// Pure part: what the "where" run gives, from its exit code and standard output.
std::optional<std::filesystem::path> where_result(int exit_code, std::string_view output, std::string_view name);

}  // namespace vantora::platform
