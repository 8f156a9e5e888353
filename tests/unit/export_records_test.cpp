/*
 * Tests the JSON mapping of exported-clip records and their catalog. sample_clip fills every field
 * of one ExportedClip. The first test writes a catalog holding it as pretty text, compares the
 * exact text and reads it back through read_record. The second reads single clips through
 * read_object, removing each key in turn, then putting wrong types in, then adding an unknown key.
 * The third checks catalog-level failures by the start of each message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/export_records.hpp"
#include "json/reader.hpp"

namespace vantora {
namespace {

using json::Json;

// startSec 12 shows a whole double written as 12.0, and targetDurationSec 30 shows an integer
// written without a fraction.
ExportedClip sample_clip() {
    ExportedClip e;
    e.id = "0b7c2f34-5d1e-4a8b-9c3d-2e1f0a9b8c7d";
    e.clipId = "clip-1";
    e.videoId = "v-1";
    e.fileName = "v-1_30s_clip-1.mp4";
    e.relativePath = "Export/v-1_30s_clip-1.mp4";
    e.absolutePath = "/w/P/Export/v-1_30s_clip-1.mp4";
    e.startSec = 12;
    e.endSec = 42.5;
    e.durationSec = 30.5;
    e.targetDurationSec = 30;
    e.aiScore = 0.8125;
    e.exportedAt = "2025-03-01T10:04:05.120+00:00";
    return e;
}

TEST(ExportRecords, WrittenInStoredKeyOrderAndFormAndReadBack) {
    ClipExportCatalog catalog;
    catalog.version = 3;
    catalog.updatedAt = "2025-03-01T10:04:06+00:00";
    catalog.entries = {sample_clip()};
    // write_pretty indents two spaces per level, puts ": " after each key, and writes no trailing
    // newline.
    const std::string text = json::write_pretty(to_json(catalog));
    EXPECT_EQ(text,
              "{\n"
              "  \"version\": 3,\n"
              "  \"updatedAt\": \"2025-03-01T10:04:06+00:00\",\n"
              "  \"entries\": [\n"
              "    {\n"
              "      \"id\": \"0b7c2f34-5d1e-4a8b-9c3d-2e1f0a9b8c7d\",\n"
              "      \"clipId\": \"clip-1\",\n"
              "      \"videoId\": \"v-1\",\n"
              "      \"fileName\": \"v-1_30s_clip-1.mp4\",\n"
              "      \"relativePath\": \"Export/v-1_30s_clip-1.mp4\",\n"
              "      \"absolutePath\": \"/w/P/Export/v-1_30s_clip-1.mp4\",\n"
              "      \"startSec\": 12.0,\n"
              "      \"endSec\": 42.5,\n"
              "      \"durationSec\": 30.5,\n"
              "      \"targetDurationSec\": 30,\n"
              "      \"aiScore\": 0.8125,\n"
              "      \"exportedAt\": \"2025-03-01T10:04:05.120+00:00\"\n"
              "    }\n"
              "  ]\n"
              "}");
    auto back = json::read_record<ClipExportCatalog>(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, catalog);
}

TEST(ExportRecords, EveryKeyRequiredTypesCheckedUnknownKeysIgnored) {
    const Json good = to_json(sample_clip());
    // The loop runs over the keys that to_json wrote, so each one is tested as required; the
    // message names only the key because a lone record has no enclosing path.
    for (const auto& [key, value] : good.items()) {
        Json missing = good;
        missing.erase(key);
        auto r = json::read_object<ExportedClip>(missing);
        ASSERT_FALSE(r.has_value()) << key;
        EXPECT_EQ(r.error(), "missing field `" + key + "`");
    }
    struct Case {
        const char* key;
        Json value;
        const char* error;
    };
    // targetDurationSec refuses both -30 and 30.5 with the same message, and null counts as a
    // wrong type for a string field, not as a missing key.
    const std::vector<Case> wrong = {
        {"id", 5, "invalid type for `id`: expected a string"},
        {"startSec", "12", "invalid type for `startSec`: expected a number"},
        {"targetDurationSec", -30, "invalid type for `targetDurationSec`: expected a non-negative integer"},
        {"targetDurationSec", 30.5, "invalid type for `targetDurationSec`: expected a non-negative integer"},
        {"exportedAt", nullptr, "invalid type for `exportedAt`: expected a string"},
    };
    for (const auto& c : wrong) {
        Json bad = good;
        bad[c.key] = c.value;
        auto r = json::read_object<ExportedClip>(bad);
        ASSERT_FALSE(r.has_value()) << c.key;
        EXPECT_EQ(r.error(), c.error);
    }
    Json extra = good;
    extra["note"] = "kept by a newer version";
    auto r = json::read_object<ExportedClip>(extra);
    ASSERT_TRUE(r.has_value()) << r.error();
    // The unknown key is dropped, so the result equals the sample exactly.
    EXPECT_EQ(*r, sample_clip());
}

TEST(ExportRecords, CatalogFailuresNameTheProblem) {
    struct Case {
        const char* text;
        const char* error_start;
    };
    // Only the start of each error is compared. A non-object element is named with its index, and
    // a top-level array fails with no key to name.
    const std::vector<Case> cases = {
        {R"({"version":1,"updatedAt":"t"})", "missing field `entries`"},
        {R"({"version":1,"entries":[]})", "missing field `updatedAt`"},
        {R"({"version":1,"updatedAt":"t","entries":{}})", "invalid type for `entries`: expected an array"},
        {R"({"version":1,"updatedAt":"t","entries":[5]})", "invalid type for `entries[0]`: expected an object"},
        {R"({"version":1,"version":2,"updatedAt":"t","entries":[]})", "duplicate field `version`"},
        {R"([])", "invalid type: expected an object"},
    };
    for (const auto& c : cases) {
        auto r = json::read_record<ClipExportCatalog>(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << c.text << " → " << r.error();
    }
    // Empty text must fail; its message is not checked.
    EXPECT_FALSE(json::read_record<ClipExportCatalog>("").has_value());
}

}  // namespace
}  // namespace vantora
