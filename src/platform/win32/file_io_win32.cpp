#include <windows.h>

#include "platform/file_io.hpp"
#include "platform/win32/win32_text.hpp"

namespace vantora::platform {

namespace {

using win32::Handle;

std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// Every sharing right: a reader (the interface reading project.json) never keeps a writer from
// replacing or removing the file, which the atomic writes rely on.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return std::unexpected(last_error());
    std::string text;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) text.reserve(static_cast<std::size_t>(size.QuadPart));
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        text.append(buffer.data(), n);
    }
    return text;
}

std::error_code write_new_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file) return last_error();
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return last_error();
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(file.get())) return last_error();
    if (!CloseHandle(file.release())) return last_error();
    return {};
}

std::error_code append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    // Append-only access: every write lands at the end, even with other writers.
    Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file) return last_error();
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return last_error();
        bytes.remove_prefix(written);
    }
    if (!CloseHandle(file.release())) return last_error();
    return {};
}

namespace {

// Windows 10 (1709 and later) can replace a file that readers hold open, when they opened it with
// delete sharing as this program does: the readers keep the old content, as on Linux. False when
// the system cannot do that rename, so the caller falls back.
bool replace_with_posix_semantics(const std::filesystem::path& from, const std::filesystem::path& to) {
    Handle file(CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const std::wstring target = std::filesystem::absolute(to).wstring();
    std::string storage(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    // FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS, through the union's
    // flags member (FileRenameInfoEx).
    info->Flags = 0x1 | 0x2;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    if (!SetFileInformationByHandle(file.get(), kFileRenameInfoEx, info, static_cast<DWORD>(storage.size()))) return false;
    FlushFileBuffers(file.get());
    return true;
}

}  // namespace

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (replace_with_posix_semantics(from, to)) return {};
    // Write-through: the move is on the device when this returns, as a folder flush gives elsewhere.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return last_error();
    return {};
}

std::error_code rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return {static_cast<int>(error), std::system_category()};
}

std::error_code sync_folder(const std::filesystem::path&) {
    // Windows cannot flush a folder's entries on their own; replace_file writes its move through.
    return {};
}

}  // namespace vantora::platform
