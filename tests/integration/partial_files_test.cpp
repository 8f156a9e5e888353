// The two pieces every "write it whole, then put it in place" relies on, on the real file system:
// a hidden partial name of its own beside the target, and a rename that never replaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <system_error>

#include "platform/file_io.hpp"
#include "platform/file_store.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(PartialNames, HiddenBesideTheTargetKeepingItsExtension) {
    struct Case {
        fs::path target;
        std::string pattern;  // of the whole partial path
    };
    const Case cases[] = {
        {"/p/Proxy/ab_proxy.mp4", R"(/p/Proxy/\.ab_proxy\.[0-9a-f]{12}\.partial\.mp4)"},
        {"/p/Original/Clip.MP4", R"(/p/Original/\.Clip\.[0-9a-f]{12}\.partial\.MP4)"},
        {"/p/Temp/a.b_waveform.pcm", R"(/p/Temp/\.a\.b_waveform\.[0-9a-f]{12}\.partial\.pcm)"},
        {"/p/notes", R"(/p/\.notes\.[0-9a-f]{12}\.partial)"},
        {"/p/Original/\u65e5\u672c \u8a9e.mkv", "/p/Original/\\.\u65e5\u672c \u8a9e\\.[0-9a-f]{12}\\.partial\\.mkv"},
    };
    for (const auto& c : cases) {
        const fs::path partial = partial_path_beside(c.target);
        EXPECT_TRUE(std::regex_match(partial.string(), std::regex(c.pattern))) << partial;
    }
    // Two writers of one target never share a partial file.
    std::set<fs::path> seen;
    for (int i = 0; i < 200; ++i) seen.insert(partial_path_beside("/p/Proxy/ab_proxy.mp4"));
    EXPECT_EQ(seen.size(), 200u);
}

TEST(RenameNew, MovesOnlyToANameNothingHas) {
    TempDir dir;
    write_file(dir / "done.partial", "new");

    // Whatever has the name, nothing moves and nothing is replaced.
    write_file(dir / "file.mp4", "kept");
    fs::create_directories(dir / "folder.mp4");
    fs::create_symlink(dir / "nowhere", dir / "dangling.mp4");
    for (const char* taken : {"file.mp4", "folder.mp4", "dangling.mp4"}) {
        const std::error_code ec = platform::rename_new(dir / "done.partial", dir / taken);
        EXPECT_EQ(ec, std::errc::file_exists) << taken << ": " << ec.message();
        EXPECT_EQ(read_file(dir / "done.partial"), "new") << taken;
    }
    EXPECT_EQ(read_file(dir / "file.mp4"), "kept");
    EXPECT_TRUE(fs::is_directory(dir / "folder.mp4"));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    EXPECT_FALSE(platform::rename_new(dir / "done.partial", dir / "free.mp4"));
    EXPECT_EQ(read_file(dir / "free.mp4"), "new");
    EXPECT_FALSE(fs::exists(dir / "done.partial"));
    // Other failures carry the system's reason.
    EXPECT_EQ(platform::rename_new(dir / "done.partial", dir / "again.mp4"), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace vantora
