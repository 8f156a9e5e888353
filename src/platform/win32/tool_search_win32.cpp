#include <windows.h>

#include "platform/process.hpp"
#include "platform/tool_search.hpp"

namespace vantora::platform {

std::optional<std::filesystem::path> where_tool(std::string_view name) {
    // The system's own where.exe, never one that happens to lie in the current folder.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    const auto where = std::filesystem::path(std::wstring(system, length)) / L"where.exe";
    auto run = run_process({.program = where, .args = {std::string(name)}, .capture_limit = 64 * 1024});
    if (!run) return std::nullopt;
    return where_result(run->exit_code, run->out, name);
}

}  // namespace vantora::platform
