#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/utf8.hpp"
#include "services/projects/project_files.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

TEST(ProjectFiles, StoredPathsStayInsideTheProjectFolder) {
    const fs::path project = "/w/Vantora/Trip";
    struct Case {
        const char* stored;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"Thumbnails/v_1000.jpg", project / "Thumbnails" / "v_1000.jpg"},
        {"Thumbnails/./x/../v_1000.jpg", project / "Thumbnails" / "v_1000.jpg"},
        // Stored text is UTF-8 on every system (a narrow literal would be read in the code page on Windows).
        {"Original/clip \xc3\xa9t\xc3\xa9.mp4", project / "Original" / utf8_path("clip \xc3\xa9t\xc3\xa9.mp4")},
        {"Export//short_001_30s.mp4", project / "Export" / "short_001_30s.mp4"},
        {"../Other/Thumbnails/v_1000.jpg", std::nullopt},
        {"Thumbnails/../../x.jpg", std::nullopt},
        {"Export/..", std::nullopt},
        {".", std::nullopt},
        {"./", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"//server/share/x.mp4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(project_file(project, c.stored), c.expected) << c.stored;
    }
}

TEST(ProjectFiles, ExportFilesAreOnePlainNameInTheExportFolder) {
    const fs::path project = "/w/Vantora/Trip";
    struct Case {
        const char* name;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"short_001_30s.mp4", project / "Export" / "short_001_30s.mp4"},
        {"clip_v1_30s_c1.mp4", project / "Export" / "clip_v1_30s_c1.mp4"},
        // A video id from a hand-edited project.json ends up in export names: it must not steer them.
        {"../project.json", std::nullopt},
        {"../../elsewhere.mp4", std::nullopt},
        {"sub/short.mp4", std::nullopt},
        {"/tmp/x.mp4", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(export_file(project, c.name), c.expected) << c.name;
    }
}

TEST(ProjectFiles, VideosAreFoundByTheirRelativePathNotTheStoredAbsoluteOne) {
    ProjectConfig config;
    ImportedVideo copied;
    copied.id = "a";
    copied.relativePath = "Original/a.mp4";
    copied.absolutePath = "/w/Vantora/Original project/Original/a.mp4";
    ImportedVideo escaping;
    escaping.id = "b";
    escaping.relativePath = "../Original project/Original/b.mp4";
    escaping.absolutePath = "/w/Vantora/Original project/Original/b.mp4";
    ImportedVideo without;
    without.id = "c";
    without.absolutePath = "/w/Vantora/Original project/Original/c.mp4";
    config.videos = {copied, escaping, without};

    const fs::path copy = "/w/Vantora/Copy";
    EXPECT_EQ(project_video_file(copy, copied), copy / "Original" / "a.mp4");
    EXPECT_EQ(project_video_file(copy, escaping), std::nullopt);
    EXPECT_EQ(project_video_file(copy, without), std::nullopt);

    localize_video_paths(config, copy);
    EXPECT_EQ(config.videos[0].absolutePath, (copy / "Original" / "a.mp4").string());
    EXPECT_EQ(config.videos[1].absolutePath, "");
    EXPECT_EQ(config.videos[2].absolutePath, "");
    EXPECT_EQ(config.videos[0].relativePath, "Original/a.mp4");
}

}  // namespace
}  // namespace vantora
