/*
 * Finds where things are on Windows: the running executable and the folder beside it, the
 * directories listed in PATH, and the user's Documents, profile and local app data folders through
 * the shell's known folders. No lookup keeps state, and a failure comes back as an empty optional
 * rather than an error.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

#include "platform/paths.hpp"
#include "platform/win32/win32_text.hpp"

namespace vantora::platform {

namespace {

// Asks the shell, so a redirected folder (Documents moved to another drive) is followed.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::filesystem::path> folder;
    // A failed call or an empty string gives no folder; the shell's buffer is freed in every case,
    // and freeing null does nothing.
    if (SUCCEEDED(hr) && path != nullptr && *path != L'\0') folder = std::filesystem::path(path);
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

std::string_view executable_suffix() { return ".exe"; }

std::optional<std::filesystem::path> current_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        // A length equal to the buffer size means the name was cut short, so only a shorter length
        // is a whole path.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        // Truncated: long paths can be up to 32767 characters.
        if (buffer.size() >= 32768) return std::nullopt;
        // Starting at 260, the buffer doubles up to 33280, the first size past the limit, before
        // giving up.
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::filesystem::path> resource_dir() {
    auto exe = current_executable_path();
    if (!exe) return std::nullopt;
    return exe->parent_path();
}

std::filesystem::path source_dir() { return std::filesystem::path(VANTORA_SOURCE_DIR); }

bool fonts_through_fontconfig() { return false; }

std::vector<std::filesystem::path> search_path_dirs() {
    std::vector<std::filesystem::path> dirs;
    const wchar_t* value = _wgetenv(L"PATH");
    if (value == nullptr) return dirs;
    std::wstring_view rest(value);
    while (true) {
        // Example: a;;"C:\x"; gives a and C:\x, and the empty parts between and after the
        // semicolons are dropped.
        const auto semicolon = rest.find(L';');
        std::wstring_view part = rest.substr(0, semicolon);
        // Entries may be quoted ("C:\Program Files\x") to hold a semicolon.
        if (part.size() >= 2 && part.front() == L'"' && part.back() == L'"') part = part.substr(1, part.size() - 2);
        if (!part.empty()) dirs.emplace_back(std::wstring(part));
        if (semicolon == std::wstring_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    return dirs;
}

std::optional<std::filesystem::path> documents_dir() { return known_folder(FOLDERID_Documents); }

std::optional<std::filesystem::path> home_dir() { return known_folder(FOLDERID_Profile); }

std::optional<std::filesystem::path> local_app_data_dir() { return known_folder(FOLDERID_LocalAppData); }

}  // namespace vantora::platform
