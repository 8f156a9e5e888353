#pragma once
#include <optional>

namespace vantora::platform {

// Standard output as the command line sees it.
struct TerminalOutput {
    // A terminal that takes the cursor movements progress bars are drawn with; false for a pipe,
    // a file, or a Windows console that cannot be put into that mode.
    bool is_terminal = false;
    // Characters per line, when the terminal tells.
    std::optional<int> columns;
};

// Looks at standard output now (on Windows it also switches a console to escape sequences and
// UTF-8 output).
TerminalOutput inspect_standard_output();

}  // namespace vantora::platform
