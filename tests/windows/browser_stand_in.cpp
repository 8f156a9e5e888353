// Stands in for Microsoft Edge in the Windows browser-window test: registered under Edge's App
// Paths key, it writes each argument it was started with, UTF-8, one per line, to the file named
// by VANTORA_STAND_IN_ARGS, then waits until the file named by VANTORA_STAND_IN_QUIT exists (at
// most two minutes) and exits with status 0, as a closed Edge window would.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return n == 0 || n >= MAX_PATH * 2 ? std::wstring() : std::wstring(value, n);
}

std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string lines;
    for (int i = 1; args != nullptr && i < count; ++i) lines += utf8(args[i]) + "\n";
    const std::wstring log = variable(L"VANTORA_STAND_IN_ARGS");
    if (!log.empty()) {
        HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 2;
        DWORD written = 0;
        WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
        CloseHandle(file);
    }
    const std::wstring quit = variable(L"VANTORA_STAND_IN_QUIT");
    for (int i = 0; i < 1200 && !quit.empty(); ++i) {
        if (GetFileAttributesW(quit.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
        Sleep(100);
    }
    return 0;
}
