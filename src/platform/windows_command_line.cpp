#include "platform/windows_command_line.hpp"

namespace vantora::platform {

namespace {

bool needs_quotes(std::string_view arg) {
    return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

void append_argument(std::string& out, std::string_view arg) {
    if (!needs_quotes(arg)) {
        out += arg;
        return;
    }
    out += '"';
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run of backslashes is doubled, and one more makes the quote literal.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        out += c;
        backslashes = 0;
    }
    // The closing quote follows: trailing backslashes are doubled so it stays a closing quote.
    out.append(backslashes * 2, '\\');
    out += '"';
}

}  // namespace

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
    std::string out = "\"";
    out += program;
    out += '"';
    for (const auto& arg : args) {
        out += ' ';
        append_argument(out, arg);
    }
    return out;
}

}  // namespace vantora::platform
