/*
 * Finds an Edge executable to open app windows with, and opens URLs in the default browser on
 * Windows. find_app_window_browser tries the App Paths registry entry, per user first and then per
 * machine, and then fixed install folders under three environment variables in turn. A candidate
 * is returned only when it exists as a regular file.
 */
#include <windows.h>

#include <shellapi.h>

#include <system_error>

#include "platform/browser_window.hpp"
#include "platform/win32/win32_text.hpp"

namespace vantora::platform {

namespace {

std::optional<std::filesystem::path> registered_edge(HKEY hive) {
    static constexpr wchar_t kKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
    DWORD bytes = 0;
    // The first call passes no buffer and only learns the value's size in bytes, terminator
    // included.
    if (RegGetValueW(hive, kKey, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS || bytes == 0) {
        return std::nullopt;
    }
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(hive, kKey, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS) return std::nullopt;
    // The byte count covers the terminating NUL, so the text is cut at the first NUL.
    value.resize(wcsnlen(value.c_str(), value.size()));
    // The value may be quoted.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
    std::error_code ec;
    if (value.empty() || !std::filesystem::is_regular_file(std::filesystem::path(value), ec)) return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> find_app_window_browser() {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (auto edge = registered_edge(hive)) return edge;
    }
    for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles", L"LOCALAPPDATA"}) {
        wchar_t folder[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(variable, folder, MAX_PATH);
        // 0 means the variable is unset; a result of MAX_PATH or more is the size a larger buffer
        // would need, so that folder is skipped.
        if (n == 0 || n >= MAX_PATH) continue;
        const auto candidate = std::filesystem::path(folder) / L"Microsoft" / L"Edge" / L"Application" / L"msedge.exe";
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

bool open_in_default_browser(const std::string& url) {
    const auto wide = win32::widen(url);
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32; smaller values are error codes.
    return result > 32;
}

}  // namespace vantora::platform
