/*
 * Reports whether standard output is a terminal and its width in columns, leaving columns at their
 * default when the size is unknown or zero.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.hpp"

namespace vantora::platform {

TerminalOutput inspect_standard_output() {
    TerminalOutput out;
    out.is_terminal = isatty(STDOUT_FILENO) == 1;
    winsize size{};
    if (out.is_terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) out.columns = size.ws_col;
    return out;
}

}  // namespace vantora::platform
