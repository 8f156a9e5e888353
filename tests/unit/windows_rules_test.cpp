#include <gtest/gtest.h>

#include "platform/tool_search.hpp"
#include "platform/windows_command_line.hpp"

namespace vantora::platform {
namespace {

// Expected forms follow the splitting rules of CommandLineToArgvW and the Microsoft C runtime;
// tests/windows runs the real splitting under wine with the same kinds of arguments.
TEST(WindowsCommandLine, QuotesOnlyWhatTheSplittingRulesNeed) {
    const struct {
        std::string arg;
        std::string quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        // Backslashes are literal unless a quote follows them.
        {"C:\\dir\\file", "C:\\dir\\file"},
        {"trailing\\", "trailing\\"},
        {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"ünï cödé", "\"ünï cödé\""},
        {"%PATH%", "%PATH%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_command_line("C:\\t\\a.exe", {c.arg}), "\"C:\\t\\a.exe\" " + c.quoted) << c.arg;
    }
}

TEST(WindowsCommandLine, ProgramIsAlwaysQuotedAndArgumentsKeepTheirOrder) {
    EXPECT_EQ(windows_command_line("C:\\Program Files\\x.exe", {}), "\"C:\\Program Files\\x.exe\"");
    EXPECT_EQ(windows_command_line("x.exe", {"-i", "in put.mp4", "-y"}), "\"x.exe\" -i \"in put.mp4\" -y");
}

TEST(WhereResult, FirstLineTrimmedOrTheNameOrNothing) {
    const struct {
        int exit_code;
        std::string output;
        std::optional<std::string> found;
    } cases[] = {
        {0, "C:\\Tools\\yt-dlp.exe\r\nC:\\Other\\yt-dlp.exe\r\n", "C:\\Tools\\yt-dlp.exe"},
        {0, "  C:\\Tools\\yt-dlp.exe  \r\n", "C:\\Tools\\yt-dlp.exe"},
        {0, "C:\\Ünï\\yt-dlp.exe", "C:\\Ünï\\yt-dlp.exe"},
        {0, "", "yt-dlp"},
        // "INFO: Could not find files for the given pattern(s)." goes to standard error, exit 1.
        {1, "", std::nullopt},
        {2, "C:\\x.exe\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = where_result(c.exit_code, c.output, "yt-dlp");
        ASSERT_EQ(found.has_value(), c.found.has_value()) << c.output;
        if (found) {
            const auto text = found->u8string();
            EXPECT_EQ(std::string(text.begin(), text.end()), *c.found) << c.output;
        }
    }
}

}  // namespace
}  // namespace vantora::platform
