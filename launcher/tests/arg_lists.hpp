#pragma once

// Argument lists that must reach the tool exactly as given, in UTF-8. Each list
// is one run, so neighbours of empty and quoted arguments are covered as well.

#include <string>
#include <vector>

namespace hushtest {

inline const std::vector<std::vector<std::string>>& argument_lists() {
    static const std::vector<std::vector<std::string>> lists = {
        {},
        {""},
        {"", "", ""},
        {"plain", "two words", "tab\there", "new\nline", "vertical\vtab"},
        {" leading", "trailing ", "  ", "\t"},
        {"say \"hi\"", "\"", "\"\"", "a\"b\"c", "\"quoted\""},
        {"trailing\\", "two trailing\\\\", "C:\\Program Files\\", "\\\\server\\share\\"},
        {"\\", "\\\\", "back\\\"quote", "\\\\\"", "a\\\\\\\"b", "a\\b\\\\c"},
        {"ends with space and slash \\", "\"\\", "\\\"\\\"", "x\\\\ y"},
        {"naïve café", "日本語", "emoji 😀 ok", "Ωmega", "Привет мир"},
        {"-i", "C:\\path with space\\in.mp4", "--flag=value with space", "--", "-"},
        {"*.mp4", "%PATH%", "$HOME", "a|b", "x>y", "^&", "`id`", "'single'"},
        {std::string(3000, 'x') + " y"},
    };
    return lists;
}

}  // namespace hushtest
