/*
 * Tests the rules for exporting a chosen clip. These cover the output file name, the minimum clip
 * length, the exact FFmpeg re-encode arguments and their three-decimal time text, progress
 * percentages and user messages, and merging new export records into the stored list. They also
 * cover the file name used to set aside an unreadable catalog.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "services/export/clip_export_rules.hpp"

namespace vantora {
namespace {

TEST(ClipExportNames, ReservedCharactersBecomeDashesAndNothingElseChanges) {
    struct Case {
        std::string video, clip;
        std::uint32_t target;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abc", "xyz", 30, "abc_30s_xyz.mp4"},
        {"a<b>c", "d:e\"f", 45, "a-b-c_45s_d-e-f.mp4"},
        {"a/b\\c", "d|e?f*g", 60, "a-b-c_60s_d-e-f-g.mp4"},
        // Dots, spaces, dashes and non-ASCII text are kept as they are.
        {"v 1.2", "..", 30, "v 1.2_30s_...mp4"},
        {"vidéo", "片段", 0, "vidéo_0s_片段.mp4"},
        {"", "", 30, "_30s_.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(export_file_name(c.video, c.target, c.clip), c.expected) << c.video << " / " << c.clip;
    }
    EXPECT_EQ(clean_name_part("<>:\"/\\|?*"), "---------");
}

// The length is end minus start, floored at 0.1 s. Reversed, equal and NaN times therefore all
// give 0.1, while anything just above 0.1 passes unchanged.
TEST(ClipExportDuration, AtLeastOneTenthOfASecond) {
    struct Case {
        double start, end, expected;
    };
    const std::vector<Case> cases = {
        {10, 40, 30},       {12.5, 13.0, 0.5}, {0, 0.05, 0.1}, {5, 5, 0.1},
        {8, 3, 0.1},        {0, 0.1, 0.1},     {0, 0.1000001, 0.1000001},
        {0, std::numeric_limits<double>::quiet_NaN(), 0.1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(export_duration(c.start, c.end), c.expected) << c.start << "→" << c.end;
}

// The start time comes before "-i", and both times are printed with exactly three decimals.
TEST(ClipExportArguments, ExactListWithThreeDecimalTimes) {
    const std::vector<std::string> expected = {
        "-hide_banner", "-y",   "-ss",       "12.500",     "-i",   "/p/Original/v.mp4", "-t",   "0.100",
        "-c:v",         "libx264", "-preset", "ultrafast", "-crf", "22",                "-c:a", "aac",
        "-b:a",         "128k", "-movflags", "+faststart", "/p/Export/v_30s_c.mp4"};
    EXPECT_EQ(clip_export_arguments("/p/Original/v.mp4", 12.5, 0.1, "/p/Export/v_30s_c.mp4"), expected);

    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding to three places can carry into the whole seconds: 59.9999 becomes "60.000".
    for (const Case c : {Case{0, "0.000"}, Case{30, "30.000"}, Case{1.23456, "1.235"}, Case{59.9999, "60.000"},
                         Case{5400.25, "5400.250"}}) {
        EXPECT_EQ(seconds_text(c.seconds), c.text) << c.seconds;
    }
}

// The percent is (index − 1) / total × 100 + 5. For example, (4, 8) gives 3/8 × 100 + 5 = 42.5,
// and the first clip always starts at 5.
TEST(ClipExportProgress, PercentagesAndTexts) {
    EXPECT_DOUBLE_EQ(export_progress_percent(1, 3), 5);
    EXPECT_DOUBLE_EQ(export_progress_percent(2, 3), 100.0 / 3 + 5);
    EXPECT_DOUBLE_EQ(export_progress_percent(3, 3), 200.0 / 3 + 5);
    EXPECT_DOUBLE_EQ(export_progress_percent(1, 1), 5);
    EXPECT_DOUBLE_EQ(export_progress_percent(4, 8), 42.5);

    // The rendering text ends in a single ellipsis character, not three dots.
    EXPECT_EQ(rendering_message(30, 2, 3), "Rendering 30s short (2/3)\u2026");
    EXPECT_EQ(rendering_message(60, 1, 1), "Rendering 60s short (1/1)\u2026");
    EXPECT_EQ(created_message(0), "Created 0 shorts");
    // Only a count of exactly 1 uses the singular "short".
    EXPECT_EQ(created_message(1), "Created 1 short");
    EXPECT_EQ(created_message(2), "Created 2 shorts");
    EXPECT_EQ(render_failed_message(45), "Failed to render 45s clip.");
}

// Builds a record with only its id and clip id set.
ExportedClip record(std::string id, std::string clip_id) {
    ExportedClip e;
    e.id = std::move(id);
    e.clipId = std::move(clip_id);
    return e;
}

// Joins id and clip id so both show up when a merge order differs.
std::vector<std::string> ids_of(const std::vector<ExportedClip>& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.id + ":" + e.clipId);
    return ids;
}

// Every stored record whose clip id appears in the new batch is removed. The new records are then
// appended in their own order, and within the batch only the last record for each clip id is kept.
TEST(ClipExportMerge, OneEntryPerClipTheNewerLast) {
    const std::vector<ExportedClip> stored = {record("1", "a"), record("2", "b"), record("3", "c"), record("4", "b")};
    // "b" appears twice in a hand-edited file: both go; the new record lands at the end.
    EXPECT_EQ(ids_of(merge_exports(stored, {record("5", "b")})), (std::vector<std::string>{"1:a", "3:c", "5:b"}));
    // New records keep their own order; a repeated clip in one batch leaves the later one.
    EXPECT_EQ(ids_of(merge_exports(stored, {record("6", "c"), record("7", "d"), record("8", "c")})),
              (std::vector<std::string>{"1:a", "2:b", "4:b", "7:d", "8:c"}));
    EXPECT_EQ(ids_of(merge_exports({}, {record("9", "x")})), (std::vector<std::string>{"9:x"}));
    EXPECT_EQ(ids_of(merge_exports(stored, {})), ids_of(stored));
}

// The first name carries only the stamp, and later ones add "-N" starting at 2.
TEST(ClipExportMerge, UnreadableCatalogNames) {
    EXPECT_EQ(unreadable_catalog_name("20250301_100405", 1), "exports.unreadable-20250301_100405.json");
    EXPECT_EQ(unreadable_catalog_name("20250301_100405", 2), "exports.unreadable-20250301_100405-2.json");
}

}  // namespace
}  // namespace vantora
