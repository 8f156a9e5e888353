/*
 * Checks the FFmpeg log helpers against real temp folders. ffmpeg_log_path creates a Logs folder
 * under the project and names a file by kind and time stamp without creating the file.
 * append_ffmpeg_log adds entries in call order. Each helper reports failure with its own message,
 * and a failed path reports code LOG_FAILED.
 */
#include <gtest/gtest.h>

#include <re2/re2.h>

#include "services/tools/ffmpeg_log.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

TEST(FfmpegLog, PathIsInLogsWithKindAndStampAndEntriesAppend) {
    testing::TempDir project;
    auto path = ffmpeg_log_path(project.path(), "metadata");
    ASSERT_TRUE(path.has_value()) << path.error().message;
    EXPECT_EQ(path->parent_path(), project / "Logs");
    EXPECT_TRUE(std::filesystem::is_directory(project / "Logs"));
    EXPECT_TRUE(RE2::FullMatch(path->filename().string(), R"(ffmpeg_metadata_\d{8}_\d{6}\.log)")) << *path;
    EXPECT_FALSE(std::filesystem::exists(*path));

    ASSERT_TRUE(append_ffmpeg_log(*path, "ffprobe -v error a.mp4", "line 1\nline 2").has_value());
    ASSERT_TRUE(append_ffmpeg_log(*path, "second", "").has_value());
    // Each entry is a blank line, then the command between "===" marks, then the output and a
    // newline. An empty output still leaves its own empty line, as the second entry shows.
    EXPECT_EQ(testing::read_file(*path), "\n=== ffprobe -v error a.mp4 ===\nline 1\nline 2\n\n=== second ===\n\n");
}

TEST(FfmpegLog, FailuresUseTheirContexts) {
    testing::TempDir dir;
    testing::write_file(dir / "project", "a file where the project folder should be");
    auto path = ffmpeg_log_path(dir / "project", "proxy");
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().code, "LOG_FAILED");
    EXPECT_TRUE(path.error().message.starts_with("Failed to create Logs directory: ")) << path.error().message;

    auto append = append_ffmpeg_log(dir / "missing" / "x.log", "h", "b");
    ASSERT_FALSE(append.has_value());
    EXPECT_EQ(append.error().message, "Failed to write FFmpeg log: No such file or directory");
}

}  // namespace
}  // namespace vantora
