/*
 * Exercises the strict JSON reader and writer. Record types list their fields through a chained
 * ObjectReader inside a static from_json, and read_record parses text and hands the tree to that
 * function. The tests compare exact error messages or values. Reader cases cover missing,
 * mistyped, out-of-range and duplicate keys, the indexed path reported inside nested records,
 * float range limits and syntax errors. Writer cases pin number formatting, the pretty and compact
 * layouts, and how invalid UTF-8 is handled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace vantora::json {
namespace {

// Smallest nested record, with one required string. Sample holds a vector of these so that
// failures inside array elements show their full path, such as items[1].label.
struct Inner {
    std::string label;
    static std::expected<Inner, std::string> from_json(const Json& j) {
        Inner out;
        ObjectReader r(j);
        r.required("label", out.label);
        // Success is checked once, after every field call. On failure the partly filled record is
        // thrown away and only the reader's message is passed on.
        if (!r.ok()) return std::unexpected(r.error());
        return out;
    }
};

// Uses each ObjectReader mode. name and duration are required. favorite, count and items are
// defaulted and keep their initializers when absent. note is nullable and stays empty for null.
// count starts at 7 so the defaults test can tell a kept initializer from zero.
struct Sample {
    std::string name;
    bool favorite = false;
    std::uint32_t count = 7;
    double duration = 0;
    std::optional<std::string> note;
    std::vector<Inner> items;

    static std::expected<Sample, std::string> from_json(const Json& j) {
        Sample out;
        ObjectReader r(j);
        r.required("name", out.name)
            .defaulted("favorite", out.favorite)
            .defaulted("count", out.count)
            .required("duration", out.duration)
            .nullable("note", out.note)
            .defaulted("items", out.items);
        if (!r.ok()) return std::unexpected(r.error());
        return out;
    }
};

// Each case expects one exact message. -1, 1.5 and 4294967296 (one past the uint32 maximum) all
// share the non-negative integer message, because none of them fits a std::uint32_t.
TEST(JsonReader, RejectsWhatTheRecordCannotHold) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The last case has no field to name, so its message carries no path.
    const Case cases[] = {
        {R"({"duration": 1})", "missing field `name`"},
        {R"({"name": 5, "duration": 1})", "invalid type for `name`: expected a string"},
        {R"({"name": "a", "duration": "1"})", "invalid type for `duration`: expected a number"},
        {R"({"name": "a", "duration": 1, "favorite": 1})", "invalid type for `favorite`: expected a boolean"},
        {R"({"name": "a", "duration": 1, "count": -1})", "invalid type for `count`: expected a non-negative integer"},
        {R"({"name": "a", "duration": 1, "count": 1.5})", "invalid type for `count`: expected a non-negative integer"},
        {R"({"name": "a", "duration": 1, "count": 4294967296})",
         "invalid type for `count`: expected a non-negative integer"},
        {R"({"name": "a", "duration": 1, "name": "b"})", "duplicate field `name`"},
        {R"({"name": "a", "duration": 1, "items": [{"label": "x", "label": "y"}]})", "duplicate field `label`"},
        // Nested records name the whole path to the key.
        {R"({"name": "a", "duration": 1, "items": [{}]})", "missing field `items[0].label`"},
        {R"({"name": "a", "duration": 1, "items": [{"label": "x"}, {"label": 3}]})",
         "invalid type for `items[1].label`: expected a string"},
        {R"({"name": "a", "duration": 1, "items": [{"label": "x"}, 5]})",
         "invalid type for `items[1]`: expected an object"},
        {R"({"name": "a", "duration": 1, "items": {}})", "invalid type for `items`: expected an array"},
        {R"({"name": "a", "duration": 1, "note": 3})", "invalid type for `note`: expected a string"},
        {R"([1, 2])", "invalid type: expected an object"},
    };
    for (const auto& c : cases) {
        auto r = read_record<Sample>(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// Values are read into a float. The accepted and refused cases place the cutoff between
// 3.40282356e+38 and 3.4028236e+38.
TEST(JsonReader, FloatsOnlyWithinTheirRange) {
    // The largest float is written as 3.4028235e+38 (a little above it as a double) and reads back;
    // a number that would round to infinity is refused like any other value the field cannot hold.
    const struct {
        const char* text;
        bool reads;
    } cases[] = {{"3.4028235e+38", true}, {"-3.4028235e+38", true}, {"3.40282356e+38", true},
                 {"3.4028236e+38", false},
                 {"3.4056470e+38", false},  // found by fuzzing waveform files: read as infinity, stored as null
                 {"3.403e+38", false},    {"1e300", false},         {"-1e300", false}};
    for (const auto& c : cases) {
        float out = 0;
        std::string error;
        EXPECT_EQ(read_value(parse_strict(c.text).value(), out, "peak", error), c.reads) << c.text;
        if (c.reads) {
            // fabs lets both signs be checked against the same float maximum.
            EXPECT_EQ(std::fabs(out), std::numeric_limits<float>::max()) << c.text;
        } else {
            EXPECT_TRUE(error.starts_with("invalid type for `peak`")) << error;
        }
    }
}

// future is an unknown key and is skipped. note: null leaves the optional empty. count keeps its
// initializer of 7 because the key is absent.
TEST(JsonReader, DefaultsMissingKeysAndIgnoresUnknownOnes) {
    auto r = read_record<Sample>(R"({"name": "clip", "duration": 30, "future": {"x": 1}, "note": null})");
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->name, "clip");
    EXPECT_FALSE(r->favorite);
    EXPECT_EQ(r->count, 7u);
    EXPECT_DOUBLE_EQ(r->duration, 30.0);
    EXPECT_FALSE(r->note.has_value());
    EXPECT_TRUE(r->items.empty());
}

// The empty string and the truncated literal nul are syntax errors too. Each message must still
// contain "parse error" but must drop the bracketed library prefix.
TEST(JsonReader, SyntaxErrorsAreReportedWithoutTheLibraryTag) {
    for (const char* text : {"[1,,2]", "{\"a\":}", "", "{\"a\": 1", "nul"}) {
        auto r = parse_strict(text);
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_EQ(r.error().find("[json.exception"), std::string::npos) << r.error();
        EXPECT_NE(r.error().find("parse error"), std::string::npos) << r.error();
    }
}

// Duplicates are tracked per object, so id may appear once in each sibling and once in the parent.
TEST(JsonReader, SameKeyInSiblingObjectsIsNotADuplicate) {
    auto r = parse_strict(R"({"a": {"id": 1}, "b": {"id": 2}, "id": 3})");
    ASSERT_TRUE(r.has_value()) << r.error();
}

// Whole doubles keep a trailing ".0". NaN and infinity become null because JSON has no form for
// them. Values wrapped in f32 use the shortest digits at float precision, so 0.1f prints as "0.1"
// and not as its longer double expansion.
TEST(JsonWriter, NumbersInShortestRoundTripForm) {
    struct Case {
        Json value;
        const char* text;
    };
    const Case cases[] = {
        {Json(30.0), "30.0"},
        {Json(0.1), "0.1"},
        {Json(1.0 / 3.0), "0.3333333333333333"},
        {Json(-0.5), "-0.5"},
        {Json(1e21), "1e+21"},
        {Json(std::numeric_limits<double>::quiet_NaN()), "null"},
        {Json(std::numeric_limits<double>::infinity()), "null"},
        {Json(std::uint64_t{18446744073709551615ull}), "18446744073709551615"},
        {Json(std::int64_t{-3}), "-3"},
        {Json(f32(0.1f)), "0.1"},
        {Json(f32(0.25f)), "0.25"},
        {Json(f32(1.0f)), "1.0"},
        {Json(f32(0.33333334f)), "0.33333334"},
    };
    for (const auto& c : cases) EXPECT_EQ(write_compact(c.value), c.text);
}

// Keys come out in insertion order (zeta before alpha), and an empty object stays "{}" in both
// forms.
TEST(JsonWriter, PrettyFormIsTwoSpaceOrderedWithoutTrailingNewline) {
    Json j;
    j["zeta"] = 1;
    j["alpha"] = Json::array({1.5, "x"});
    j["empty"] = Json::object();
    j["none"] = nullptr;
    EXPECT_EQ(write_pretty(j),
              "{\n  \"zeta\": 1,\n  \"alpha\": [\n    1.5,\n    \"x\"\n  ],\n  \"empty\": {},\n  \"none\": null\n}");
    EXPECT_EQ(write_compact(j), R"({"zeta":1,"alpha":[1.5,"x"],"empty":{},"none":null})");
}

// 0xFF can never appear in UTF-8. The writer substitutes U+FFFD (bytes EF BF BD) in its place and
// keeps the rest of the string.
TEST(JsonWriter, InvalidUtf8InStringsIsReplacedNotThrown) {
    Json j = std::string("a\xff" "b");
    EXPECT_EQ(write_compact(j), "\"a\xEF\xBF\xBD" "b\"");
}

}  // namespace
}  // namespace vantora::json
