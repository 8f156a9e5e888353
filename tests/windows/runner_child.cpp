// A small Windows program the process runner tests start. Its first argument picks what it does:
//   args FILE ARG…       writes each further argument, UTF-8, one per line, to FILE (its own
//                        wide command line as Windows split it, so quoting faults show)
//   flood N              writes N bytes of 'o' to standard output and N of 'e' to standard error,
//                        error first (the order that stalls a runner reading one pipe to the end)
//   crash                ends with an access violation (exit status 0xC0000005)
//   exit CODE            ends with that exit code (decimal)
//   tree PIDFILE         starts a copy of itself as "sleep", writes the grandchild's process id to
//                        PIDFILE, then sleeps; the grandchild inherits the output pipes, so the
//                        runner only sees them end once its cancel ended both
//   sleep                sleeps for a minute
//   stdin                reports on standard output whether standard input is at its end at once
//   env NAME…            writes NAME=value for each name, UTF-8, one per line, to standard output
//                        ("NAME unset" when it has none)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

void write_all(HANDLE h, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) std::exit(3);
        done += n;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring mode = argv[1];
    if (mode == L"args" && argc >= 3) {
        std::string text;
        for (int i = 3; i < argc; ++i) text += utf8(argv[i]) + "\n";
        HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 4;
        write_all(file, text);
        CloseHandle(file);
        return 0;
    }
    if (mode == L"flood" && argc >= 3) {
        const std::size_t n = std::wcstoull(argv[2], nullptr, 10);
        write_all(GetStdHandle(STD_ERROR_HANDLE), std::string(n, 'e'));
        write_all(GetStdHandle(STD_OUTPUT_HANDLE), std::string(n, 'o'));
        return 0;
    }
    if (mode == L"crash") {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 0;
    }
    if (mode == L"exit" && argc >= 3) return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
    if (mode == L"sleep") {
        Sleep(60'000);
        return 0;
    }
    if (mode == L"env") {
        std::string text;
        for (int i = 2; i < argc; ++i) {
            const wchar_t* value = _wgetenv(argv[i]);
            text += utf8(argv[i]) + (value ? "=" + utf8(value) : std::string(" unset")) + "\n";
        }
        write_all(GetStdHandle(STD_OUTPUT_HANDLE), text);
        return 0;
    }
    if (mode == L"stdin") {
        char byte = 0;
        DWORD n = 0;
        const BOOL ok = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &n, nullptr);
        write_all(GetStdHandle(STD_OUTPUT_HANDLE), ok && n == 0 ? "end" : "data");
        return 0;
    }
    if (mode == L"tree" && argc >= 3) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" sleep";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &startup, &info)) {
            return 5;
        }
        HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 4;
        write_all(file, std::to_string(info.dwProcessId));
        CloseHandle(file);
        write_all(GetStdHandle(STD_OUTPUT_HANDLE), "started\n");
        Sleep(60'000);
        return 0;
    }
    return 2;
}
