/*
 * Checks how GeneratedShort and ShortsCatalog records are read from JSON and written back to it.
 * Reading goes through json::read_fields, which takes a Json value, or read_record, which takes
 * text. Either one returns the record, or a single error string that names the first missing,
 * mistyped or duplicated key by its dotted or indexed path. Writing goes through to_json, then
 * write_compact or write_pretty. minimal_short gives raw JSON that a test can edit one key at a
 * time, and full_short gives a populated record for round trips compared with operator==.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/reader.hpp"
#include "json/shorts_records.hpp"

namespace vantora {
namespace {

using json::Json;
using json::read_record;
using json::write_compact;

// The smallest GeneratedShort a reader accepts: only the required keys.
Json minimal_short() {
    // startSec, endSec and durationSec are JSON integers here, and the first test reads this value
    // successfully, so the reader accepts whole numbers for these double fields.
    return Json::parse(R"({"id":"a1","clipIndex":2,"fileName":"short_003_30s.mp4",)"
                       R"("relativePath":"Export/short_003_30s.mp4","absolutePath":"/p/Export/short_003_30s.mp4",)"
                       R"("startSec":60,"endSec":90,"durationSec":30,"hotScore":61.5,"overlayText":"hi there",)"
                       R"("captionStyle":"karaoke"})");
}

// Sets every optional member except thumbnailPath and cropPath, so a round trip covers the
// captions array and a nested ShortsConfig. Only captionPosX and captionPosY are set on the
// config; every other config member keeps its ShortsConfig default.
GeneratedShort full_short() {
    GeneratedShort s;
    s.id = "0b7c2f34-5d1e-4a8b-9c3d-2e1f0a9b8c7d";
    s.videoId = "v-1";
    s.clipIndex = 6;
    s.fileName = "short_007_30s.mp4";
    s.relativePath = "Export/short_007_30s.mp4";
    s.absolutePath = "/w/P/Export/short_007_30s.mp4";
    s.startSec = 180;
    s.endSec = 210;
    s.durationSec = 30;
    s.hotScore = 78.04;
    s.overlayText = "hello world";
    s.captionStyle = "word-pop";
    s.baseAbsolutePath = "/w/P/Export/short_007_30s_base.mp4";
    s.captions = {{0.5, 1.25, "hello"}, {1.25, 2.0, "world"}};
    ShortsConfig c;
    c.captionPosX = 50;
    c.captionPosY = 80;
    s.renderConfig = c;
    return s;
}

// videoId, baseAbsolutePath, captions, renderConfig and thumbnailPath are all absent from
// minimal_short, and each comes back empty or unset instead of failing the read.
TEST(GeneratedShortRecord, AbsentOptionalKeysTakeTheirDefaults) {
    auto r = json::read_fields<GeneratedShort>(minimal_short());
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->id, "a1");
    EXPECT_EQ(r->clipIndex, 2u);
    EXPECT_EQ(r->videoId, "");
    EXPECT_EQ(r->baseAbsolutePath, "");
    EXPECT_TRUE(r->captions.empty());
    EXPECT_FALSE(r->renderConfig.has_value());
    EXPECT_FALSE(r->thumbnailPath.has_value());
    EXPECT_EQ(r->hotScore, 61.5);
    EXPECT_EQ(r->overlayText, "hi there");
}

// Errors on nested values carry the full path, such as captions[0].text or
// renderConfig.aspectRatio, so a caller can locate the bad key.
TEST(GeneratedShortRecord, MissingRequiredKeysAndWrongTypesAreRejected) {
    struct Case {
        const char* key;
        Json value;  // null here means: remove the key
        const char* error;
    };
    // clipIndex rejects both -1 and 4294967296, one past the largest 32-bit unsigned value, with
    // the same message. A renderConfig that is present but incomplete fails on the first config
    // key the reader misses.
    const Case cases[] = {
        {"overlayText", nullptr, "missing field `overlayText`"},
        {"id", nullptr, "missing field `id`"},
        {"clipIndex", nullptr, "missing field `clipIndex`"},
        {"captionStyle", nullptr, "missing field `captionStyle`"},
        {"durationSec", nullptr, "missing field `durationSec`"},
        {"clipIndex", -1, "invalid type for `clipIndex`: expected a non-negative integer"},
        {"clipIndex", 4294967296LL, "invalid type for `clipIndex`: expected a non-negative integer"},
        {"overlayText", 5, "invalid type for `overlayText`: expected a string"},
        {"captions", "none", "invalid type for `captions`: expected an array"},
        {"captions", Json::parse(R"([{"startSec":0,"endSec":1}])"), "missing field `captions[0].text`"},
        // A stored renderConfig must be a complete ShortsConfig.
        {"renderConfig",
         Json::parse(R"({"backgroundMode":"blur","backgroundColor":"#000000","clipDurationSec":30,)"
                     R"("captionStyle":"x"})"),
         "missing field `renderConfig.aspectRatio`"},
    };
    for (const auto& c : cases) {
        Json j = minimal_short();
        // Because null means delete, this table cannot express an explicit null for a required
        // key.
        if (c.value.is_null()) {
            j.erase(c.key);
        } else {
            j[c.key] = c.value;
        }
        auto r = json::read_fields<GeneratedShort>(j);
        // ASSERT ends the loop on an accepted case, so error() is only reached when the read
        // failed.
        ASSERT_FALSE(r.has_value()) << c.key << " " << c.value.dump();
        EXPECT_EQ(r.error(), c.error) << c.key;
    }
}

// Every member is written, even empty strings, the empty captions array and null for unset
// optionals, and the key order is fixed. Doubles keep a decimal point (0 becomes 0.0) while
// clipIndex stays an integer. No cropPath key appears because none was set.
TEST(GeneratedShortRecord, IsWrittenWithEveryKeyInOrderAndNullsForAbsentValues) {
    GeneratedShort s;
    s.id = "x";
    s.clipIndex = 0;
    s.fileName = "short_001_30s.mp4";
    s.relativePath = "Export/short_001_30s.mp4";
    s.absolutePath = "/p/Export/short_001_30s.mp4";
    s.endSec = 30;
    s.durationSec = 30;
    s.hotScore = 86.75;
    s.captionStyle = "bold-center";
    EXPECT_EQ(write_compact(to_json(s)),
              R"({"id":"x","videoId":"","clipIndex":0,"fileName":"short_001_30s.mp4",)"
              R"("relativePath":"Export/short_001_30s.mp4","absolutePath":"/p/Export/short_001_30s.mp4",)"
              R"("thumbnailPath":null,"startSec":0.0,"endSec":30.0,"durationSec":30.0,"hotScore":86.75,)"
              R"("overlayText":"","captionStyle":"bold-center","baseAbsolutePath":"","captions":[],)"
              R"("renderConfig":null})");
}

// Writing pretty text and reading it back must give an equal record. The nested config's numbers
// are written as doubles (captionPosX 50 becomes 50.0), and its unset optionals are written as
// null.
TEST(GeneratedShortRecord, AStoredShortReadsBackEqual) {
    const GeneratedShort s = full_short();
    auto back = read_record<GeneratedShort>(json::write_pretty(to_json(s)));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, s);
    const Json j = to_json(s);
    EXPECT_EQ(j["renderConfig"]["captionPosX"], Json(50.0));
    EXPECT_TRUE(j["renderConfig"]["backgroundImagePath"].is_null());
}

// JSON has no NaN or infinity, so all three are written as null. The reader turns null on a double
// into NaN, so durationSec written as +inf comes back as NaN and the infinity and sign are lost.
TEST(GeneratedShortRecord, NonFiniteNumbersAreWrittenAsNullAndReadBackAsNaN) {
    GeneratedShort s = full_short();
    s.startSec = std::numeric_limits<double>::quiet_NaN();
    s.durationSec = std::numeric_limits<double>::infinity();
    s.hotScore = -std::numeric_limits<double>::infinity();
    const std::string text = json::write_pretty(to_json(s));
    // The raw text is parsed separately to see exactly what was written; endSec, still finite,
    // stays a number.
    auto j = json::parse_strict(text);
    ASSERT_TRUE(j.has_value());
    EXPECT_TRUE((*j)["startSec"].is_null());
    EXPECT_TRUE((*j)["durationSec"].is_null());
    EXPECT_TRUE((*j)["hotScore"].is_null());
    EXPECT_EQ((*j)["endSec"], Json(210.0));

    auto back = read_record<GeneratedShort>(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_TRUE(std::isnan(back->startSec));
    EXPECT_TRUE(std::isnan(back->durationSec));
    EXPECT_TRUE(std::isnan(back->hotScore));
}

// cropPath is written only when set, and it comes after every other key, including renderConfig.
TEST(GeneratedShortRecord, ATrackShortKeepsItsCropPathAfterEveryOtherKey) {
    GeneratedShort s = full_short();
    s.renderConfig->videoFit = "track";
    // Maps in order to sourceWidth 1920, sourceHeight 1080, cropWidth 608, cropHeight 1080, then
    // points of {t, x, y}. The two points at t=5 with different x are kept as given, in order.
    s.cropPath = CropPath{1920, 1080, 608, 1080, {{0, 596, 0}, {5, 596, 0}, {5, 1196, 0}, {30.5, 1100, 0}}};
    const Json j = to_json(s);
    EXPECT_EQ(j.back(), Json::parse(R"({"sourceWidth":1920,"sourceHeight":1080,"cropWidth":608,"cropHeight":1080,)"
                                    R"("points":[{"t":0.0,"x":596.0,"y":0.0},{"t":5.0,"x":596.0,"y":0.0},)"
                                    R"({"t":5.0,"x":1196.0,"y":0.0},{"t":30.5,"x":1100.0,"y":0.0}]})"));
    // back() yields only the value, so the key of the last member is checked through an iterator.
    EXPECT_EQ(std::prev(j.end()).key(), "cropPath");
    auto back = read_record<GeneratedShort>(json::write_pretty(j));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, s);

    // Shorts of the other fits, and catalogs written before it existed, have none.
    EXPECT_FALSE(to_json(full_short()).contains("cropPath"));
    EXPECT_FALSE(json::read_fields<GeneratedShort>(minimal_short())->cropPath.has_value());
    Json null_path = minimal_short();
    // An explicit null reads as no crop path, the same as an absent key.
    null_path["cropPath"] = nullptr;
    EXPECT_FALSE(json::read_fields<GeneratedShort>(null_path)->cropPath.has_value());

    struct Case {
        const char* path;
        const char* error;
    };
    // Crop path errors are prefixed with cropPath. and a point index. The width fields need an
    // integer, so a string fails as a type error.
    const Case cases[] = {
        {R"({"sourceWidth":1920,"sourceHeight":1080,"cropWidth":608,"cropHeight":1080})",
         "missing field `cropPath.points`"},
        {R"({"sourceWidth":"wide","sourceHeight":1080,"cropWidth":608,"cropHeight":1080,"points":[]})",
         "invalid type for `cropPath.sourceWidth`: expected an integer"},
        {R"({"sourceWidth":1920,"sourceHeight":1080,"cropWidth":608,"cropHeight":1080,"points":[{"t":0,"x":1}]})",
         "missing field `cropPath.points[0].y`"},
    };
    for (const auto& c : cases) {
        Json bad = minimal_short();
        bad["cropPath"] = Json::parse(c.path);
        auto r = json::read_fields<GeneratedShort>(bad);
        ASSERT_FALSE(r.has_value()) << c.path;
        EXPECT_EQ(r.error(), c.error);
    }
}

// entries mixes raw minimal JSON with to_json output, so the reader must accept the writer's own
// output inside the array.
TEST(ShortsCatalogRecord, ReadsEntriesAndNeedsVersionAndEntries) {
    Json j = Json::object();
    j["version"] = 7;  // read, never examined
    j["updatedAt"] = "2025-03-01T10:04:05+00:00";
    j["entries"] = Json::array({minimal_short(), to_json(full_short())});
    auto r = json::read_fields<ShortsCatalog>(j);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->version, 7u);
    ASSERT_EQ(r->entries.size(), 2u);
    EXPECT_EQ(r->entries[0].id, "a1");
    EXPECT_EQ(r->entries[1], full_short());

    struct Case {
        const char* text;
        const char* error;
    };
    // The duplicate version case exists only as text, which is why these cases go through
    // read_record; a Json object cannot hold two equal keys.
    const Case cases[] = {
        {R"({"updatedAt":"","entries":[]})", "missing field `version`"},
        {R"({"version":1,"updatedAt":""})", "missing field `entries`"},
        {R"({"version":1,"updatedAt":"","entries":{}})", "invalid type for `entries`: expected an array"},
        {R"({"version":1,"updatedAt":"","entries":[{"id":"x"}]})", "missing field `entries[0].clipIndex`"},
        {R"({"version":1,"version":1,"updatedAt":"","entries":[]})", "duplicate field `version`"},
    };
    for (const auto& c : cases) {
        auto bad = read_record<ShortsCatalog>(c.text);
        ASSERT_FALSE(bad.has_value()) << c.text;
        EXPECT_EQ(bad.error(), c.error) << c.text;
    }
}

// A default-constructed catalog writes version 1 and an empty entries array.
TEST(ShortsCatalogRecord, IsWrittenAsVersionUpdatedAtEntries) {
    ShortsCatalog c;
    c.updatedAt = "2025-03-01T10:04:05+00:00";
    EXPECT_EQ(write_compact(to_json(c)), R"({"version":1,"updatedAt":"2025-03-01T10:04:05+00:00","entries":[]})");
    c.entries.push_back(full_short());
    const Json j = to_json(c);
    std::vector<std::string> keys;
    // Collecting keys through items() shows that the written object keeps insertion order.
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "updatedAt", "entries"}));
    EXPECT_EQ(j["entries"][0]["id"], Json(full_short().id));
}

}  // namespace
}  // namespace vantora
