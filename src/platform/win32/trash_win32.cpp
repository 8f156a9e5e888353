#include <windows.h>
#include <shellapi.h>

#include "platform/trash.hpp"
#include "platform/win32/win32_text.hpp"

namespace vantora::platform {

// The shell's file operation with undo allowed puts the item in the Recycle Bin; the flags keep
// every confirmation, progress and error window away. A volume without a Recycle Bin would make
// the shell delete for good instead, which FOF_WANTNUKEWARNING turns into a failure here.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    if (ec) return std::unexpected(ec.message());
    // The shell takes a list of names, each ended by a null and the list by one more.
    std::wstring from = absolute.lexically_normal().make_preferred().wstring();
    while (from.size() > 3 && from.back() == L'\\') from.pop_back();
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_WANTNUKEWARNING;
    const int status = SHFileOperationW(&operation);
    if (status != 0) return std::unexpected(win32::error_text(static_cast<DWORD>(status)));
    if (operation.fAnyOperationsAborted) return std::unexpected(std::string("The move to the Recycle Bin was cancelled."));
    return {};
}

std::optional<std::filesystem::path> legacy_workspace_dir() { return std::filesystem::path(L"D:\\Vantora"); }

}  // namespace vantora::platform
