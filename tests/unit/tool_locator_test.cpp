/*
 * Tests tool lookup. tool_candidates turns a tool name and a ToolSearchRoots into an ordered list
 * of paths to try, and find_tool_executable reports an error when none of them exists.
 * first_output_line extracts the first line of a tool's output. The file also tests
 * platform::parse_xdg_documents_dir, which reads the documents folder from the text of a user-dirs
 * file.
 */
#include <gtest/gtest.h>

#include "platform/paths.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {
namespace {

// Order: resource_dir/binaries with the plain, -real and platform-triple names; then resource_dir
// with the plain and -real names; then source_dir/binaries with all three names; then
// exe_dir/binaries and exe_dir with the plain name; then each search_path entry in the order
// given. exe_suffix is added after every name, including the triple.
TEST(ToolLocator, CandidatesFollowTheBundledOrderThenTheSearchPath) {
    ToolSearchRoots roots;
    roots.resource_dir = "/opt/vantora";
    roots.source_dir = "/home/dev/vantora/src";
    roots.exe_dir = "/opt/vantora/bin";
    roots.search_path = {"/usr/local/bin", "/usr/bin"};
    roots.exe_suffix = ".exe";
    const std::vector<std::filesystem::path> expected = {
        "/opt/vantora/binaries/ffmpeg.exe",
        "/opt/vantora/binaries/ffmpeg-real.exe",
        "/opt/vantora/binaries/ffmpeg-x86_64-pc-windows-msvc.exe",
        "/opt/vantora/ffmpeg.exe",
        "/opt/vantora/ffmpeg-real.exe",
        "/home/dev/vantora/src/binaries/ffmpeg.exe",
        "/home/dev/vantora/src/binaries/ffmpeg-real.exe",
        "/home/dev/vantora/src/binaries/ffmpeg-x86_64-pc-windows-msvc.exe",
        "/opt/vantora/bin/binaries/ffmpeg.exe",
        "/opt/vantora/bin/ffmpeg.exe",
        "/usr/local/bin/ffmpeg.exe",
        "/usr/bin/ffmpeg.exe",
    };
    EXPECT_EQ(tool_candidates("ffmpeg", roots), expected);
}

// Empty roots produce no candidates, and with no exe_suffix the names have no extension. The
// triple form is still listed.
TEST(ToolLocator, UnknownFoldersAreLeftOut) {
    ToolSearchRoots roots;
    roots.source_dir = "/src";
    EXPECT_EQ(tool_candidates("ffprobe", roots),
              (std::vector<std::filesystem::path>{"/src/binaries/ffprobe", "/src/binaries/ffprobe-real",
                                                  "/src/binaries/ffprobe-x86_64-pc-windows-msvc"}));
}

// The code is FFMPEG_NOT_FOUND even for ffprobe, and the message includes exe_suffix in the file
// name it asks for.
TEST(ToolLocator, NotFoundMessageNamesTheDevelopmentBinariesFolder) {
    ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/checkout/src";
    roots.exe_suffix = ".exe";
    auto r = find_tool_executable("ffprobe", roots);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, "FFMPEG_NOT_FOUND");
    EXPECT_EQ(r.error().message, "Bundled ffprobe was not found. Place ffprobe.exe in src/binaries/.");
}

TEST(ToolLocator, FirstOutputLine) {
    struct Case {
        std::string output;
        std::optional<std::string> line;
    };
    // The text is cut at the first \n, and only one \r before it is dropped. A leading newline
    // gives "", empty output gives nullopt, and invalid UTF-8 also gives nullopt.
    const Case cases[] = {
        {"ffmpeg version 5.1\nbuilt with gcc\n", "ffmpeg version 5.1"},
        {"version 1\r\nnext", "version 1"},
        {"only line", "only line"},
        {"\nsecond", ""},
        {"\r\n", ""},
        {"", std::nullopt},
        {"bad \xFF utf8\n", std::nullopt},
        {"two cr\r\r\n", "two cr\r"},
    };
    for (const auto& c : cases) EXPECT_EQ(first_output_line(c.output), c.line) << c.output;
}

TEST(XdgUserDirs, DocumentsFolderIsReadFromUserDirs) {
    const std::filesystem::path home = "/home/ana";
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> documents;
    };
    // $HOME is replaced with the given home folder. An entry that resolves to home itself is
    // treated as unset, and relative or unquoted values are rejected. Leading spaces, comment
    // lines and a \r\n ending are tolerated.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/ana/Dokumente"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", std::nullopt},  // disabled entry points at home itself
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=relative/path\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"docs\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My Documents\"\r\n", "/home/ana/My Documents"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::parse_xdg_documents_dir(c.text, home), c.documents) << c.text;
}

}  // namespace
}  // namespace vantora
