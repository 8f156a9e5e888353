/*
 * Tests the caption text steps: the Unicode helpers in text::, the is_real_speech filter, word
 * retiming by normalize_words, grouping into on-screen lines by group_lines, split_words_evenly,
 * and the per-style widths from style_line_width. Inputs are CaptionLine {startSec, endSec, text}
 * entries, often built with spoken. Results are compared by text with texts_of and by time within
 * kEps. The 0.03 s gap between a word's end and the next word's start that normalize_words keeps
 * also shows up in the line ends that group_lines produces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/captions/caption_text.hpp"
#include "core/unicode_text.hpp"

namespace vantora {
namespace {

// Tolerance for time comparisons, because expected decimal values such as 2.61 are not hit exactly
// by floating-point arithmetic.
constexpr double kEps = 1e-9;

// Drops the timing so a test can compare just the sequence of texts.
std::vector<std::string> texts_of(const std::vector<CaptionLine>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

// One entry per word, each `span` long, the next starting where the previous ended plus `gap`.
std::vector<CaptionLine> spoken(const std::vector<std::string>& words, double span = 0.3, double gap = 0) {
    std::vector<CaptionLine> out;
    // Example: spoken({"a", "b"}, 0.3, 0.1) gives a at 0–0.3 s and b at 0.4–0.7 s.
    double t = 0;
    for (const auto& w : words) {
        out.push_back({t, t + span, w});
        t += span + gap;
    }
    return out;
}

TEST(CaptionUnicode, CountsAndClassifiesScalarValues) {
    // char_count counts Unicode scalar values, not bytes or rendered glyphs: the Devanagari word
    // counts six code points, and the Urdu phrase counts its space.
    EXPECT_EQ(text::char_count("hello"), 5u);
    EXPECT_EQ(text::char_count("ہاں جی"), 6u);
    EXPECT_EQ(text::char_count("नमस्ते"), 6u);
    EXPECT_EQ(text::char_count("a\xFF" "b"), 3u);  // a malformed byte counts once
    // is_alphabetic accepts combining vowel marks but not the virama or a generic combining
    // accent; digits of other scripts are alphanumeric without being alphabetic.
    EXPECT_TRUE(text::is_alphabetic(U'\u0948'));    // Devanagari vowel sign ai
    EXPECT_TRUE(text::is_alphabetic(U'\u064E'));    // Arabic fatha
    EXPECT_FALSE(text::is_alphabetic(U'\u094D'));   // virama
    EXPECT_FALSE(text::is_alphabetic(U'\u0301'));   // combining acute
    EXPECT_TRUE(text::is_alphanumeric(U'\u0967'));  // Devanagari digit one
    EXPECT_FALSE(text::is_alphabetic(U'\u0967'));
    // trim and split_whitespace treat Unicode spaces (no-break, ideographic, em space) as
    // whitespace, and runs of separators produce no empty pieces.
    EXPECT_EQ(text::trim("\u00A0 hi there\u3000\n"), "hi there");
    EXPECT_EQ(text::split_whitespace(" a\u2003b\t\tc "), (std::vector<std::string_view>{"a", "b", "c"}));
    // Case mapping changes Latin letters with diacritics and leaves caseless scripts such as
    // Arabic as they are.
    EXPECT_EQ(text::to_upper("über ça ñ ہاں"), "ÜBER ÇA Ñ ہاں");
    EXPECT_EQ(text::to_upper("a\xFF" "b"), "A\xFF" "B");  // a malformed byte is kept, not replaced
    EXPECT_EQ(text::to_lower("ÜBER ÇA Ñ ہاں Holiday"), "über ça ñ ہاں holiday");
    EXPECT_EQ(text::to_lower("A\xFF" "B"), "a\xFF" "b");
}

TEST(CaptionSpeechFilter, DropsHallucinationsAndKeepsShortRealSpeech) {
    struct Case {
        const char* text;
        bool keep;
    };
    // Dropped: bracketed or parenthesised tags in any case, lines with a music note, text with
    // fewer than two alphabetic characters (digits do not count), and stock closing phrases even
    // inside longer text. Kept: a tag followed by real words, and a word like music inside an
    // ordinary sentence.
    const Case cases[] = {
        {"[Music]", false},
        {"[MUSIC]", false},
        {"  [music]  ", false},
        {"[BLANK_AUDIO]", false},
        {"Language", false},
        {"   ", false},
        {"", false},
        {"(laughs)", false},
        {"♪ la la la ♪", false},
        {"la la ♪", false},
        {"a", false},
        {"ñ", false},
        {"12", false},
        {"Thank you for watching!", false},
        {"Subtitles by the Amara.org community", false},
        {"please SUBSCRIBE to my channel", false},
        {"(Speaking in foreign language)", false},
        {"OK", true},
        {"ہاں جی", true},
        {"है", true},  // consonant plus vowel sign: two alphabetic characters
        {"Ça", true},
        {"[Music] was great", true},
        {"we love music", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_real_speech(c.text), c.keep) << c.text;
}

TEST(CaptionWordTiming, NaturalDurationsFollowAlphanumericCount) {
    struct Case {
        const char* word;
        double seconds;
    };
    // Read from the table: between one and several alphanumerics, each one adds 0.05 s (a 0.19,
    // big 0.29, hello 0.39). The apostrophe in it's adds nothing, digits of other scripts count,
    // and a twenty-letter word is held at 0.7 s.
    const Case cases[] = {
        {"hello", 0.39}, {"big", 0.29}, {"world", 0.39}, {"a", 0.19},       {"", 0.19},
        {"!!", 0.16},    {"ہاں", 0.29}, {"१२", 0.24},    {"it's", 0.29}, {"supercalifragilistic", 0.7},
    };
    for (const auto& c : cases) EXPECT_NEAR(natural_word_duration(c.word), c.seconds, kEps) << c.word;
}

TEST(CaptionWordTiming, ALineIsSplitByCharactersThenEachWordTakesItsNaturalDuration) {
    // hello|big|world share 0–3 s as 5:3:5, then each keeps its end and takes its natural length
    // (0.39, 0.29, 0.39); a word that is followed by another ends 0.03 s before the next one's
    // split start.
    const auto words = normalize_words({{0.0, 3.0, "hello big world"}});
    ASSERT_EQ(texts_of(words), (std::vector<std::string>{"hello", "big", "world"}));
    // A 5:3:5 share of 3 s gives hello 0–15/13 s, big 15/13–24/13 s and world 24/13–3 s. world
    // keeps its end at 3.0 and starts at 3.0 − 0.39 = 2.61.
    const double hello_end = 15.0 / 13.0, big_end = 24.0 / 13.0;
    EXPECT_NEAR(words[0].startSec, hello_end - 0.39, kEps);
    EXPECT_NEAR(words[0].endSec, hello_end - 0.03, kEps);
    EXPECT_NEAR(words[1].startSec, big_end - 0.29, kEps);
    EXPECT_NEAR(words[1].endSec, big_end - 0.03, kEps);
    EXPECT_NEAR(words[2].startSec, 2.61, kEps);
    EXPECT_NEAR(words[2].endSec, 3.0, kEps);
}

TEST(CaptionWordTiming, RetimingTable) {
    struct Case {
        const char* name;
        std::vector<CaptionLine> in;
        std::vector<CaptionLine> out;
    };
    // In the second case the 0.5 s span is within 1.55 × 0.39 s, so the start stays and the end
    // becomes 1.0 + 0.39. Third case: go keeps its end of 2.0 and takes 0.24 s, so it starts at
    // 1.76. hello keeps 2.2 and would start at 1.81, which pulls go's end down to 1.78; go is then
    // raised to its 0.08 s minimum at 1.84, and hello waits until 1.87.
    const Case cases[] = {
        {"a lone word keeps its end and takes its natural duration", {{0.0, 3.0, "hello"}}, {{2.61, 3.0, "hello"}}},
        {"a word within 1.55 natural durations stays", {{1.0, 1.5, "hello"}}, {{1.0, 1.39, "hello"}}},
        {"a moved start waits 0.03 s after the previous end",
         {{0.0, 2.0, "go"}, {0.5, 2.2, "hello"}},
         {{1.76, 1.84, "go"}, {1.87, 2.2, "hello"}}},
        {"an end never comes later than 0.03 s before the next start",
         {{0.0, 0.5, "hello"}, {0.3, 0.6, "it"}},
         {{0.0, 0.27, "hello"}, {0.3, 0.54, "it"}}},
        {"a zero-length entry lasts 0.08 s", {{2.0, 2.0, "ok"}}, {{2.0, 2.08, "ok"}}},
        {"a negative start is clamped to zero", {{-0.5, 0.1, "hello"}}, {{0.0, 0.08, "hello"}}},
        {"entries are sorted by start", {{5.0, 5.2, "second"}, {1.0, 1.2, "first"}},
         {{1.0, 1.2, "first"}, {5.0, 5.2, "second"}}},
        {"a multi-word line shorter than 0.12 s is spread over 0.12 s",
         {{1.0, 1.02, "ab cd"}},
         {{1.0, 1.08, "ab"}, {1.06, 1.14, "cd"}}},
    };
    // Texts are asserted first, so the index loop below never reads past a shorter result.
    for (const auto& c : cases) {
        const auto got = normalize_words(c.in);
        ASSERT_EQ(texts_of(got), texts_of(c.out)) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].startSec, c.out[i].startSec, kEps) << c.name << " word " << i;
            EXPECT_NEAR(got[i].endSec, c.out[i].endSec, kEps) << c.name << " word " << i;
        }
    }
}

TEST(CaptionGrouping, BreaksLinesByWidthWordCountPunctuationAndPauses) {
    struct Case {
        const char* name;
        std::vector<CaptionLine> in;
        unsigned width;
        std::vector<std::string> lines;
    };
    // Width is characters plus one per space: "wonderful things" is 9 + 1 + 6 = 16, which fits at
    // 16 but not at 15, where "things happen" (13) still fits. A line holds at most three words.
    // Sentence-closing marks, including the Urdu full stop and question mark, end a line, and a
    // gap of 0.3 s between words starts a new one while 0.25 s does not.
    const Case cases[] = {
        {"three words at most", spoken({"this", "is", "really", "quite", "long"}), 16,
         {"this is really", "quite long"}},
        {"width counts characters plus one per join", spoken({"wonderful", "things", "happen"}), 16,
         {"wonderful things", "happen"}},
        {"one character less and the first join no longer fits", spoken({"wonderful", "things", "happen"}), 15,
         {"wonderful", "things happen"}},
        {"the same words fit a wider style", spoken({"wonderful", "things", "happen"}), 22,
         {"wonderful things happen"}},
        {"a question mark closes its line", spoken({"ready?", "go", "now"}), 16, {"ready?", "go now"}},
        {"Urdu full stop and question mark close lines", spoken({"ہاں", "جی۔", "کیا", "حال؟", "ٹھیک"}), 16,
         {"ہاں جی۔", "کیا حال؟", "ٹھیک"}},
        {"characters, not bytes", spoken({"پاکستان", "زندہ", "باد"}), 16, {"پاکستان زندہ باد"}},
        {"a word longer than the width is a line alone", spoken({"hi", "internationalization", "ok"}), 16,
         {"hi", "internationalization", "ok"}},
        {"a 0.3 s pause starts a new line", spoken({"one", "two"}, 0.3, 0.3), 16, {"one", "two"}},
        {"a 0.25 s pause does not", spoken({"one", "two"}, 0.3, 0.25), 16, {"one two"}},
        {"empty entries are skipped", {{0.0, 0.3, "one"}, {0.3, 0.4, "  "}, {0.4, 0.7, "two"}}, 16,
         {"one two"}},
        {"multi-word input lines are split into words first", {{0.0, 1.2, "this is really quite long"}}, 16,
         {"this is really", "quite long"}},
        {"no input, no lines", {}, 16, {}},
    };
    // group_lines takes a width directly; style_line_width, tested last, maps a style name to one.
    for (const auto& c : cases) EXPECT_EQ(texts_of(group_lines(c.in, c.width)), c.lines) << c.name;
}

TEST(CaptionGrouping, LinesSpanTheirWordsWithoutOverlap) {
    // spoken gives each word 0.3 s back to back, so really ends 0.03 s before quite starts at 0.9
    // s, and the second line ends where long ends, at 1.5 s.
    const auto lines = group_lines(spoken({"this", "is", "really", "quite", "long"}), 16);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].startSec, 0.0, kEps);
    EXPECT_NEAR(lines[0].endSec, 0.87, kEps);  // "really" ends 0.03 s before "quite" starts
    EXPECT_NEAR(lines[1].startSec, 0.9, kEps);
    EXPECT_NEAR(lines[1].endSec, 1.5, kEps);

    // "go." closes its line; the next word starts 0.05 s later, so the first line is cut back to
    // that start and then raised to its 0.08 s minimum.
    const auto tight = group_lines({{0.0, 0.1, "go."}, {0.05, 0.4, "now"}}, 16);
    ASSERT_EQ(texts_of(tight), (std::vector<std::string>{"go.", "now"}));
    EXPECT_NEAR(tight[0].endSec, 0.08, kEps);
    EXPECT_NEAR(tight[1].startSec, 0.05, kEps);
    // now keeps its start because its 0.35 s span is within 1.55 × 0.29 s, so it ends at 0.05 +
    // 0.29.
    EXPECT_NEAR(tight[1].endSec, 0.34, kEps);
}

TEST(CaptionWordPop, WordsShareTheLineEvenly) {
    // Each line's span is divided equally among its words. x y has 0.05 s, so each word gets 0.06
    // s instead and the line runs past its end; a single word keeps its line's times.
    const auto words = split_words_evenly({{1.0, 2.0, "a b c d"}, {5.0, 5.05, "x y"}, {7.0, 7.5, "solo"}});
    const std::vector<CaptionLine> expected = {
        {1.0, 1.25, "a"}, {1.25, 1.5, "b"}, {1.5, 1.75, "c"},   {1.75, 2.0, "d"},
        {5.0, 5.06, "x"}, {5.06, 5.12, "y"}, {7.0, 7.5, "solo"},
    };
    ASSERT_EQ(texts_of(words), texts_of(expected));
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_NEAR(words[i].startSec, expected[i].startSec, kEps) << i;
        EXPECT_NEAR(words[i].endSec, expected[i].endSec, kEps) << i;
    }
}

TEST(CaptionLineWidth, ByStyle) {
    struct Case {
        const char* style;
        unsigned width;
    };
    // An unknown style gets the same width of 16 as bold-center.
    const Case cases[] = {{"karaoke", 28},     {"subtitle-bar", 22}, {"minimal-bottom", 22}, {"word-pop", 14},
                          {"bold-center", 16}, {"capcut-box", 16},   {"no-such-style", 16}};
    for (const auto& c : cases) EXPECT_EQ(style_line_width(c.style), c.width) << c.style;
}

}  // namespace
}  // namespace vantora
