/*
 * Fills the tool search roots from the running platform and reads the outcome of a system "where"
 * search. from_platform gathers each root once from the platform helpers, and where_result turns
 * the exit code and standard output of a "where" run into a path.
 */
#include "platform/tool_search.hpp"

#include <string>

#include "core/utf8.hpp"
#include "platform/paths.hpp"

namespace vantora {

ToolSearchRoots ToolSearchRoots::from_platform() {
    ToolSearchRoots roots;
    roots.resource_dir = platform::resource_dir();
    roots.source_dir = platform::source_dir();
    // exe_dir stays unset when the running executable's path cannot be found.
    if (auto exe = platform::current_executable_path()) roots.exe_dir = exe->parent_path();
    roots.exe_suffix = std::string(platform::executable_suffix());
    // Windows installs bundle their tools; elsewhere the system's own packages are the usual source.
    if (roots.exe_suffix.empty()) roots.search_path = platform::search_path_dirs();
    // Tied to the same non-empty suffix test that leaves search_path empty, so a platform either
    // walks the PATH folders or asks "where", never both.
    roots.system_where = !roots.exe_suffix.empty();
    return roots;
}

}  // namespace vantora

namespace vantora::platform {

std::optional<std::filesystem::path> where_result(int exit_code, std::string_view output, std::string_view name) {
    if (exit_code != 0) return std::nullopt;
    const std::string text = decode_utf8_lossy(output);
    std::string_view first(text);
    // With no newline, find returns npos and substr keeps the whole text as the first line.
    first = first.substr(0, first.find('\n'));
    while (!first.empty() && std::string_view(" \t\r").find(first.front()) != std::string_view::npos) first.remove_prefix(1);
    while (!first.empty() && std::string_view(" \t\r").find(first.back()) != std::string_view::npos) first.remove_suffix(1);
    // An exit code of 0 with no output at all gives back the bare name that was searched for.
    if (text.empty()) return std::filesystem::path(std::u8string(name.begin(), name.end()));
    return std::filesystem::path(std::u8string(first.begin(), first.end()));
}

}  // namespace vantora::platform
