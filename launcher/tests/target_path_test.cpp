/*
 * Table tests of the two functions that turn the launcher's own path into the path of the real
 * tool, one for POSIX narrow paths and one for Windows wide paths. Each case pairs a self path
 * with its expected target, where an empty target means none.
 */
#include "target_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PosixCase {
    const char* self;
    const char* target;
};

// "-real" goes before the last extension of the final component only: dots in folders ("v1.2") are
// ignored, a leading dot (".hidden") is no extension, and only the last dot counts ("tool.x64.exe"
// gives "tool.x64-real.exe"). A path ending in a slash, or an empty one, yields empty.
TEST(PosixTargetPath, MapsOwnPathToRealTool) {
    const PosixCase cases[] = {
        {"/usr/local/bin/ffmpeg", "/usr/local/bin/ffmpeg-real"},
        {"/opt/tools/tool.exe", "/opt/tools/tool-real.exe"},
        {"/opt/tools/tool.x64", "/opt/tools/tool-real.x64"},
        {"/opt/tools/tool.x64.exe", "/opt/tools/tool.x64-real.exe"},
        {"/opt/my tools/dossier ü/outil", "/opt/my tools/dossier ü/outil-real"},
        {"/opt/v1.2/tool", "/opt/v1.2/tool-real"},
        {"/opt/bin/.hidden", "/opt/bin/.hidden-real"},
        {"/opt/bin/.hidden.sh", "/opt/bin/.hidden-real.sh"},
        {"/opt/bin/tool-real", "/opt/bin/tool-real-real"},
        {"/tool", "/tool-real"},
        {"tool", "tool-real"},
        {"/opt/bin/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hushlaunch::posix_target_path(c.self), c.target) << "self: " << c.self;
    }
}

struct WindowsCase {
    const wchar_t* self;
    const wchar_t* target;
};

// Every Windows result ends in lowercase ".exe": "TOOL.EXE" gives "TOOL-real.exe" and "tool" gains
// ".exe". Mixed separators and the long-path and network prefixes are kept as written.
TEST(WindowsTargetPath, MapsOwnPathToRealExe) {
    const WindowsCase cases[] = {
        {L"C:\\Tools\\ffmpeg.exe", L"C:\\Tools\\ffmpeg-real.exe"},
        {L"C:\\Tools\\tool.x64.exe", L"C:\\Tools\\tool.x64-real.exe"},
        {L"C:\\Tools\\TOOL.EXE", L"C:\\Tools\\TOOL-real.exe"},
        {L"C:\\Tools\\tool", L"C:\\Tools\\tool-real.exe"},
        {L"C:\\v1.2\\tool.exe", L"C:\\v1.2\\tool-real.exe"},
        {L"C:\\Program Files\\Vantora\\yt-dlp.exe", L"C:\\Program Files\\Vantora\\yt-dlp-real.exe"},
        {L"C:/mixed/sep\\tool.exe", L"C:/mixed/sep\\tool-real.exe"},
        {L"C:/forward/tool.exe", L"C:/forward/tool-real.exe"},
        {L"\\\\?\\C:\\very\\long\\tool.exe", L"\\\\?\\C:\\very\\long\\tool-real.exe"},
        {L"\\\\server\\share\\tool.exe", L"\\\\server\\share\\tool-real.exe"},
        {L"C:\\D\u00e9j\u00e0 vu\\\u65e5\u672c.exe", L"C:\\D\u00e9j\u00e0 vu\\\u65e5\u672c-real.exe"},
        {L"tool.exe", L"tool-real.exe"},
        {L"C:\\Tools\\", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hushlaunch::windows_target_path(c.self), c.target);
    }
}

}  // namespace
