// Stand-in for a real tool on Windows: reports how it was started, with its
// arguments split by CommandLineToArgvW and sent as UTF-8, then behaves as the
// HUSHCHILD_* environment variables ask.

#include "child_report.hpp"
#include "win32_text.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

using hushtest::report_field;
using hushtest::to_utf8;

std::wstring env(const wchar_t* name, bool* present = nullptr) {
    wchar_t buf[1024];
    const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    if (present) *present = n > 0 && n < 1024;
    return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

std::wstring module_path() {
    std::wstring buf(32768, L'\0');
    buf.resize(GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size())));
    return buf;
}

std::wstring current_dir() {
    std::wstring buf(32768, L'\0');
    buf.resize(GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data()));
    return buf;
}

std::string read_all(HANDLE handle) {
    std::string text;
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(handle, chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
    return text;
}

// WriteFile rather than stdio: no text-mode newline translation.
void write_all(HANDLE handle, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &n,
                       nullptr) ||
            n == 0)
            ExitProcess(90);
        done += n;
    }
}

}  // namespace

int wmain() {
    std::string report = report_field("self", to_utf8(module_path()));
    report += report_field("cwd", to_utf8(current_dir()));
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 91;
    for (int i = 0; i < argc; ++i) report += report_field("arg", to_utf8(argv[i]));
    LocalFree(argv);

    bool echo = false;
    env(L"HUSHCHILD_ECHO_STDIN", &echo);
    if (echo) report += report_field("stdin", read_all(GetStdHandle(STD_INPUT_HANDLE)));
    write_all(GetStdHandle(STD_OUTPUT_HANDLE), report);
    bool has_err = false;
    const std::wstring err = env(L"HUSHCHILD_STDERR", &has_err);
    if (has_err) write_all(GetStdHandle(STD_ERROR_HANDLE), to_utf8(err));

    // Parsed as 64 bits and cut to 32, so "-1" and "4294967295" both mean 0xFFFFFFFF.
    const std::wstring code = env(L"HUSHCHILD_EXIT");
    ExitProcess(static_cast<UINT>(std::wcstoll(code.c_str(), nullptr, 10)));
}
