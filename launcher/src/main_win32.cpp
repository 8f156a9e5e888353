// A copy of this GUI-subsystem program named "tool.exe" runs "tool-real.exe"
// from its own folder without ever opening a console, with the same arguments,
// standard handles, environment and working folder, and exits with the tool's
// exit code. It never prints anything; any failure of its own exits 1.

#include "command_line.hpp"
#include "target_path.hpp"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kFailure = 1;
// UNICODE_STRING's limit; no Windows path can be longer.
constexpr std::size_t kMaxPath = 32768;

std::wstring own_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A result that fills the buffer may have been cut short.
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        if (buf.size() >= kMaxPath) return {};
        buf.resize(buf.size() * 2);
    }
}

bool is_regular_file(const std::wstring& path) {
    const DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The launcher's own arguments without its program name, as the C runtime
// would have split them.
bool own_arguments(std::vector<std::wstring>& args) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return false;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return true;
}

DWORD run_and_wait(const std::wstring& target, std::wstring command_line) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(target.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return kFailure;
    CloseHandle(pi.hThread);
    DWORD code = kFailure;
    if (WaitForSingleObject(pi.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(pi.hProcess, &code))
        code = kFailure;
    CloseHandle(pi.hProcess);
    return code;
}

DWORD run() {
    const std::wstring target = hushlaunch::windows_target_path(own_path());
    if (target.empty() || !is_regular_file(target)) return kFailure;
    std::vector<std::wstring> args;
    if (!own_arguments(args)) return kFailure;
    return run_and_wait(target, hushlaunch::build_command_line<wchar_t>(target, args));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    DWORD code = kFailure;
    // An escaping exception (out of memory) would abort with a message and a
    // different code; it is one more failure.
    try {
        code = run();
    } catch (...) {
    }
    // ExitProcess rather than a return keeps all 32 bits of the code without
    // relying on how the runtime converts it.
    ExitProcess(code);
}
