/*
 * Checks three helpers used when editing a short: caption positions held to 0–100, edit file
 * stems, and overlay subtitle file names.
 */
#include <gtest/gtest.h>

#include <limits>

#include "services/shorts/shorts_editing.hpp"

namespace vantora {
namespace {

TEST(ShortsEditingRules, PositionsAreClampedToPercentages) {
    struct Case {
        double given, clamped;
    };
    const Case cases[] = {{150, 100}, {-3, 0}, {0, 0}, {100, 100}, {55.5, 55.5}, {-0.0001, 0}, {1e300, 100}};
    for (const auto& c : cases) EXPECT_EQ(clamp_percent(c.given), c.clamped) << c.given;
}

TEST(ShortsEditingRules, EditFileStems) {
    // The stem shows the index plus one, padded to three digits and widening past 999. The maximum
    // 32-bit index yields 4294967296, so the addition does not wrap.
    EXPECT_EQ(edit_file_stem(0, 1700000000), "short_001_edit_1700000000");
    EXPECT_EQ(edit_file_stem(41, 5), "short_042_edit_5");
    EXPECT_EQ(edit_file_stem(998, 1), "short_999_edit_1");
    EXPECT_EQ(edit_file_stem(999, 1), "short_1000_edit_1");
    EXPECT_EQ(edit_file_stem(std::numeric_limits<std::uint32_t>::max(), 1), "short_4294967296_edit_1");
}

TEST(ShortsEditingRules, OverlayFileNamesKeepOnlyFilterSafeCharacters) {
    struct Case {
        const char* id;
        const char* name;
    };
    // Only letters, digits, '-' and '_' survive from the id, and the second argument follows after
    // another underscore.
    const Case cases[] = {
        {"0b7c2f34-5d1e-4a8b-9c3d-2e1f0a9b8c7d", "overlay_0b7c2f34-5d1e-4a8b-9c3d-2e1f0a9b8c7d_ab12.ass"},
        {"short_001_30s", "overlay_short_001_30s_ab12.ass"},
        {"../x,ass=y:z'[v]", "overlay_xassyzv_ab12.ass"},
        {"", "overlay__ab12.ass"},
    };
    for (const auto& c : cases) EXPECT_EQ(overlay_file_name(c.id, "ab12"), c.name) << c.id;
}

}  // namespace
}  // namespace vantora
