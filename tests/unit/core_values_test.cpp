/*
 * Tests small value helpers: AppError's JSON form and message constructors, RFC 3339 and stamp
 * formatting of time points, random UUID and hex generation, lossy UTF-8 decoding with a validity
 * check, and conversion between UTF-8 text and filesystem paths. Each test builds its own values
 * and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <set>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "core/utf8.hpp"

namespace vantora {
namespace {

// When details is not set, to_json leaves the key out entirely instead of writing an empty or null
// value.
TEST(AppError, JsonHasDetailsOnlyWhenPresent) {
    const auto plain = AppError::plain("PROJECT_NOT_FOUND", "Project not found");
    EXPECT_EQ(json::write_compact(to_json(plain)), R"({"code":"PROJECT_NOT_FOUND","message":"Project not found"})");

    auto with_details = plain;
    with_details.details = std::map<std::string, std::string>{{"id", "42"}};
    EXPECT_EQ(json::write_compact(to_json(with_details)),
              R"({"code":"PROJECT_NOT_FOUND","message":"Project not found","details":{"id":"42"}})");
}

TEST(AppError, ConstructorsBuildTheirMessageForms) {
    // os joins the context and the cause with ": ". The cause may be plain text or a
    // std::error_code, and for an error_code the system's message text is used.
    EXPECT_EQ(AppError::os("WRITE_FAILED", "Failed to create workspace", "Permission denied").message,
              "Failed to create workspace: Permission denied");
    EXPECT_EQ(AppError::os("READ_FAILED", "Failed to read app.json", std::make_error_code(std::errc::no_such_file_or_directory))
                  .message,
              "Failed to read app.json: No such file or directory");
    // formatted fills each {} in turn with the arguments that follow.
    EXPECT_EQ(AppError::formatted("NOT_FOUND", "Video {} not found in {}", "v1", "p2").message,
              "Video v1 not found in p2");
}

TEST(Clock, Rfc3339UsesTheFewestExactFractionDigits) {
    using namespace std::chrono;
    const TimePoint base = sys_days{year{2025} / 3 / 1} + hours{10} + minutes{4} + seconds{5};
    struct Case {
        nanoseconds fraction;
        const char* text;
    };
    // The fraction prints with 3, 6 or 9 digits, the fewest that hold it exactly: 120 ms prints
    // .120, 123 µs needs .000123, and 120000010 ns needs all nine. A zero fraction prints no
    // fraction at all, and the offset is written as +00:00.
    const Case cases[] = {
        {nanoseconds{0}, "2025-03-01T10:04:05+00:00"},
        {milliseconds{120}, "2025-03-01T10:04:05.120+00:00"},
        {milliseconds{1}, "2025-03-01T10:04:05.001+00:00"},
        {microseconds{123}, "2025-03-01T10:04:05.000123+00:00"},
        {microseconds{999999}, "2025-03-01T10:04:05.999999+00:00"},
        {nanoseconds{1}, "2025-03-01T10:04:05.000000001+00:00"},
        {nanoseconds{120000010}, "2025-03-01T10:04:05.120000010+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_rfc3339(base + c.fraction), c.text);
    // A default TimePoint is the epoch and prints with no fraction.
    EXPECT_EQ(format_rfc3339(TimePoint{}), "1970-01-01T00:00:00+00:00");
}

TEST(Clock, StampIsZeroPaddedUtc) {
    using namespace std::chrono;
    // The 999 ms are dropped rather than rounded up, so the seconds stay 05.
    const TimePoint t = sys_days{year{2025} / 3 / 1} + hours{1} + minutes{4} + seconds{5} + milliseconds{999};
    EXPECT_EQ(format_stamp(t), "20250301_010405");
    EXPECT_EQ(format_stamp(sys_days{year{1999} / 12 / 31} + hours{23} + minutes{59} + seconds{59}), "19991231_235959");
}

TEST(RandomId, UuidsAreLowerCaseVersionFourAndDistinct) {
    // All hex digits are lowercase, the third group must start with 4 and the fourth must start
    // with 8, 9, a or b.
    const RE2 shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto id = new_uuid_v4();
        EXPECT_TRUE(RE2::FullMatch(id, shape)) << id;
        seen.insert(id);
    }
    // 200 calls must give 200 distinct values; random_hex(16) must give 32 characters.
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(random_hex(16).size(), 32u);
}

TEST(Utf8, IllFormedSequencesAreReplacedPerMaximalSubpart) {
    struct Case {
        std::string in;
        std::string out;
        bool valid;
    };
    // r is the replacement sequence that the decoder writes in place of each ill-formed part.
    const std::string r = "\xEF\xBF\xBD";
    // Each maximal subpart becomes one r. A truncated but otherwise well-formed prefix counts as
    // one, while each byte that cannot start or continue a valid sequence at its place gets its
    // own r, so the overlong pair gives two and the value past the range gives four. An embedded
    // NUL is valid and kept.
    const Case cases[] = {
        {"plain ascii", "plain ascii", true},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80", true},
        {"a\xFF" "b", "a" + r + "b", false},
        {"a\xF0\x9F\x98", "a" + r, false},                    // truncated 4-byte sequence at the end
        {"\xF0\x9F\x98" "x", r + "x", false},                 // truncated in the middle
        {"\xC0\xAF", r + r, false},                           // overlong '/'
        {"\xED\xA0\x80", r + r + r, false},                   // UTF-16 surrogate
        {"\xF4\x90\x80\x80", r + r + r + r, false},           // past U+10FFFF
        {"\x80\x80", r + r, false},                           // lone continuation bytes
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.in;
        EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    }
}

// Names in any script survive the trip from text to a path and back (on Windows a plain string
// would be read in the C runtime's code page), and joining keeps them whole.
TEST(Utf8, TextBecomesThePathItNames) {
    // Each name must turn into a path and back unchanged, and after joining,
    // parent_path().filename() and stem() must still give the whole name.
    for (const std::string name : {"Trip", "Ünïcödé 日本", "سفر اردو", "यात्रा", "emoji \xF0\x9F\x8E\xAC"}) {
        const std::filesystem::path path = utf8_path(name);
        EXPECT_EQ(path_utf8(path), name);
        const std::filesystem::path file = utf8_path("Projects") / path / utf8_path(name + ".mp4");
        EXPECT_EQ(path_utf8(file.parent_path().filename()), name);
        EXPECT_EQ(path_utf8(file.stem()), name);
    }
    // Bytes that are not UTF-8 still give a path (kept on Linux, replaced on Windows), never a throw.
    EXPECT_FALSE(utf8_path("bad\xFF").empty());
}

}  // namespace
}  // namespace vantora
