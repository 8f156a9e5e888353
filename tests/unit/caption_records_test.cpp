/*
 * Tests the JSON mapping of ShortsConfig and CaptionLine. to_json followed by write_compact or
 * write_pretty produces text, and read_record<T> parses text back into a record or an error
 * string. The tests pin the exact key order and output text, which keys may be absent and the
 * defaults they then take, and the exact wording of missing-field and wrong-type errors. They also
 * fix the rule that caption_position needs both coordinates.
 */
#include <gtest/gtest.h>

#include <limits>

#include "json/reader.hpp"
#include "json/shorts_records.hpp"

namespace vantora {
namespace {

using json::read_record;
using json::write_compact;

// Key order is part of the output: every field is written, in declaration order, and unset
// optionals appear as null rather than being left out.
TEST(ShortsConfigRecord, DefaultIsWrittenWithEveryKeyInOrder) {
    EXPECT_EQ(write_compact(to_json(ShortsConfig{})),
              R"({"aspectRatio":"9:16","backgroundMode":"blur","backgroundColor":"#0f0f14",)"
              R"("backgroundImagePath":null,"clipDurationSec":30,"captionStyle":"bold-center","maxClips":12,)"
              R"("autoCaptions":true,"videoFit":"fill","captionLanguage":"english","captionPosX":null,)"
              R"("captionPosY":null})");
}

// Only the five keys that the missing-field cases below treat as required are supplied; every
// other field falls back to the value a default ShortsConfig writes.
TEST(ShortsConfigRecord, OptionalKeysTakeTheirRecordDefaults) {
    auto r = read_record<ShortsConfig>(
        R"({"aspectRatio":"16:9","backgroundMode":"color","backgroundColor":"#112233","clipDurationSec":45,)"
        R"("captionStyle":"karaoke"})");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->aspectRatio, "16:9");
    // Unsigned fields are compared with unsigned literals so both sides of EXPECT_EQ have the same
    // signedness.
    EXPECT_EQ(r->clipDurationSec, 45u);
    EXPECT_EQ(r->maxClips, 12u);
    EXPECT_TRUE(r->autoCaptions);
    EXPECT_EQ(r->videoFit, "fill");
    EXPECT_EQ(r->captionLanguage, "english");
    EXPECT_FALSE(r->backgroundImagePath.has_value());
    EXPECT_FALSE(r->captionPosX.has_value());
    EXPECT_FALSE(r->captionPosY.has_value());
}

TEST(ShortsConfigRecord, StoredValuesRoundTrip) {
    ShortsConfig c;
    c.aspectRatio = "1:1";
    c.backgroundMode = "image";
    c.backgroundImagePath = "/pictures/bg.png";
    c.clipDurationSec = 60;
    c.captionStyle = "word-pop";
    c.maxClips = 0;
    c.autoCaptions = false;
    c.videoFit = "cover";
    c.captionLanguage = "roman-urdu";
    c.captionPosX = 55.5;
    c.captionPosY = 80.0;
    // The record is read back from pretty output, so the reader must accept whitespace between
    // tokens; maxClips of zero and autoCaptions of false check that falsy values survive the trip.
    auto back = read_record<ShortsConfig>(json::write_pretty(to_json(c)));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, c);
}

TEST(ShortsConfigRecord, RejectsMissingRequiredKeysAndWrongTypes) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each case breaks exactly one rule. Errors name the key in backticks, and a negative integer
    // for an unsigned field is reported as a type error, not a range error.
    const Case cases[] = {
        {R"({"backgroundMode":"blur","backgroundColor":"#000000","clipDurationSec":30,"captionStyle":"x"})",
         "missing field `aspectRatio`"},
        {R"({"aspectRatio":"9:16","backgroundMode":"blur","backgroundColor":"#000000","captionStyle":"x"})",
         "missing field `clipDurationSec`"},
        {R"({"aspectRatio":"9:16","backgroundMode":"blur","backgroundColor":"#000000","clipDurationSec":-5,)"
         R"("captionStyle":"x"})",
         "invalid type for `clipDurationSec`: expected a non-negative integer"},
        {R"({"aspectRatio":"9:16","backgroundMode":"blur","backgroundColor":"#000000","clipDurationSec":30,)"
         R"("captionStyle":"x","captionPosX":"left"})",
         "invalid type for `captionPosX`: expected a number"},
        {R"({"aspectRatio":"9:16","backgroundMode":"blur","backgroundColor":"#000000","clipDurationSec":30,)"
         R"("captionStyle":"x","autoCaptions":"yes"})",
         "invalid type for `autoCaptions`: expected a boolean"},
    };
    for (const auto& c : cases) {
        auto r = read_record<ShortsConfig>(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error);
    }
}

// Either coordinate alone yields no position; only when both are set does caption_position return
// {x, y}.
TEST(ShortsConfigRecord, APositionNeedsBothCoordinates) {
    ShortsConfig c;
    c.captionPosX = 55.5;
    EXPECT_FALSE(caption_position(c).has_value());
    c.captionPosX.reset();
    c.captionPosY = 20;
    EXPECT_FALSE(caption_position(c).has_value());
    c.captionPosX = 55.5;
    EXPECT_EQ(caption_position(c), (CaptionPosition{55.5, 20}));
}

TEST(CaptionLineRecord, ReadsAndWritesTheThreeKeys) {
    // Keys may come in any order, and an integer startSec is read into the double field.
    auto r = read_record<CaptionLine>(R"({"text":"hi there","endSec":2.5,"startSec":1})");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, (CaptionLine{1.0, 2.5, "hi there"}));
    // Written doubles always carry a decimal point, so the 1 that was read comes back as 1.0, and
    // keys follow field order startSec, endSec, text.
    EXPECT_EQ(write_compact(to_json(*r)), R"({"startSec":1.0,"endSec":2.5,"text":"hi there"})");

    EXPECT_EQ(read_record<CaptionLine>(R"({"startSec":1,"endSec":2})").error(), "missing field `text`");
    EXPECT_EQ(read_record<CaptionLine>(R"({"startSec":"1","endSec":2,"text":""})").error(),
              "invalid type for `startSec`: expected a number");
    // NaN has no JSON form, so to_json writes it as null while the other fields are written
    // normally.
    const CaptionLine broken{std::numeric_limits<double>::quiet_NaN(), 1, "x"};
    EXPECT_EQ(write_compact(to_json(broken)), R"({"startSec":null,"endSec":1.0,"text":"x"})");
}

}  // namespace
}  // namespace vantora
