/*
 * Pins down the ASS subtitle text the caption writer produces: the whole file layout, each style's
 * event tags and style line, font scaling, placement on different frames, word timing with \k
 * tags, escaping of user text, time formatting, the top overlay, and writing to disk. Most tests
 * are tables of cases run through build_ass_captions. Helpers pull the Dialogue lines out of the
 * file or strip the writer's own tags, so only the user's text is checked. The file tests run
 * inside a TempDir, which is deleted afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "services/captions/ass_writer.hpp"
#include "platform/file_io.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// A scale pop-in that starts at 80% and grows to 100% over the first 120 ms. kBigPop overshoots to
// 110% and settles back to 100% by 240 ms.
constexpr const char* kSmallPop = R"(\fscx80\fscy80\t(0,120,\fscx100\fscy100))";
constexpr const char* kBigPop = R"(\fscx70\fscy70\t(0,140,\fscx110\fscy110)\t(140,240,\fscx100\fscy100))";

// Splits on '\n' and keeps only event lines. A last line with no newline is still read, because nl
// falls back to the file size.
std::vector<std::string> dialogue_lines(const std::string& file) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < file.size()) {
        auto nl = file.find('\n', pos);
        if (nl == std::string::npos) nl = file.size();
        auto line = file.substr(pos, nl - pos);
        if (line.starts_with("Dialogue: ")) out.push_back(line);
        pos = nl + 1;
    }
    return out;
}

// Returns the single Dialogue line, or a marker such as "<3 events>", so a wrong event count still
// compares as readable text.
std::string only_dialogue(const std::vector<CaptionLine>& captions, const char* style, const char* language = "english",
                          AssFrame frame = {1080, 1920}, std::optional<CaptionPosition> pos = std::nullopt) {
    const auto lines =
        dialogue_lines(build_ass_captions(captions, style, language, frame.width, frame.height, pos));
    return lines.size() == 1 ? lines.front() : "<" + std::to_string(lines.size()) + " events>";
}

// One caption from 1 s to 2 s: the words are uppercased and timed by length. "hi" is 2 of 7
// characters, 28.6 of 100 cs, floored to 28, and the last word takes the remaining 72.
TEST(AssCaptions, WholeFileForOneCaptionInBoldCenter) {
    const std::string expected =
        "[Script Info]\n"
        "ScriptType: v4.00+\n"
        "PlayResX: 1080\n"
        "PlayResY: 1920\n"
        "\n"
        "[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\n"
        "Style: Default,Impact,70,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,6,2,5,40,40,0,1\n"
        "\n"
        "[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        R"(Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\an5\pos(540,960)\fscx80\fscy80\t(0,120,\fscx100\fscy100))"
        R"(\2a&HFF&\k0\fs70\1c&HFFFFFF&\3c&H000000&\bord6\shad2\b1}{\k28}HI {\k72}THERE)"
        "\n";
    EXPECT_EQ(build_ass_captions({{1.0, 2.0, "hi there"}}, "bold-center", "english", 1080, 1920, std::nullopt),
              expected);
}

// Centred styles add \an5\pos at the frame middle (540,960) and uppercase the text. subtitle-bar,
// minimal-bottom and karaoke anchor bottom-centre with \an2 and keep case, and karaoke splits time
// evenly. word-pop has no \k tags, and an unknown id renders exactly like bold-center.
TEST(AssCaptions, EventTextPerStyle) {
    struct Case {
        const char* style;
        std::string dialogue;
    };
    const std::string head = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{";
    const std::string centre = R"(\an5\pos(540,960))";
    const Case cases[] = {
        {"bold-center", head + centre + kSmallPop +
                            R"(\2a&HFF&\k0\fs70\1c&HFFFFFF&\3c&H000000&\bord6\shad2\b1}{\k28}HI {\k72}THERE)"},
        {"capcut-box", head + centre + kSmallPop +
                           R"(\2a&HFF&\k0\fs52\1c&HFFFFFF&\3c&H000000&\bord0\shad0\b1}{\k28}HI {\k72}THERE)"},
        {"tiktok-yellow", head + centre + kBigPop +
                              R"(\2a&HFF&\k0\fs76\1c&H00FFFF&\3c&H000000&\bord7\shad3\b1}{\k28}HI {\k72}THERE)"},
        {"neon-glow", head + centre + kSmallPop +
                          R"(\2a&HFF&\k0\fs64\1c&H00CCFF&\3c&H0088FF&\bord4\blur2\shad0\b1}{\k28}HI {\k72}THERE)"},
        {"outline-pop", head + centre + kSmallPop +
                            R"(\2a&HFF&\k0\fs68\1c&HFFFFFF&\3c&H0044FF&\bord8\shad0\b1}{\k28}HI {\k72}THERE)"},
        {"word-pop", head + centre + kBigPop + R"(\fs72\1c&H00FFFF&\3c&H000000&\bord5\shad2\b1}HI THERE)"},
        {"subtitle-bar", head + R"(\an2\2a&HFF&\k0\fs44\1c&HFFFFFF&\bord0\shad0}{\k28}Hi {\k72}there)"},
        {"minimal-bottom", head + R"(\an2\2a&HFF&\k0\fs46\1c&HFFFFFF&\3c&H000000&\bord2\shad1}{\k28}Hi {\k72}there)"},
        {"karaoke", head + R"(\an2\fs54\1c&H444444&\2c&H00FFFF&\3c&H000000&\bord3\b1}{\k50}Hi {\k50}there)"},
        {"no-such-style", head + centre + kSmallPop +
                              R"(\2a&HFF&\k0\fs70\1c&HFFFFFF&\3c&H000000&\bord6\shad2\b1}{\k28}HI {\k72}THERE)"},
    };
    for (const auto& c : cases) EXPECT_EQ(only_dialogue({{1.0, 2.0, "Hi there"}}, c.style), c.dialogue) << c.style;
}

// With no captions the file is only the header. Each style line is matched between a newline and
// the blank line before [Events], so a partial match elsewhere cannot pass. The language picks the
// font while the style keeps its size, colours and margins, as the unknown-style Urdu row shows.
TEST(AssCaptions, StyleLinePerStyleAndFontPerLanguage) {
    struct Case {
        const char* style;
        const char* language;
        const char* line;
    };
    const Case cases[] = {
        {"capcut-box", "english",
         "Style: Default,Arial,52,&H00FFFFFF,&H000000FF,&H00000000,&HC8000000,1,0,0,0,100,100,0,0,3,0,0,5,40,40,0,1"},
        {"capcut-box", "urdu",
         "Style: Default,Urdu Typesetting,52,&H00FFFFFF,&H000000FF,&H00000000,&HC8000000,1,0,0,0,100,100,0,0,3,0,0,5,"
         "40,40,0,1"},
        {"tiktok-yellow", "english",
         "Style: Default,Impact,76,&H0000FFFF,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,7,2,5,40,40,0,1"},
        {"neon-glow", "hindi",
         "Style: Default,Nirmala UI,64,&H00FFCC00,&H000000FF,&H00FF8800,&H40000000,1,0,0,0,100,100,0,0,1,4,0,5,40,40,"
         "0,1"},
        {"subtitle-bar", "roman-urdu",
         "Style: Default,Arial,44,&H00FFFFFF,&H000000FF,&H00000000,&HC0000000,0,0,0,0,100,100,0,0,3,0,0,2,48,48,72,1"},
        {"word-pop", "english",
         "Style: Default,Impact,72,&H00FFFF00,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,5,2,5,40,40,0,1"},
        {"outline-pop", "roman-hindi",
         "Style: Default,Impact,68,&H00FFFFFF,&H000000FF,&H0044FFAA,&H80000000,1,0,0,0,100,100,0,0,1,8,0,5,40,40,0,1"},
        {"karaoke", "english",
         "Style: Default,Impact,54,&H00444444,&H0000FFFF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,3,1,2,48,48,140,"
         "1"},
        {"minimal-bottom", "english",
         "Style: Default,Arial,46,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,48,48,96,1"},
        {"bold-center", "english",
         "Style: Default,Impact,70,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,6,2,5,40,40,0,1"},
        {"unknown", "urdu",
         "Style: Default,Urdu Typesetting,70,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,6,2,5,"
         "40,40,0,1"},
    };
    for (const auto& c : cases) {
        const auto file = build_ass_captions({}, c.style, c.language, 1080, 1920, std::nullopt);
        EXPECT_NE(file.find(std::string("\n") + c.line + "\n\n[Events]\n"), std::string::npos) << c.style << "\n" << file;
    }
}

// The listed identifiers are the styles the writer draws: each but "bold-center" looks unlike an
// unknown identifier (which falls back to "bold-center"), and no two look alike.
TEST(AssCaptions, TheListedStylesAreTheWritersOwn) {
    const std::vector<CaptionLine> one = {{0.0, 1.0, "hello there"}};
    const auto fallback = build_ass_captions(one, "no-such-style", "english", 1080, 1920, std::nullopt);
    std::set<std::string> looks;
    for (const auto id : kCaptionStyleIds) {
        const auto file = build_ass_captions(one, id, "english", 1080, 1920, std::nullopt);
        EXPECT_EQ(file == fallback, id == "bold-center") << id;
        // set::insert returns false for a repeated file, which flags two ids that render
        // identically.
        EXPECT_TRUE(looks.insert(file).second) << id << " looks like another listed style";
    }
    // Nine distinct outputs means the list must hold exactly nine ids.
    EXPECT_EQ(looks.size(), 9u);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not matched again.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// Scaled sizes round to the nearest integer, so capcut-box rounds up to 61 and word-pop down to
// 84, and the 10× cap turns 70 into 700. Two captions check that every event's \fs tag is scaled,
// not just the first one's.
TEST(AssCaptions, FontScaleEnlargesTheStyleSizeAndEveryFsTagOnly) {
    struct Case {
        const char* style;
        double scale;
        int own;
        int scaled;
    };
    const Case cases[] = {
        {"bold-center", 1.5, 70, 105},
        {"capcut-box", 1.17, 52, 61},  // 60.84
        {"karaoke", 1.5, 54, 81},      // no tags before \fs in its block
        {"word-pop", 1.17, 72, 84},    // 84.24
        {"subtitle-bar", 1.0, 44, 44},
        // Nonsense scales leave the styles' sizes; huge ones are capped at 10×.
        {"bold-center", 0.0, 70, 70},
        {"bold-center", -2.0, 70, 70},
        {"bold-center", std::numeric_limits<double>::quiet_NaN(), 70, 70},
        {"bold-center", 1e9, 70, 700},
    };
    const std::vector<CaptionLine> captions = {{1.0, 2.0, "Hi there"}, {2.0, 3.0, "again"}};
    for (const auto& c : cases) {
        // Urdu is used so the style line can be found by its font name.
        const auto file = build_ass_captions(captions, c.style, "urdu", 1080, 1920, std::nullopt, c.scale);
        const auto plain = build_ass_captions(captions, c.style, "urdu", 1080, 1920, std::nullopt);
        const std::string scaled = std::to_string(c.scaled), own = std::to_string(c.own);
        EXPECT_NE(file.find("Style: Default,Urdu Typesetting," + scaled + ",&H"), std::string::npos) << c.style << file;
        for (const auto& event : dialogue_lines(file)) {
            // Every style writes \fs directly before \1c, so this pair locates the size tag in
            // each event.
            EXPECT_NE(event.find("\\fs" + scaled + "\\1c"), std::string::npos) << c.style << " " << event;
        }
        // Nothing else changes: with the sizes put back it is the unscaled file.
        auto restored = replace_all(file, "Typesetting," + scaled + ",", "Typesetting," + own + ",");
        restored = replace_all(restored, "\\fs" + scaled + "\\", "\\fs" + own + "\\");
        EXPECT_EQ(restored, plain) << c.style << " " << c.scale;
    }
}

// ass_frame_for_aspect maps 9:16 to 1080×1920, 1:1 to 1080×1080 and 16:9 to 1920×1080, and falls
// back to portrait for an unknown label. Positions are percentages: {50, 80} on 16:9 gives 960 and
// 0.8 × 1080 = 864. Out-of-range values clamp to the frame edges, NaN becomes 0, and 33.3% rounds
// to 360 and 639. Bottom-anchored styles switch to \an5\pos once a position is given.
TEST(AssCaptions, PlacementFollowsFrameAndPosition) {
    struct Case {
        const char* aspect;
        const char* style;
        std::optional<CaptionPosition> pos;
        const char* tag;
        const char* play_res;
    };
    const Case cases[] = {
        {"9:16", "bold-center", std::nullopt, R"({\an5\pos(540,960)\fscx80)", "PlayResX: 1080\nPlayResY: 1920\n"},
        {"weird", "bold-center", std::nullopt, R"({\an5\pos(540,960)\fscx80)", "PlayResX: 1080\nPlayResY: 1920\n"},
        {"1:1", "tiktok-yellow", std::nullopt, R"({\an5\pos(540,540)\fscx70)", "PlayResX: 1080\nPlayResY: 1080\n"},
        {"16:9", "bold-center", CaptionPosition{50, 80}, R"({\an5\pos(960,864)\fscx80)",
         "PlayResX: 1920\nPlayResY: 1080\n"},
        {"16:9", "bold-center", CaptionPosition{120, -5}, R"({\an5\pos(1920,0)\fscx80)",
         "PlayResX: 1920\nPlayResY: 1080\n"},
        {"9:16", "word-pop", CaptionPosition{33.3, 33.3}, R"({\an5\pos(360,639)\fscx70)",
         "PlayResX: 1080\nPlayResY: 1920\n"},
        {"9:16", "karaoke", std::nullopt, R"({\an2\fs54)", "PlayResX: 1080\nPlayResY: 1920\n"},
        {"9:16", "subtitle-bar", CaptionPosition{50, 90}, R"({\an5\pos(540,1728)\2a&HFF&)",
         "PlayResX: 1080\nPlayResY: 1920\n"},
        {"9:16", "minimal-bottom", CaptionPosition{std::numeric_limits<double>::quiet_NaN(), 10},
         R"({\an5\pos(0,192)\2a)", "PlayResX: 1080\nPlayResY: 1920\n"},
    };
    for (const auto& c : cases) {
        const auto frame = ass_frame_for_aspect(c.aspect);
        const auto file = build_ass_captions({{0.0, 1.0, "hello"}}, c.style, "english", frame.width, frame.height, c.pos);
        EXPECT_NE(file.find(c.play_res), std::string::npos) << c.aspect << " " << c.style;
        // The leading ",," ties the tag to the start of the Text field, right after the empty
        // Effect field.
        EXPECT_NE(file.find(std::string(",,") + c.tag), std::string::npos) << c.aspect << " " << c.style << "\n"
                                                                          << file;
    }
}

// Word durations in centiseconds are weighted by character count and floored, and the last word
// takes the remainder: "one two three four" over 1 s gives 20, 20, 33 and 27. Each word gets at
// least 8 cs, so very short or reversed clips give 8 per word. The total can then exceed the clip,
// as with 8 + 93. Karaoke splits evenly, a lone word gets no \k tag, and whitespace-only text
// gives an empty string.
TEST(AssCaptions, WordTiming) {
    struct Case {
        const char* text;
        double start;
        double end;
        const char* k_timed;
        const char* karaoke;
    };
    const Case cases[] = {
        {"hi there", 1.0, 2.0, R"({\k28}HI {\k72}THERE)", R"({\k50}hi {\k50}there)"},
        {"a b c", 0.0, 0.05, R"({\k8}A {\k8}B {\k8}C)", R"({\k8}a {\k8}b {\k8}c)"},
        {"one two", 3.0, 3.05, R"({\k8}ONE {\k8}TWO)", R"({\k8}one {\k8}two)"},
        {"a extraordinary", 0.0, 1.0, R"({\k8}A {\k93}EXTRAORDINARY)", R"({\k50}a {\k50}extraordinary)"},
        {"hello world", 0.0, 3.337, R"({\k167}HELLO {\k167}WORLD)", R"({\k167}hello {\k167}world)"},
        {"ہاں جی", 0.0, 1.0, R"({\k60}ہاں {\k40}جی)", R"({\k50}ہاں {\k50}جی)"},
        {"  solo  ", 0.0, 1.0, "SOLO", "solo"},
        {" \t ", 0.0, 1.0, "", ""},
        {"one two three four", 0.0, 1.0, R"({\k20}ONE {\k20}TWO {\k33}THREE {\k27}FOUR)",
         R"({\k25}one {\k25}two {\k25}three {\k25}four)"},
        {"ab cd", 5.0, 4.0, R"({\k8}AB {\k8}CD)", R"({\k8}ab {\k8}cd)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(k_timed_text(c.text, c.start, c.end, true), c.k_timed) << c.text;
        EXPECT_EQ(karaoke_timed_text(c.text, c.start, c.end), c.karaoke) << c.text;
    }
    // With the flag false the words keep their case, so the flag is what uppercases them in the
    // rows above.
    EXPECT_EQ(k_timed_text("Hi there", 1.0, 2.0, false), R"({\k28}Hi {\k72}there)");
}

// Braces become parentheses and every backslash is followed by U+2060 WORD JOINER, so neither can
// open an override block or form an escape such as \N.
TEST(AssCaptions, BracesAndBackslashesCannotOpenOverrideBlocks) {
    EXPECT_EQ(only_dialogue({{0.0, 1.0, "a{b}\\c"}}, "bold-center"),
              std::string("Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\an5\\pos(540,960)") + kSmallPop +
                  "\\2a&HFF&\\k0\\fs70\\1c&HFFFFFF&\\3c&H000000&\\bord6\\shad2\\b1}A(B)\\\u2060C");
    // Several words: the escaped form is what gets weighted (6 and 2 characters, not 5 and 2).
    EXPECT_EQ(k_timed_text("{xy}\\ ab", 0.0, 1.0, false), "{\\k75}(xy)\\\u2060 {\\k25}ab");
}

// Of five captions, the whitespace-only and empty ones produce no event, leaving three. Line
// breaks, \r\n included, separate words like spaces: "ok" and "then" get 2/6 of 100 cs, which is
// 33, and the remaining 67. A negative start is clamped to 0:00:00.00, and the single word "früh"
// gets no \k tag.
TEST(AssCaptions, CaptionTextEdgeCases) {
    const auto file = build_ass_captions({{0.0, 1.0, "   "},
                                          {1.0, 2.0, "hi\nthere"},
                                          {2.0, 3.0, ""},
                                          {-1.0, 0.5, "früh"},
                                          {3.0, 4.0, "ok\r\nthen"}},
                                         "subtitle-bar", "english", 1080, 1920, std::nullopt);
    const auto lines = dialogue_lines(file);
    ASSERT_EQ(lines.size(), 3u) << file;
    EXPECT_TRUE(lines[0].ends_with(R"(}{\k28}hi {\k72}there)")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Dialogue: 0,0:00:00.00,0:00:00.50,")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(R"(\shad0}früh)")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(R"(}{\k33}ok {\k67}then)")) << lines[2];

    // word-pop trims the surrounding spaces, uppercases, and turns braces into parentheses.
    EXPECT_TRUE(only_dialogue({{0.0, 1.0, "  stay {here}  "}}, "word-pop").ends_with(R"(\b1}STAY (HERE))"));
    // Weights count code points, not UTF-8 bytes: ÜBER and ÇA are 4 and 2 characters, giving 66
    // and 34, whereas byte lengths 5 and 3 would give 62.
    EXPECT_TRUE(only_dialogue({{0.0, 1.0, "über ça"}}, "bold-center").ends_with(R"({\k66}ÜBER {\k34}ÇA)"));
}

// What the user or the recogniser wrote after our own tags: the event text with the style's block
// and every "{\k<n>}" taken out.
std::string user_part(const std::string& dialogue) {
    std::size_t at = 0;
    // Text follows the ninth comma of the ten-field event Format; only nine commas are skipped
    // because user text may itself contain commas.
    for (int comma = 0; comma < 9; ++comma) at = dialogue.find(',', at) + 1;
    std::string text = dialogue.substr(at);
    // Only a leading block that opens with {\an is removed, which is how each style's own block
    // begins.
    if (text.starts_with("{\\an")) text.erase(0, text.find('}') + 1);
    // Each {\k…} block is cut up to its first closing brace, leaving only what the writer emitted
    // for the caption's words.
    for (auto k = text.find("{\\k"); k != std::string::npos; k = text.find("{\\k")) {
        text.erase(k, text.find('}', k) + 1 - k);
    }
    return text;
}

TEST(AssCaptions, NoTextBecomesATagALineBreakOrAnEscapeInAnyStyle) {
    // Karaoke, word-pop and the overlay wrote text unescaped (fuzzing found "{brace}" in an
    // overlay), a doubled backslash still let libass read "\N" as a line break, and a NUL byte
    // ended the file early.
    const char* styles[] = {"bold-center", "capcut-box",  "tiktok-yellow", "neon-glow", "subtitle-bar",
                            "word-pop",    "outline-pop", "karaoke",       "minimal-bottom"};
    // The cases are a tag-like block, path backslashes that would read as \N, \n and \h, a literal
    // \N, an embedded NUL (length 8 keeps the bytes after it), a tab with DEL, and a fake \k
    // block.
    const std::string texts[] = {"{\\b1}loud}", "C:\\New\\nfolder\\h", "x \\N y", std::string("nul\0byte", 8),
                                 "tab\there\x7f", "{\\k0}x"};
    for (const char* style : styles) {
        for (const auto& text : texts) {
            const auto lines = dialogue_lines(build_ass_captions({{0.0, 2.0, text}}, style, "english", 1080, 1920,
                                                                 std::nullopt));
            ASSERT_EQ(lines.size(), 1u) << style << " " << text;
            const auto user = user_part(lines[0]);
            // Every style must leave no braces, no byte below 0x20 (so tab and NUL are replaced),
            // and each backslash followed by the three UTF-8 bytes of U+2060.
            EXPECT_EQ(user.find_first_of("{}"), std::string::npos) << style << ": " << lines[0];
            for (std::size_t i = 0; i < user.size(); ++i) {
                EXPECT_GE(static_cast<unsigned char>(user[i]), 0x20) << style << ": " << lines[0];
                if (user[i] == '\\') {
                    EXPECT_EQ(user.substr(i + 1, 3), "\u2060") << style << ": " << lines[0];
                }
            }
        }
    }
    EXPECT_EQ(user_part(only_dialogue({{0.0, 1.0, "x \\N y"}}, "karaoke")), "x \\\u2060N y");
    EXPECT_EQ(user_part(only_dialogue({{0.0, 1.0, "{big}"}}, "word-pop")), "(BIG)");
    constexpr char raw[] = "{\\an7}moved\\Nnext\0cut";
    // sizeof raw - 1 keeps the embedded NUL and drops only the terminator; the expected text shows
    // the NUL turned into a space.
    const auto overlay = build_overlay_ass(std::string(raw, sizeof raw - 1), 2);
    EXPECT_TRUE(overlay.ends_with(",,(\\\u2060an7)moved\\\u2060Nnext cut\n")) << overlay;
}

// Times are h:mm:ss.cc rounded to the nearest centisecond with carries (59.999 becomes
// 0:01:00.00). Hours are neither padded nor wrapped, and negative or NaN input becomes zero.
TEST(AssTime, FormatTable) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0:00:00.00"},     {65.25, "0:01:05.25"},  {3600.0, "1:00:00.00"},
        {36005.5, "10:00:05.50"}, {-3.0, "0:00:00.00"},  {59.999, "0:01:00.00"},
        {1.994, "0:00:01.99"},    {0.126, "0:00:00.13"}, {std::numeric_limits<double>::quiet_NaN(), "0:00:00.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_ass_time(c.seconds), c.text) << c.seconds;
}

// The overlay style is top-centre (alignment 8, vertical margin 140). The text is trimmed, its
// lines are joined with a space, and braces become parentheses.
TEST(AssOverlay, OneTopCentreEventOnAPortraitFrame) {
    const std::string expected =
        "[Script Info]\n"
        "ScriptType: v4.00+\n"
        "PlayResX: 1080\n"
        "PlayResY: 1920\n"
        "\n"
        "[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\n"
        "Style: Default,Arial,52,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,3,1,8,40,40,140,1\n"
        "\n"
        "[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:00.00,0:00:12.50,Default,,0,0,0,,Big (news) today\n";
    EXPECT_EQ(build_overlay_ass("  Big {news}\ntoday \n", 12.5), expected);
    // A 0.4 s duration still gives an event that ends at one second.
    EXPECT_TRUE(build_overlay_ass("x", 0.4).ends_with("Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,x\n"));
}

TEST(AssFiles, WritesAtomicallyAndReportsFailures) {
    testing::TempDir dir;
    const std::vector<CaptionLine> captions = {{0.0, 1.0, "hello world"}};
    const auto target = dir / "short_001_30s.ass";
    ASSERT_TRUE(write_ass_captions(target, captions, "karaoke", "english", 1080, 1920, std::nullopt).has_value());
    // Each successful write must equal what the matching build function returns for the same
    // inputs.
    EXPECT_EQ(testing::read_file(target), build_ass_captions(captions, "karaoke", "english", 1080, 1920, std::nullopt));
    // Rewriting replaces the whole file.
    ASSERT_TRUE(write_ass_captions(target, {}, "karaoke", "english", 1080, 1920, std::nullopt).has_value());
    EXPECT_EQ(testing::read_file(target), build_ass_captions({}, "karaoke", "english", 1080, 1920, std::nullopt));
    ASSERT_TRUE(write_overlay_ass(dir / "overlay.ass", "Top text", 3).has_value());
    EXPECT_EQ(testing::read_file(dir / "overlay.ass"), build_overlay_ass("Top text", 3));

    auto missing = write_ass_captions(dir / "no-folder" / "x.ass", captions, "karaoke", "english", 1080, 1920,
                                      std::nullopt);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, "WRITE_FAILED");
    // The system's own text for a missing folder ("No such file or directory" on Linux).
    const std::error_code no_folder = platform::write_new_file_synced(dir / "no-folder" / "probe", "");
    EXPECT_EQ(missing.error().message, "Write ASS captions: " + no_folder.message());

    // A folder already sitting at the target name makes the write fail, and the overlay's message
    // uses its own prefix.
    fs::create_directory(dir / "taken.ass");
    auto onto_folder = write_overlay_ass(dir / "taken.ass", "x", 1);
    ASSERT_FALSE(onto_folder.has_value());
    EXPECT_EQ(onto_folder.error().code, "WRITE_FAILED");
    EXPECT_TRUE(onto_folder.error().message.starts_with("Write custom overlay: ")) << onto_folder.error().message;

    // Only the three expected names remain, so neither the successful nor the failed writes, nor
    // the probe, left extra files behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"overlay.ass", "short_001_30s.ass", "taken.ass"}));
}

}  // namespace
}  // namespace vantora
