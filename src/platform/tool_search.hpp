#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantora {

// Where bundled tools are looked for, in the order they are searched. Taken from the platform at
// start-up; tests build their own.
struct ToolSearchRoots {
    std::optional<std::filesystem::path> resource_dir;
    std::filesystem::path source_dir;
    std::optional<std::filesystem::path> exe_dir;
    // Consulted after every bundled location (empty on Windows, where tools are bundled).
    std::vector<std::filesystem::path> search_path;
    std::string exe_suffix;
    // Ask the system's "where" where the tool-specific rules allow it (yt-dlp on Windows).
    bool system_where = false;

    static ToolSearchRoots from_platform();
};

}  // namespace vantora

namespace vantora::platform {

// The system's own search for a tool by name: on Windows the "where" command, run hidden; its
// first output line, trimmed, or `name` itself when it printed no line. None when the search
// cannot run or finds nothing (exit code other than 0), and always none elsewhere, where the
// callers walk search_path_dirs() themselves.
std::optional<std::filesystem::path> where_tool(std::string_view name);

// Pure part: what the "where" run gives, from its exit code and standard output.
std::optional<std::filesystem::path> where_result(int exit_code, std::string_view output, std::string_view name);

}  // namespace vantora::platform
