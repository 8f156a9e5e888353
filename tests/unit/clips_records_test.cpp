/*
 * Checks the clip-detection catalog's JSON mapping in both directions. sample_result fills one
 * ClipDetectionResult with one or two items in each list. The first test writes a catalog holding
 * it as compact text, compares that text exactly, then reads pretty-printed text back through
 * json::read_record and expects an equal catalog. The strict-reading test applies one edit per
 * case to a copy of the same good JSON and checks the exact error from
 * clip_detection_catalog_from_json. The last test covers a key repeated in the source text, and
 * empty input.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/clips_records.hpp"
#include "json/reader.hpp"

namespace vantora {
namespace {

using json::Json;

// Values are chosen so the writer's number forms show: durationSeconds 30 must print as 30.0 while
// targetDurationSec 30 prints as 30, and 0.1736111111111111 checks that a long fraction survives
// writing and reading unchanged.
ClipDetectionResult sample_result() {
    ClipDetectionResult r;
    r.videoId = "v1";
    r.projectId = "p1";
    r.analyzedAt = "2025-03-01T10:04:05+00:00";
    r.durationSeconds = 30;
    // Brace lists follow each struct's field order. The first scene is start 0, end 4.5, change
    // time 4.5 and score 0.62, which the expected text below prints in that order.
    r.scenes = {{0, 4.5, 4.5, 0.62}, {4.5, 30, 30, 0}};
    r.silentSegments = {{1, 2.25}};
    r.speakingSegments = {{0, 1}, {2.25, 30}};
    r.motionSegments = {{0, 5, 1}};
    r.faceSegments = {{0, 10, 2, 1, 0.1736111111111111}};
    r.timelineMarkers = {{4.5, "scene", "Scene change", 0.62}};
    // The scores nest as their own object; the expected text shows the fifth value here as
    // overallScore 72.5.
    r.segments = {{0, 1, {0.5, 0.6, 1, 0.8, 72.5}}};
    // The fifth value, 30, is targetDurationSec and is written without a fraction, unlike
    // durationSec just before it.
    r.suggestedClips = {{"0b7c2f34-5d1e-4a8b-9c3d-2e1f0a9b8c7d", 0, 30, 30, 30, 71.25, "Selected for active speech",
                         {0.5, 0.6, 1, 0.8, 71.25}}};
    return r;
}

// The one field list drives the writer: keys in stored order, whole doubles with ".0", counts as
// integers; and the reader gets back exactly what was written.
TEST(ClipRecords, WriteInStoredKeyOrderAndReadBackUnchanged) {
    // Designated initializers must follow declaration order, and the expected text starts with
    // version, updatedAt and entries in that same order.
    ClipDetectionCatalog catalog{.version = 3, .updatedAt = "2025-03-01T10:04:06+00:00", .entries = {sample_result()}};
    // write_compact puts no spaces between tokens, so the comparison below is exact down to each
    // byte.
    const std::string text = json::write_compact(to_json(catalog));
    EXPECT_EQ(text,
              R"({"version":3,"updatedAt":"2025-03-01T10:04:06+00:00","entries":[{"videoId":"v1","projectId":"p1",)"
              R"("analyzedAt":"2025-03-01T10:04:05+00:00","durationSeconds":30.0,)"
              R"("scenes":[{"startSec":0.0,"endSec":4.5,"changeTimeSec":4.5,"score":0.62},)"
              R"({"startSec":4.5,"endSec":30.0,"changeTimeSec":30.0,"score":0.0}],)"
              R"("silentSegments":[{"startSec":1.0,"endSec":2.25}],)"
              R"("speakingSegments":[{"startSec":0.0,"endSec":1.0},{"startSec":2.25,"endSec":30.0}],)"
              R"("motionSegments":[{"startSec":0.0,"endSec":5.0,"intensity":1.0}],)"
              R"("faceSegments":[{"startSec":0.0,"endSec":10.0,"faceCount":2,"presenceScore":1.0,)"
              R"("mainSpeakerScore":0.1736111111111111}],)"
              R"("timelineMarkers":[{"timeSec":4.5,"markerType":"scene","label":"Scene change","intensity":0.62}],)"
              R"("segments":[{"startSec":0.0,"endSec":1.0,"scores":{"motionScore":0.5,"facePresenceScore":0.6,)"
              R"("speechActivityScore":1.0,"sceneStabilityScore":0.8,"overallScore":72.5}}],)"
              R"("suggestedClips":[{"id":"0b7c2f34-5d1e-4a8b-9c3d-2e1f0a9b8c7d","startSec":0.0,"endSec":30.0,)"
              R"("durationSec":30.0,"targetDurationSec":30,"aiScore":71.25,"reason":"Selected for active speech",)"
              R"("scores":{"motionScore":0.5,"facePresenceScore":0.6,"speechActivityScore":1.0,)"
              R"("sceneStabilityScore":0.8,"overallScore":71.25}}]}]})");

    // Reading back pretty text instead of the compact string shows that layout whitespace does not
    // change what the reader accepts.
    auto back = json::read_record<ClipDetectionCatalog>(json::write_pretty(to_json(catalog)));
    // ASSERT stops the test on failure, so *back is never dereferenced while empty; the streamed
    // error says why reading failed.
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, catalog);
}

// Every key is required, types must match, unknown keys are ignored; the message names the key
// with its whole path.
TEST(ClipRecords, StrictReading) {
    // Version 1 and updatedAt "t" are enough because only the shape is checked. Each case edits
    // its own copy, so one case's edit never carries into the next.
    const Json good = to_json(ClipDetectionCatalog{.version = 1, .updatedAt = "t", .entries = {sample_result()}});
    struct Case {
        const char* what;
        void (*edit)(Json&);
        const char* error;  // empty: accepted
    };
    // Paths write [i] for array positions and a dot before object keys, as in
    // entries[0].segments[0].scores.overallScore. Integer fields refuse both a fraction and a
    // negative with the same message, and null counts as a wrong type rather than as a missing
    // key.
    const Case cases[] = {
        {"entry without suggestedClips", [](Json& j) { j["entries"][0].erase("suggestedClips"); },
         "missing field `entries[0].suggestedClips`"},
        {"face segment without faceCount", [](Json& j) { j["entries"][0]["faceSegments"][0].erase("faceCount"); },
         "missing field `entries[0].faceSegments[0].faceCount`"},
        {"nested scores without overallScore",
         [](Json& j) { j["entries"][0]["segments"][0]["scores"].erase("overallScore"); },
         "missing field `entries[0].segments[0].scores.overallScore`"},
        {"fractional target", [](Json& j) { j["entries"][0]["suggestedClips"][0]["targetDurationSec"] = 30.5; },
         "invalid type for `entries[0].suggestedClips[0].targetDurationSec`: expected a non-negative integer"},
        {"negative face count", [](Json& j) { j["entries"][0]["faceSegments"][0]["faceCount"] = -1; },
         "invalid type for `entries[0].faceSegments[0].faceCount`: expected a non-negative integer"},
        {"null score", [](Json& j) { j["entries"][0]["scenes"][0]["score"] = nullptr; },
         "invalid type for `entries[0].scenes[0].score`: expected a number"},
        {"entries not a list", [](Json& j) { j["entries"] = Json::object(); },
         "invalid type for `entries`: expected an array"},
        {"marker type a number", [](Json& j) { j["entries"][0]["timelineMarkers"][0]["markerType"] = 1; },
         "invalid type for `entries[0].timelineMarkers[0].markerType`: expected a string"},
        {"missing version", [](Json& j) { j.erase("version"); }, "missing field `version`"},
        {"unknown keys", [](Json& j) {
             // Unknown keys go in at the top and at a nested scene, so ignoring them is checked at
             // two depths.
             j["extra"] = 1;
             j["entries"][0]["scenes"][0]["note"] = "x";
         }, ""},
    };
    for (const auto& c : cases) {
        Json edited = good;
        c.edit(edited);
        auto read = clip_detection_catalog_from_json(edited);
        // An empty expected error marks a case that must read successfully.
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(read.has_value()) << c.what << ": " << read.error();
        } else {
            // ASSERT_FALSE guards the call to error() on the next line, which must not be made on
            // a result that holds a value.
            ASSERT_FALSE(read.has_value()) << c.what;
            EXPECT_EQ(read.error(), c.error) << c.what;
        }
    }
}

TEST(ClipRecords, DuplicatedKeyOrEmptyTextIsRejected) {
    // The raw text gives version twice with different values. The reader reports the repeat
    // instead of keeping either value.
    auto dup = json::read_record<ClipDetectionCatalog>(R"({"version":1,"version":2,"updatedAt":"t","entries":[]})");
    ASSERT_FALSE(dup.has_value());
    EXPECT_EQ(dup.error(), "duplicate field `version`");
    // Empty text must fail; its message is not checked.
    EXPECT_FALSE(json::read_record<ClipDetectionCatalog>("").has_value());
}

}  // namespace
}  // namespace vantora
