#include "child_report.hpp"

#include <cstddef>

namespace hushtest {

std::string report_field(std::string_view tag, std::string_view value) {
    std::string line(tag);
    line.append(" ").append(std::to_string(value.size())).append(":");
    line.append(value).append("\n");
    return line;
}

bool parse_report(std::string_view text, ChildReport& out) {
    out = {};
    while (!text.empty()) {
        const auto space = text.find(' ');
        const auto colon = text.find(':');
        if (space == text.npos || colon == text.npos || colon < space + 2) return false;
        const auto tag = text.substr(0, space);
        std::size_t size = 0;
        for (char c : text.substr(space + 1, colon - space - 1)) {
            if (c < '0' || c > '9') return false;
            size = size * 10 + static_cast<std::size_t>(c - '0');
        }
        const auto start = colon + 1;
        if (text.size() < start + size + 1 || text[start + size] != '\n') return false;
        const std::string value(text.substr(start, size));
        if (tag == "self") {
            out.self = value;
        } else if (tag == "cwd") {
            out.cwd = value;
        } else if (tag == "arg") {
            out.args.push_back(value);
        } else if (tag == "stdin") {
            out.has_stdin = true;
            out.stdin_text = value;
        } else {
            return false;
        }
        text.remove_prefix(start + size + 1);
    }
    return true;
}

}  // namespace hushtest
