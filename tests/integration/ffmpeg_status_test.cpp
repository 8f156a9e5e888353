/*
 * Exercises compute_ffmpeg_status with ToolSearchRoots pointed at empty temp folders, so only what
 * a test places there can be found: symlinks to the system tools, shell scripts, plain files, or a
 * search path it sets itself. The tests cover where each tool is looked for and that ffmpeg and
 * ffprobe must both be found for the status to be available. They also cover how the version is
 * taken from the tool's output, and the key order and nulls of the JSON form.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "services/tools/ffmpeg_status.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Roots with nothing bundled: resource, source and program folders all empty temp folders.
ToolSearchRoots empty_roots(const TempDir& dir) {
    ToolSearchRoots roots;
    roots.resource_dir = dir / "resources";
    roots.source_dir = dir / "src";
    roots.exe_dir = dir / "bin";
    return roots;
}

// Creates the parent folders first, since the temp roots start empty. The link then points at
// /usr/bin/<tool>, so the real program runs under the bundled name.
void link_system_tool(const fs::path& at, const char* tool) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(fs::path("/usr/bin") / tool, at);
}

TEST(FfmpegStatus, RealToolsFromTheSearchPathAreVerifiedWithVersions) {
    TempDir dir;
    auto roots = empty_roots(dir);
    // The first entry does not exist, so the search has to pass over it and settle on /usr/bin.
    roots.search_path = {dir / "nothing-here", "/usr/bin"};
    const auto status = compute_ffmpeg_status(roots);
    ASSERT_TRUE(status.available) << status.errorMessage.value_or("");
    ASSERT_TRUE(status.binaries.has_value());
    EXPECT_EQ(status.binaries->ffmpegPath, "/usr/bin/ffmpeg");
    EXPECT_EQ(status.binaries->ffprobePath, "/usr/bin/ffprobe");
    ASSERT_TRUE(status.binaries->ffmpegVersion.has_value());
    EXPECT_TRUE(status.binaries->ffmpegVersion->starts_with("ffmpeg version ")) << *status.binaries->ffmpegVersion;
    EXPECT_TRUE(status.binaries->ffprobeVersion->starts_with("ffprobe version ")) << *status.binaries->ffprobeVersion;
    EXPECT_FALSE(status.errorCode.has_value());

    const auto j = to_json(status);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    // Pins the serialised key order as well as the values; errorCode must be present as null when
    // nothing failed.
    EXPECT_EQ(keys, (std::vector<std::string>{"available", "verifiedAt", "binaries", "errorCode", "errorMessage"}));
    EXPECT_TRUE(j["errorCode"].is_null());
}

TEST(FfmpegStatus, NothingFoundReportsTheBundledMessage) {
    TempDir dir;
    const auto status = compute_ffmpeg_status(empty_roots(dir));
    EXPECT_FALSE(status.available);
    EXPECT_FALSE(status.binaries.has_value());
    EXPECT_EQ(status.errorCode, "FFMPEG_NOT_FOUND");
    // The message names src/binaries/ even though the roots here are temp folders, so its text
    // does not depend on the roots given.
    EXPECT_EQ(status.errorMessage, "Bundled ffmpeg was not found. Place ffmpeg in src/binaries/.");
    EXPECT_TRUE(to_json(status)["binaries"].is_null());
}

TEST(FfmpegStatus, RealFormsInTheResourceBinariesFolderAreFound) {
    TempDir dir;
    auto roots = empty_roots(dir);
    link_system_tool(dir / "resources" / "binaries" / "ffmpeg-real", "ffmpeg");
    link_system_tool(dir / "resources" / "binaries" / "ffprobe-real", "ffprobe");
    const auto status = compute_ffmpeg_status(roots);
    ASSERT_TRUE(status.available) << status.errorMessage.value_or("");
    EXPECT_EQ(status.binaries->ffmpegPath, (dir / "resources" / "binaries" / "ffmpeg-real").string());
    EXPECT_EQ(status.binaries->ffprobePath, (dir / "resources" / "binaries" / "ffprobe-real").string());
}

TEST(FfmpegStatus, MissingFfprobeMakesTheWholeStatusUnavailable) {
    TempDir dir;
    auto roots = empty_roots(dir);
    // Only ffmpeg is placed. Finding it alone does not make the status available, and binaries
    // stays empty rather than holding half a result.
    link_system_tool(dir / "src" / "binaries" / "ffmpeg", "ffmpeg");
    const auto status = compute_ffmpeg_status(roots);
    EXPECT_FALSE(status.available);
    EXPECT_FALSE(status.binaries.has_value());
    EXPECT_EQ(status.errorMessage, "Bundled ffprobe was not found. Place ffprobe in src/binaries/.");
}

TEST(FfmpegStatus, AFolderNamedLikeTheToolStopsTheSearchAndFailsVerification) {
    TempDir dir;
    auto roots = empty_roots(dir);
    roots.search_path = {"/usr/bin"};
    // A directory under the tool's name counts as the find. The search stops there and /usr/bin is
    // never reached, so verification then reports that directory's path as not found.
    fs::create_directories(dir / "resources" / "binaries" / "ffmpeg");
    link_system_tool(dir / "resources" / "binaries" / "ffprobe", "ffprobe");
    const auto status = compute_ffmpeg_status(roots);
    EXPECT_FALSE(status.available);
    EXPECT_EQ(status.errorCode, "FFMPEG_NOT_FOUND");
    EXPECT_EQ(status.errorMessage, "ffmpeg binary not found at " + (dir / "resources" / "binaries" / "ffmpeg").string());
}

TEST(FfmpegStatus, VersionIsTheFirstLineEvenWhenEmptyAndNoneWhenNothingIsPrinted) {
    TempDir dir;
    auto roots = empty_roots(dir);
    // The fake ffmpeg prints an empty first line, then exits with 3. Its version is that empty
    // line, and the non-zero exit still leaves the tool available.
    testing::write_script(dir / "src" / "binaries" / "ffmpeg", "printf '\\nffmpeg second line\\n'; exit 3");
    // Output only on stderr gives no version at all, which is distinct from the empty string
    // above.
    testing::write_script(dir / "src" / "binaries" / "ffprobe", "echo 'only on stderr' >&2");
    const auto status = compute_ffmpeg_status(roots);
    ASSERT_TRUE(status.available) << status.errorMessage.value_or("");
    EXPECT_EQ(status.binaries->ffmpegVersion, std::optional<std::string>(""));
    EXPECT_EQ(status.binaries->ffprobeVersion, std::nullopt);
}

TEST(FfmpegStatus, AFileThatCannotStartStillCountsAsAvailableWithoutVersion) {
    TempDir dir;
    auto roots = empty_roots(dir);
    // Neither file can be started. Availability rests on finding the files, and the version is
    // simply absent.
    testing::write_file(dir / "src" / "binaries" / "ffmpeg", "not a program");
    testing::write_file(dir / "src" / "binaries" / "ffprobe", "not a program");
    const auto status = compute_ffmpeg_status(roots);
    EXPECT_TRUE(status.available);
    EXPECT_EQ(status.binaries->ffmpegVersion, std::nullopt);
}

}  // namespace
}  // namespace vantora
