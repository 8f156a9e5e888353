#include "command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using hushlaunch::build_command_line;
using hushlaunch::quote_arg;

struct QuoteCase {
    std::string arg;
    std::string quoted;
};

// Hand-written expectations, independent of any parser.
const std::vector<QuoteCase>& ascii_cases() {
    static const std::vector<QuoteCase> cases = {
        {"", R"("")"},
        {"plain", "plain"},
        {"-i", "-i"},
        {R"(a\b)", R"(a\b)"},
        {R"(trailing\)", R"(trailing\)"},
        {R"(\)", R"(\)"},
        {"two words", R"("two words")"},
        {" ", R"(" ")"},
        {"tab\there", "\"tab\there\""},
        {"new\nline", "\"new\nline\""},
        {"vertical\vtab", "\"vertical\vtab\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(")", R"("\"")"},
        {R"("")", R"("\"\"")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {R"(\")", R"("\\\"")"},
        {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
        {R"(end \\)", R"("end \\\\")"},
        {R"(x\\ y)", R"("x\\ y")"},
        {R"(\\server\share dir\)", R"("\\server\share dir\\")"},
        {"*.mp4", "*.mp4"},
        {"%PATH%", "%PATH%"},
    };
    return cases;
}

TEST(QuoteArg, Utf8Table) {
    for (const auto& c : ascii_cases()) {
        EXPECT_EQ(quote_arg<char>(c.arg), c.quoted) << "arg: [" << c.arg << "]";
    }
    EXPECT_EQ(quote_arg<char>("naïve café"), "\"naïve café\"");
    EXPECT_EQ(quote_arg<char>("日本語"), "日本語");
    EXPECT_EQ(quote_arg<char>("😀 \"x\""), "\"😀 \\\"x\\\"\"");
}

// The launcher quotes UTF-16 on Windows; code units above ASCII, including
// surrogate halves, must pass through untouched.
TEST(QuoteArg, Utf16Table) {
    for (const auto& c : ascii_cases()) {
        const std::u16string arg(c.arg.begin(), c.arg.end());
        const std::u16string quoted(c.quoted.begin(), c.quoted.end());
        EXPECT_EQ(quote_arg<char16_t>(arg), quoted) << "arg: [" << c.arg << "]";
    }
    EXPECT_EQ(quote_arg<char16_t>(u"naïve café"), u"\"naïve café\"");
    EXPECT_EQ(quote_arg<char16_t>(u"日本語"), u"日本語");
    EXPECT_EQ(quote_arg<char16_t>(u"😀 \"x\""), u"\"😀 \\\"x\\\"\"");
    EXPECT_EQ(quote_arg<wchar_t>(L"C:\\Dossier \u00e9\\"), L"\"C:\\Dossier \u00e9\\\\\"");
}

TEST(BuildCommandLine, QuotesProgramAlwaysAndJoinsWithSpaces) {
    const std::vector<std::wstring> none;
    EXPECT_EQ(build_command_line<wchar_t>(L"C:\\t\\a-real.exe", none), L"\"C:\\t\\a-real.exe\"");
    const std::vector<std::wstring> args = {L"-i", L"in file.mp4", L"", L"x\\"};
    EXPECT_EQ(build_command_line<wchar_t>(L"C:\\Program Files\\a-real.exe", args),
              L"\"C:\\Program Files\\a-real.exe\" -i \"in file.mp4\" \"\" x\\");
}

// Splits a command line the way CommandLineToArgvW does, as an independent
// check that the quoting survives every mix of the special characters.
std::vector<std::string> split_like_windows(std::string_view cmd) {
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = cmd.size();
    if (n > 0 && cmd[0] == '"') {
        const auto end = cmd.find('"', 1);
        args.emplace_back(cmd.substr(1, end == cmd.npos ? cmd.npos : end - 1));
        i = end == cmd.npos ? n : end + 1;
    } else {
        while (i < n && cmd[i] != ' ' && cmd[i] != '\t') ++i;
        args.emplace_back(cmd.substr(0, i));
    }
    for (;;) {
        while (i < n && (cmd[i] == ' ' || cmd[i] == '\t')) ++i;
        if (i == n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            const char c = cmd[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                std::size_t count = 0;
                while (i < n && cmd[i] == '\\') ++count, ++i;
                if (i < n && cmd[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) arg += '"', ++i;
                } else {
                    arg.append(count, '\\');
                }
            } else if (c == '"') {
                if (quoted && i + 1 < n && cmd[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += c;
                ++i;
            }
        }
        args.push_back(arg);
    }
    return args;
}

// Every string of up to `max_len` characters from `alphabet`.
std::vector<std::string> all_strings(std::string_view alphabet, std::size_t max_len) {
    std::vector<std::string> out = {""};
    for (std::size_t begin = 0, len = 0; len < max_len; ++len) {
        const std::size_t end = out.size();
        for (std::size_t i = begin; i < end; ++i)
            for (char c : alphabet) out.push_back(out[i] + c);
        begin = end;
    }
    return out;
}

TEST(BuildCommandLine, RoundTripsEveryShortMixOfSpecialCharacters) {
    const std::string program = R"(C:\Program Files\tool-real.exe)";
    const auto singles = all_strings("a \t\\\"", 6);
    ASSERT_EQ(singles.size(), 19531u);
    for (const auto& arg : singles) {
        const std::vector<std::string> args = {arg};
        const auto parsed = split_like_windows(build_command_line<char>(program, args));
        ASSERT_EQ(parsed, (std::vector<std::string>{program, arg})) << "arg: [" << arg << "]";
    }
    // Pairs catch an argument whose quoting leaks into its neighbour.
    const auto shorts = all_strings(" \\\"", 3);
    for (const auto& first : shorts) {
        for (const auto& second : shorts) {
            const std::vector<std::string> args = {first, second, "z"};
            const auto parsed = split_like_windows(build_command_line<char>(program, args));
            ASSERT_EQ(parsed, (std::vector<std::string>{program, first, second, "z"}))
                << "args: [" << first << "] [" << second << "]";
        }
    }
}

}  // namespace
