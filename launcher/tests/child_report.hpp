#pragma once

// What the test child tells about itself, in a length-prefixed form that keeps
// any byte (quotes, newlines, non-ASCII) intact on every platform.

#include <string>
#include <string_view>
#include <vector>

namespace hushtest {

struct ChildReport {
    std::string self;  // the child's own executable path
    std::string cwd;
    std::vector<std::string> args;  // argv[0] included
    bool has_stdin = false;
    std::string stdin_text;
};

// One "<tag> <byte count>:<bytes>\n" line.
std::string report_field(std::string_view tag, std::string_view value);

// False when the text is not a well-formed report.
bool parse_report(std::string_view text, ChildReport& out);

}  // namespace hushtest
