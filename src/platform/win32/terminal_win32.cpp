#include <windows.h>

#include "platform/terminal.hpp"

namespace vantora::platform {

TerminalOutput inspect_standard_output() {
    TerminalOutput out;
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return out;
    // The program writes UTF-8 (file names, the help's dashes).
    SetConsoleOutputCP(CP_UTF8);
    // Consoles before Windows 10 cannot move the cursor by escape sequence: plain lines there.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        !SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        return out;
    }
    out.is_terminal = true;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(handle, &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) out.columns = columns;
    }
    return out;
}

}  // namespace vantora::platform
