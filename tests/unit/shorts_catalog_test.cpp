/*
 * Tests the shorts catalog. It merges one video's freshly generated shorts into the stored list
 * and carries an edited file and caption position over to the new entry with the same id. It also
 * resolves stored paths against the folder a project is read from, and rebuilds entries from file
 * names found in an export folder. make_short derives every path field from the file name, so a
 * test can see through each path which name a merged entry ended up with.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/shorts/shorts_catalog.hpp"

namespace vantora {
namespace {

GeneratedShort make_short(std::string id, std::string video_id, std::string file_name) {
    GeneratedShort s;
    s.id = std::move(id);
    s.videoId = std::move(video_id);
    s.fileName = std::move(file_name);
    s.relativePath = "Export/" + s.fileName;
    s.absolutePath = "/p/Export/" + s.fileName;
    s.baseAbsolutePath = "/p/Export/" + std::filesystem::path(s.fileName).stem().string() + "_base.mp4";
    s.captionStyle = "bold-center";
    return s;
}

// A karaoke config whose only varied fields are the two caption coordinates, each of which may be
// empty.
ShortsConfig positioned(std::optional<double> x, std::optional<double> y) {
    ShortsConfig c;
    c.captionStyle = "karaoke";
    c.captionPosX = x;
    c.captionPosY = y;
    return c;
}

std::vector<std::string> ids(const std::vector<GeneratedShort>& shorts) {
    std::vector<std::string> out;
    for (const auto& s : shorts) out.push_back(s.id);
    return out;
}

TEST(MergeVideoShorts, OtherVideosComeFirstUnchangedAndOldEntriesOfThisVideoAreDropped) {
    GeneratedShort a1 = make_short("a1", "A", "short_001_30s.mp4");
    a1.overlayText = "kept as it was";
    a1.renderConfig = positioned(10, 20);
    const GeneratedShort b_old = make_short("b-old", "B", "short_001_30s.mp4");
    const GeneratedShort a2 = make_short("a2", "A", "short_002_30s.mp4");
    const GeneratedShort b_kept = make_short("b1", "B", "short_002_30s.mp4");
    const std::vector<GeneratedShort> existing = {a1, b_old, a2, b_kept};

    const std::vector<GeneratedShort> fresh = {make_short("b2", "B", "short_001_30s.mp4"),
                                               make_short("b1", "B", "short_002_30s.mp4")};
    // Entries of other videos keep their stored order and are compared whole, so they must be
    // unchanged. The fresh run follows in its given order, and every stored B entry is gone,
    // including the old b1 whose id the fresh run reuses.
    const auto merged = merge_video_shorts(existing, "B", fresh, {});
    EXPECT_EQ(ids(merged), (std::vector<std::string>{"a1", "a2", "b2", "b1"}));
    EXPECT_EQ(merged[0], a1);
    EXPECT_EQ(merged[1], a2);
    EXPECT_EQ(merged[2], fresh[0]);

    // Nothing stored yet, and an empty run for a video: the other videos only.
    EXPECT_EQ(ids(merge_video_shorts({}, "B", fresh, {})), (std::vector<std::string>{"b2", "b1"}));
    EXPECT_EQ(ids(merge_video_shorts(existing, "B", {}, {})), (std::vector<std::string>{"a1", "a2"}));
}

TEST(MergeVideoShorts, CarriesOverEditedFilesAndPositionsOfTheSameShort) {
    struct Case {
        const char* name;
        GeneratedShort stored;
        GeneratedShort fresh;
        CaptionPositionOverrides overrides;
        std::string file_name;  // expected
        std::optional<ShortsConfig> config;
        std::string base_name = "short_001_30s_base.mp4";  // expected
    };
    auto stored_edit = make_short("x", "V", "short_001_edit_1700000000.mp4");
    // An edit that rendered no base of its own keeps the run's.
    auto stored_edit_old_base = make_short("x", "V", "short_001_edit_1700000009.mp4");
    stored_edit_old_base.baseAbsolutePath = "/p/Export/short_001_30s_base.mp4";
    // A stored file name without an edit stem is not carried, even when its relative path points
    // somewhere else.
    auto stored_plain = make_short("x", "V", "short_001_30s.mp4");
    stored_plain.relativePath = "Export/elsewhere.mp4";
    auto stored_moved = make_short("x", "V", "short_001_30s.mp4");
    stored_moved.renderConfig = positioned(55.5, std::nullopt);
    auto stored_edit_moved = make_short("x", "V", "short_001_edit_1700000001.mp4");
    stored_edit_moved.renderConfig = positioned(12, 34);
    auto stored_other_id = make_short("y", "V", "short_001_edit_1700000002.mp4");
    stored_other_id.renderConfig = positioned(1, 2);
    auto stored_other_video = make_short("x", "W", "short_001_edit_1700000003.mp4");
    stored_other_video.renderConfig = positioned(1, 2);

    const auto fresh_plain = make_short("x", "V", "short_001_30s.mp4");
    auto fresh_configured = make_short("x", "V", "short_001_30s.mp4");
    fresh_configured.renderConfig = positioned(std::nullopt, std::nullopt);
    fresh_configured.renderConfig->aspectRatio = "1:1";

    // The plain fresh entry has no config of its own, so a carried position is written into a
    // default ShortsConfig, leaving Y empty when only X was stored. When the fresh entry has a
    // config, that config, aspect ratio included, is kept and only the coordinates change.
    ShortsConfig default_with_55 = ShortsConfig{};
    default_with_55.captionPosX = 55.5;
    ShortsConfig configured_12_34 = *fresh_configured.renderConfig;
    configured_12_34.captionPosX = 12;
    configured_12_34.captionPosY = 34;
    ShortsConfig default_70_30 = ShortsConfig{};
    // An override replaces both coordinates, on a default config or on the fresh one.
    default_70_30.captionPosX = 70;
    default_70_30.captionPosY = 30;
    ShortsConfig configured_70_30 = configured_12_34;
    configured_70_30.captionPosX = 70;
    configured_70_30.captionPosY = 30;

    // Only a stored entry with the same id and video carries anything over. In the edit cases the
    // merged base equals the stored entry's base, whether that is the edit's own or the run's. An
    // override keyed by the short's id wins over a stored position and works with no stored match
    // at all.
    const Case cases[] = {
        {"edit file wins", stored_edit, fresh_plain, {}, "short_001_edit_1700000000.mp4", std::nullopt,
         "short_001_edit_1700000000_base.mp4"},
        {"edit without a base of its own", stored_edit_old_base, fresh_plain, {}, "short_001_edit_1700000009.mp4",
         std::nullopt},
        {"plain stored file does not", stored_plain, fresh_plain, {}, "short_001_30s.mp4", std::nullopt},
        {"one coordinate is carried into the default config", stored_moved, fresh_plain, {}, "short_001_30s.mp4",
         default_with_55},
        {"edit and position into the run's config", stored_edit_moved, fresh_configured, {},
         "short_001_edit_1700000001.mp4", configured_12_34, "short_001_edit_1700000001_base.mp4"},
        {"another id carries nothing", stored_other_id, fresh_plain, {}, "short_001_30s.mp4", std::nullopt},
        {"another video's entry carries nothing", stored_other_video, fresh_plain, {}, "short_001_30s.mp4",
         std::nullopt},
        {"override without a stored entry", stored_other_id, fresh_plain, {{"x", {70, 30}}}, "short_001_30s.mp4",
         default_70_30},
        {"override beats the stored position", stored_edit_moved, fresh_configured, {{"x", {70, 30}}},
         "short_001_edit_1700000001.mp4", configured_70_30, "short_001_edit_1700000001_base.mp4"},
        {"another short's override", stored_plain, fresh_plain, {{"y", {70, 30}}}, "short_001_30s.mp4",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto merged = merge_video_shorts({c.stored}, "V", {c.fresh}, c.overrides);
        // Both inputs hold one entry of video V, so the last merged element is the fresh entry
        // with whatever was carried onto it.
        const GeneratedShort& got = merged.back();
        EXPECT_EQ(got.id, c.fresh.id);
        EXPECT_EQ(got.fileName, c.file_name);
        EXPECT_EQ(got.relativePath, "Export/" + c.file_name);
        EXPECT_EQ(got.absolutePath, "/p/Export/" + c.file_name);
        EXPECT_EQ(got.baseAbsolutePath, "/p/Export/" + c.base_name);
        EXPECT_EQ(got.renderConfig, c.config);
    }
}

TEST(ShortFiles, AStoredShortIsFoundInsideTheFolderItWasReadFrom) {
    namespace fs = std::filesystem;
    // Stored absolute paths still point at Original while the project is read from Copy. The
    // expected files are rebuilt from this folder, not taken from the stored paths.
    const fs::path copy = "/w/Vantora/Copy";
    struct Case {
        const char* name;
        std::string relative_path;
        std::string base_absolute_path;
        std::optional<fs::path> video;  // expected
        std::optional<fs::path> base;
    };
    // The video comes from the relative path, and the base from the file name alone of the stored
    // base, whichever separators it uses. An empty base gives no base file. A relative path that
    // climbs with .. or is absolute gives no video, and the bases in those cases ('..' and a
    // trailing slash) give none either.
    const Case cases[] = {
        {"copied folder", "Export/short_001_30s.mp4", "/w/Vantora/Original/Export/short_001_30s_base.mp4",
         copy / "Export" / "short_001_30s.mp4", copy / "Export" / "short_001_30s_base.mp4"},
        {"base stored with Windows separators", "Export/short_002_30s.mp4", "C:\\Users\\me\\P\\Export\\b.mp4",
         copy / "Export" / "short_002_30s.mp4", copy / "Export" / "b.mp4"},
        {"no base", "Export/short_003_30s.mp4", "", copy / "Export" / "short_003_30s.mp4", std::nullopt},
        {"relative path leaving the folder", "../Original/Export/short_001_30s.mp4", "/x/..", std::nullopt,
         std::nullopt},
        {"absolute relative path", "/w/Vantora/Original/Export/short_001_30s.mp4", "/x/", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratedShort entry = make_short("x", "V", "short_001_30s.mp4");
        entry.relativePath = c.relative_path;
        entry.absolutePath = "/w/Vantora/Original/" + c.relative_path;
        entry.baseAbsolutePath = c.base_absolute_path;
        EXPECT_EQ(short_video_file(copy, entry), c.video);
        EXPECT_EQ(short_base_file(copy, entry), c.base);
        // localize_short_paths writes the same results into the entry, with an empty string where
        // no file was found.
        localize_short_paths(entry, copy);
        EXPECT_EQ(entry.absolutePath, c.video ? c.video->string() : "");
        EXPECT_EQ(entry.baseAbsolutePath, c.base ? c.base->string() : "");
    }
}

TEST(ShortFromExportFile, ReadsIndexDurationAndBaseFromTheName) {
    struct Case {
        const char* name;
        bool base_exists;
        bool listed;
        std::uint32_t clip_index;
        double duration;
    };
    // A name is listed only if it starts with lowercase short_, ends in .mp4 and is not a _base
    // file. The token after short_ becomes the clip index when it is an unsigned number that fits
    // in 32 bits; a leading + is accepted, while a sign alone or a minus gives 0. A final
    // <number>s token gives the duration, and an unreadable or missing one gives 0.
    const Case cases[] = {
        {"short_002_30s.mp4", true, true, 2, 30},
        {"short_001_45s.mp4", false, true, 1, 45},
        {"short_abc_30s.mp4", false, true, 0, 30},
        {"short_1x_s.mp4", false, true, 0, 0},
        {"short_7.mp4", false, true, 7, 0},
        {"short_5s.mp4", false, true, 0, 5},
        {"short_+4_12.5s.mp4", false, true, 4, 12.5},
        {"short_-4_30s.mp4", false, true, 0, 30},
        {"short_+_30s.mp4", false, true, 0, 30},
        {"short_4294967295_30s.mp4", false, true, 4294967295u, 30},
        {"short_4294967296_30s.mp4", false, true, 0, 30},
        {"short_99999999999999999999_30s.mp4", false, true, 0, 30},
        {"short_003_edit_1700000000.mp4", false, true, 3, 0},
        {"short_001_bonus_60s.mp4", false, true, 1, 60},
        {"short_002_30s_base.mp4", false, false, 0, 0},
        {"short_002_30s.mov", false, false, 0, 0},
        {"clip_002_30s.mp4", false, false, 0, 0},
        {"Short_002_30s.mp4", false, false, 0, 0},
        {"short", false, false, 0, 0},
        {"s.mp4", false, false, 0, 0},
        {"", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = short_from_export_file("/w/P/Export", c.name, c.base_exists);
        ASSERT_EQ(got.has_value(), c.listed);
        if (!got) continue;
        const std::string name = c.name;
        // The id is the name without .mp4. The entry has no video id, runs from 0 to its duration,
        // and gets a <stem>_base.mp4 path beside it only when the third argument says one exists.
        const std::string stem = name.substr(0, name.size() - 4);
        EXPECT_EQ(got->id, stem);
        EXPECT_EQ(got->videoId, "");
        EXPECT_EQ(got->clipIndex, c.clip_index);
        EXPECT_EQ(got->fileName, name);
        EXPECT_EQ(got->relativePath, "Export/" + name);
        // The platform's own separator joins the folder and the name.
        EXPECT_EQ(got->absolutePath, (std::filesystem::path("/w/P/Export") / name).string());
        EXPECT_FALSE(got->thumbnailPath.has_value());
        EXPECT_EQ(got->startSec, 0);
        EXPECT_EQ(got->durationSec, c.duration);
        EXPECT_EQ(got->endSec, c.duration);
        EXPECT_EQ(got->hotScore, 0);
        EXPECT_EQ(got->overlayText, "");
        EXPECT_EQ(got->captionStyle, "bold-center");
        EXPECT_EQ(got->baseAbsolutePath, c.base_exists ? (std::filesystem::path("/w/P/Export") / (stem + "_base.mp4")).string() : "");
        EXPECT_TRUE(got->captions.empty());
        EXPECT_FALSE(got->renderConfig.has_value());
    }
}

}  // namespace
}  // namespace vantora
