/*
 * Checks how the caption font configuration is found and what it changes.
 * caption_font_config_candidates lists where the configuration may lie, in priority order, from an
 * optional app root and a source root. CaptionFonts::locate keeps the first candidate that is a
 * regular file. A found file becomes a FONTCONFIG_FILE entry in FFmpeg's environment and lets
 * size_scale enlarge Urdu and Hindi text; with none found, both leave things as they are.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "services/captions/caption_fonts.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// Two candidates come from the app root (resources/fonts, then fonts) and one from the source
// root's fonts folder.
TEST(CaptionFonts, ConfigurationSearchOrderAndWhatItGivesFFmpeg) {
    testing::TempDir dir;
    const fs::path name(kCaptionFontConfigName);
    const CaptionFontSearchRoots roots{dir / "app", dir / "repo" / "src"};
    const std::vector<fs::path> all = {dir / "app" / "resources" / "fonts" / name, dir / "app" / "fonts" / name,
                                       dir / "repo" / "src" / "fonts" / name};
    EXPECT_EQ(caption_font_config_candidates(roots), all);
    // Without an app root, only the source-tree candidate remains.
    EXPECT_EQ(caption_font_config_candidates({std::nullopt, dir / "repo" / "src"}), std::vector<fs::path>{all[2]});

    // Nothing found: FFmpeg keeps the system's fonts and the styles keep their sizes.
    const auto none = CaptionFonts::locate(roots);
    EXPECT_EQ(none.config, std::nullopt);
    EXPECT_TRUE(none.ffmpeg_environment().empty());
    EXPECT_EQ(none.size_scale("urdu"), 1.0);

    // Files are created from the lowest priority up, so each new file must outrank the ones
    // already there: index 2 alone, then 1 over 2, then 0 over both.
    for (int i = 2; i >= 0; --i) {
        if (i == 1) {  // a folder under the name is no configuration
            fs::create_directories(all[i]);
            // With a folder at index 1 and no file above index 2, the search passes over the
            // folder.
            EXPECT_EQ(CaptionFonts::locate(roots).config, all[2]);
            fs::remove(all[i]);
        }
        testing::write_file(all[i], "<fontconfig/>");
        const auto found = CaptionFonts::locate(roots);
        EXPECT_EQ(found.config, all[i]) << i;
        EXPECT_EQ(found.ffmpeg_environment(),
                  (std::vector<std::pair<std::string, std::string>>{{"FONTCONFIG_FILE", all[i].string()}}));
    }
}

TEST(CaptionFonts, OnlyUrduAndHindiAreEnlargedAndOnlyWithTheLookAlikes) {
    const CaptionFonts with{.config = fs::path("/x/fonts/caption-fonts.conf")};
    const CaptionFonts without{};
    struct Case {
        const char* language;
        double scale;
    };
    // Language names match exactly: "Urdu" and the roman variants stay at 1.0.
    for (const auto& c : {Case{"urdu", 1.4}, Case{"hindi", 1.17}, Case{"english", 1.0}, Case{"roman-urdu", 1.0},
                          Case{"roman-hindi", 1.0}, Case{"", 1.0}, Case{"Urdu", 1.0}}) {
        EXPECT_EQ(with.size_scale(c.language), c.scale) << c.language;
        EXPECT_EQ(look_alike_font_scale(c.language), c.scale) << c.language;
        EXPECT_EQ(without.size_scale(c.language), 1.0) << c.language;
    }
}

}  // namespace
}  // namespace vantora
