/*
 * Tests parsing and post-processing of whisper-cli output. parse_whisper_json validates the JSON
 * into a record, and whisper_segment_words turns either its "transcription" or its "segments"
 * shape into timed words. words_from_whisper_output runs the whole chain, dropping hallucinations,
 * one-letter words and consecutive repeats, then retiming each word. The remaining tests cover
 * clipping words to the audio heard, time stamp parsing, reading progress from stdout segment
 * lines, progress percentages and messages, and the exact whisper-cli arguments and thread count.
 * The fixtures are a recorded run with a generated tiny model, plus hand-written JSON.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/tiny_whisper_model.hpp"
#include "services/captions/caption_text.hpp"
#include "services/transcription/whisper_output.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

// Times go through millisecond and decimal arithmetic, so they are compared with a tolerance
// rather than exactly.
constexpr double kEps = 1e-9;

// What the real whisper-cli wrote and printed for "-oj -ml 1 -sow -l auto -sns" with the tiny
// generated model on 3.5 s of audio: an empty first segment (the window's opening time stamp cut
// off the first word), one word per segment with its leading space, and the last word ending at
// 4.0 s, after the audio.
std::string real_output() {
    // The fixture folder comes from a macro supplied to the build; both files come from the same
    // recorded run.
    return testing::read_file(std::string(VANTORA_FIXTURES_DIR) + "/whisper-cli/tiny-model-auto-3.5s.json");
}
std::string real_segment_lines() {
    return testing::read_file(std::string(VANTORA_FIXTURES_DIR) + "/whisper-cli/tiny-model-auto-3.5s.stdout.txt");
}

// The same form, written by hand: a model's marker, a one-letter word, close time stamps.
const char* kHandWrittenOutput = R"({
	"systeminfo": "AVX = 1 | AVX2 = 1 | AVX512 = 0 | FMA = 1 | NEON = 0 | ARM_FMA = 0 | F16C = 1 | OPENMP = 0 |",
	"model": {
		"type": "base",
		"multilingual": true,
		"vocab": 51865,
		"audio": {
			"ctx": 1500,
			"state": 512,
			"head": 8,
			"layer": 6
		},
		"text": {
			"ctx": 448,
			"state": 512,
			"head": 8,
			"layer": 6
		},
		"mels": 80,
		"ftype": 1
	},
	"params": {
		"model": "src/models/ggml-base.bin",
		"language": "en",
		"translate": false
	},
	"result": {
		"language": "en"
	},
	"transcription": [
		{
			"timestamps": {
				"from": "00:00:00,000",
				"to": "00:00:00,320"
			},
			"offsets": {
				"from": 0,
				"to": 320
			},
			"text": " And"
		},
		{
			"timestamps": {
				"from": "00:00:00,320",
				"to": "00:00:00,370"
			},
			"offsets": {
				"from": 320,
				"to": 370
			},
			"text": " so"
		},
		{
			"timestamps": {
				"from": "00:00:00,370",
				"to": "00:00:00,690"
			},
			"offsets": {
				"from": 370,
				"to": 690
			},
			"text": " my"
		},
		{
			"timestamps": {
				"from": "00:00:00,690",
				"to": "00:00:01,000"
			},
			"offsets": {
				"from": 690,
				"to": 1000
			},
			"text": " [BLANK_AUDIO]"
		},
		{
			"timestamps": {
				"from": "00:01:01,000",
				"to": "00:01:01,500"
			},
			"offsets": {
				"from": 61000,
				"to": 61500
			},
			"text": " fellow"
		}
	]
}
)";

// Word holds the expected values in the same order as CaptionLine's start, end and text.
struct Word {
    double start;
    double end;
    std::string text;
};

void expect_words(const std::vector<CaptionLine>& actual, const std::vector<Word>& expected, const std::string& name) {
    // The size check is an ASSERT so that the loop never indexes past a shorter result.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].startSec, expected[i].start, kEps) << name << " word " << i;
        EXPECT_NEAR(actual[i].endSec, expected[i].end, kEps) << name << " word " << i;
        EXPECT_EQ(actual[i].text, expected[i].text) << name << " word " << i;
    }
}

TEST(WhisperOutput, SegmentWordsFromBothShapes) {
    struct Case {
        std::string name;
        std::string json;
        std::vector<Word> words;
    };
    // Time stamps are preferred over offsets, and a word shorter than 0.08 s is extended: "so"
    // runs 0.32–0.37, so it ends at 0.40. The next word, "my", still starts at 0.37, so the
    // extension does not shift later words. A transcription holding only hallucinations falls back
    // to segments, and a null start counts as 0.
    const std::vector<Case> cases = {
        {"real whisper-cli output: the empty segment dropped, words trimmed, times from the time stamps",
         real_output(),
         {{0.0, 1.0, "dage"}, {1.0, 2.0, "fapo"}, {2.0, 3.0, "gaza"}, {3.0, 4.0, "kaki"}}},
        {"time stamps win, [BLANK_AUDIO] and the one-letter word dropped, a short word lengthened",
         kHandWrittenOutput,
         {{0.0, 0.32, "And"}, {0.32, 0.40, "so"}, {0.37, 0.69, "my"}, {61.0, 61.5, "fellow"}}},
        {"unparsable time stamps fall back to offsets, end raised to start + 0.08",
         R"({"transcription":[{"timestamps":{"from":"x","to":"y"},"offsets":{"from":1500,"to":1520},"text":"hello"}]})",
         {{1.5, 1.58, "hello"}}},
        {"one unparsable time stamp is enough to use offsets",
         R"({"transcription":[{"timestamps":{"from":"00:00:02,000","to":"??"},"offsets":{"from":1000,"to":1400},"text":"hello"}]})",
         {{1.0, 1.4, "hello"}}},
        {"unparsable time stamps and no offsets: 0 to 1",
         R"({"transcription":[{"timestamps":{"from":"","to":"later"},"text":"hello"}]})",
         {{0.0, 1.0, "hello"}}},
        {"offsets alone",
         R"({"transcription":[{"offsets":{"from":2500,"to":3000},"text":" world "}]})",
         {{2.5, 3.0, "world"}}},
        {"neither time stamps nor offsets: dropped",
         R"({"transcription":[{"text":"lost"},{"offsets":{"from":0,"to":100},"text":"kept"}]})",
         {{0.0, 0.1, "kept"}}},
        {"both shapes: transcription is used",
         R"({"transcription":[{"offsets":{"from":0,"to":500},"text":"first"}],"segments":[{"text":"second","start":9,"end":10}]})",
         {{0.0, 0.5, "first"}}},
        {"empty transcription: segments are used",
         R"({"transcription":[],"segments":[{"text":"second","start":9,"end":10}]})",
         {{9.0, 10.0, "second"}}},
        {"transcription of hallucinations only: segments are used",
         R"({"transcription":[{"offsets":{"from":0,"to":500},"text":"[Music]"},{"offsets":{"from":0,"to":500},"text":"♪ la la ♪"}],"segments":[{"text":"real","start":1.25,"end":2}]})",
         {{1.25, 2.0, "real"}}},
        {"segments without times: start 0, end start + 1; end before start raised",
         R"({"segments":[{"text":"alpha"},{"text":"beta","start":2.0},{"text":"gamma","start":5.0,"end":4.0},{"text":"delta","start":null,"end":0.5}]})",
         {{0.0, 1.0, "alpha"}, {2.0, 3.0, "beta"}, {5.0, 5.08, "gamma"}, {0.0, 0.5, "delta"}}},
        {"no known key", R"({"result":{"language":"en"}})", {}},
        {"null keys count as absent", R"({"transcription":null,"segments":null})", {}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_whisper_json(c.json);
        // Every case here must parse; only the extracted words differ.
        ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().message;
        expect_words(whisper_segment_words(*parsed), c.words, c.name);
    }
}

TEST(WhisperOutput, BrokenFilesAreParseFailures) {
    struct Case {
        std::string name;
        std::string json;
        std::string message_part;
    };
    // Each message must contain the expected part and must not pass through the JSON library's raw
    // exception text. Errors name the full field path, such as transcription[0].offsets.to.
    const std::vector<Case> cases = {
        {"empty file", "", "syntax error"},
        {"cut off mid-way", real_output().substr(0, 700), "syntax error"},
        {"cut off after the last word", real_output().substr(0, real_output().rfind(']')), "syntax error"},
        {"not JSON", "whisper_init_from_file: failed to open", "syntax error"},
        {"array root", "[]", "expected an object"},
        {"segment without text", R"({"transcription":[{"offsets":{"from":0,"to":10}}]})", "missing field `transcription[0].text`"},
        {"offsets as text", R"({"transcription":[{"offsets":{"from":"0","to":10},"text":"a"}]})",
         "invalid type for `transcription[0].offsets.from`"},
        {"offsets without to", R"({"transcription":[{"offsets":{"from":0},"text":"hello"}]})", "missing field `transcription[0].offsets.to`"},
        {"start as text", R"({"segments":[{"text":"x","start":"1"}]})", "invalid type for `segments[0].start`"},
        {"transcription not a list", R"({"transcription":{"text":"x"}})", "invalid type for `transcription`"},
        {"duplicated key", R"({"transcription":[],"transcription":[]})", "duplicate field `transcription`"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_whisper_json(c.json);
        ASSERT_FALSE(parsed) << c.name;
        EXPECT_EQ(parsed.error().code, "PARSE_FAILED") << c.name;
        EXPECT_NE(parsed.error().message.find(c.message_part), std::string::npos) << c.name << ": " << parsed.error().message;
        EXPECT_EQ(parsed.error().message.find("[json.exception"), std::string::npos) << c.name;
    }
}

TEST(WhisperOutput, AWordCutInsideACharacterIsKeptWithAReplacement) {
    // "-ml 1" can end a segment inside a multi-byte character; the file is still read.
    auto words = words_from_whisper_output("{\"transcription\":[{\"offsets\":{\"from\":0,\"to\":400},\"text\":\"caf\xC3\"}]}");
    ASSERT_TRUE(words) << words.error().message;
    ASSERT_EQ(words->size(), 1u);
    // The broken byte becomes U+FFFD, encoded as EF BF BD.
    EXPECT_EQ((*words)[0].text, "caf\xEF\xBF\xBD");
}

TEST(WhisperOutput, ConsecutiveRepeatsAreDropped) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    // Only the first of a run is kept, after trimming and ASCII case folding. "[Music]" is removed
    // first, which makes "Hello" and "hello" adjacent. A comma makes "Hello," and "hello" differ.
    // In the "a" case, the one-letter word is dropped, and "OK" and "Ok" then repeat "ok".
    const std::vector<Case> cases = {
        {{"Hello", "hello", "HELLO", "there"}, {"Hello", "there"}},
        {{"hi", "there", "hi"}, {"hi", "there", "hi"}},
        {{" Hello ", "hello"}, {"Hello"}},
        {{"Hello", "[Music]", "hello", "you"}, {"Hello", "you"}},
        {{"Hello,", "hello"}, {"Hello,", "hello"}},
        {{"Ça", "ça"}, {"Ça", "ça"}},  // only ASCII letters are folded
        {{"a", "ok", "OK", "Ok"}, {"ok"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<CaptionLine> words;
        for (std::size_t i = 0; i < c.in.size(); ++i) words.push_back({i * 1.0, i * 1.0 + 0.5, c.in[i]});
        std::vector<std::string> kept;
        for (const auto& w : drop_consecutive_repeats(words)) kept.push_back(w.text);
        EXPECT_EQ(kept, c.out) << ::testing::PrintToString(c.in);
    }
}

TEST(WhisperOutput, TheRealToolsWordsEndToEnd) {
    // The recorded segments span 0–1, 1–2, 2–3 and 3–4 s. Each word keeps its end and starts 0.34
    // s earlier, 1.0 − 0.34 = 0.66, and its end is cut to 0.03 s before the next start, 1.0 − 0.03
    // = 0.97. The last word has no follower, so it keeps 4.0.
    auto words = words_from_whisper_output(real_output());
    ASSERT_TRUE(words) << words.error().message;
    // Each word takes its natural duration (four letters: 0.34 s) up to its end, and stops 0.03 s
    // before the next one.
    expect_words(*words, {{0.66, 0.97, "dage"}, {1.66, 1.97, "fapo"}, {2.66, 2.97, "gaza"}, {3.66, 4.0, "kaki"}},
                 "real");
    for (int k = 1; k <= 4; ++k) {
        // The tiny model's words carry a leading space, which the parsed text has lost to
        // trimming.
        EXPECT_EQ(" " + (*words)[k - 1].text, testing::tiny_whisper::word(k));
    }
    // Its segment lines: the empty one first, then one per word; progress reads every end.
    std::vector<double> ends;
    std::istringstream lines(real_segment_lines());
    for (std::string line; std::getline(lines, line);) {
        if (auto seconds = progress_line_seconds(line)) ends.push_back(*seconds);
    }
    // The empty opening segment still reports its end of 0.0, so there are five ends for four
    // words.
    EXPECT_EQ(ends, (std::vector<double>{0.0, 1.0, 2.0, 3.0, 4.0}));
}

TEST(WhisperOutput, WordsOfARunAreKeptInsideTheAudioHeard) {
    struct Case {
        std::string name;
        double length;
        std::vector<Word> in;
        std::vector<Word> out;
    };
    // A word starting at or after the length is dropped, an end past the length is cut to it, and
    // a length of 0 drops every word.
    const std::vector<Case> cases = {
        {"last word after the end: dropped", 3.5,
         {{2.66, 3.0, "gaza"}, {3.66, 4.0, "kaki"}}, {{2.66, 3.0, "gaza"}}},
        {"end past the audio: cut", 4.5, {{4.2, 4.6, "over"}}, {{4.2, 4.5, "over"}}},
        {"starting exactly at the end: dropped", 4.5, {{4.5, 4.9, "late"}}, {}},
        {"inside: unchanged", 4.5, {{0.0, 0.4, "one"}, {4.1, 4.5, "two"}}, {{0.0, 0.4, "one"}, {4.1, 4.5, "two"}}},
        {"nothing heard", 0.0, {{0.0, 0.3, "any"}}, {}},
    };
    for (const auto& c : cases) {
        std::vector<CaptionLine> in;
        for (const auto& w : c.in) in.push_back({w.start, w.end, w.text});
        expect_words(words_within(in, c.length), c.out, c.name);
    }
}

TEST(WhisperOutput, WordsAreFilteredDeduplicatedAndRetimed) {
    auto words = words_from_whisper_output(
        R"({"transcription":[{"offsets":{"from":0,"to":3000},"text":" hello"},{"offsets":{"from":3000,"to":3100},"text":" Hello"},{"offsets":{"from":3500,"to":3600},"text":" [BLANK_AUDIO]"}]})");
    // "hello" and "Hello" are one repeat, and [BLANK_AUDIO] is removed. Five letters give 0.39 s,
    // one letter more than the 0.34 s of four letters, so the start is 3.0 − 0.39 = 2.61.
    ASSERT_TRUE(words) << words.error().message;
    // The lone "hello" at 0–3 s keeps its end and takes its natural duration of 0.39 s.
    expect_words(*words, {{2.61, 3.0, "hello"}}, "retimed");
}

TEST(WhisperTimestamp, ParsesClockAndPlainSeconds) {
    struct Case {
        std::string text;
        std::optional<double> seconds;
    };
    // Commas and dots both mark fractions, and surrounding spaces are trimmed. A three-part clock
    // or a plain number is accepted; for example, 01:02:03,250 is 3600 + 120 + 3.25 = 3723.25.
    // Two-part clocks, extra parts, signs, suffixes, inf and nan are all rejected.
    const std::vector<Case> cases = {
        {"00:00:01,500", 1.5},     {"00:00:01.500", 1.5},  {"01:02:03,250", 3723.25}, {" 00:00:02,000 ", 2.0},
        {"2.5", 2.5},              {"12", 12.0},           {"00:00:00,000", 0.0},     {"00:01", std::nullopt},
        {"", std::nullopt},        {"abc", std::nullopt},  {"00:00:xx", std::nullopt}, {"00:00:01,5,0", std::nullopt},
        {"1:2:3:4", std::nullopt}, {"inf", std::nullopt},  {"nan", std::nullopt},     {"00:00:", std::nullopt},
        {"1.5s", std::nullopt},    {"+1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_whisper_timestamp(c.text);
        ASSERT_EQ(got.has_value(), c.seconds.has_value()) << "'" << c.text << "'";
        if (got) {
            EXPECT_NEAR(*got, *c.seconds, kEps) << "'" << c.text << "'";
        }
    }
}

TEST(WhisperProgress, EndTimesOfSegmentLines) {
    struct Case {
        std::string line;
        std::optional<double> seconds;
    };
    // Only the time after "--> " is read, and the space after the arrow is required. A line cut
    // off mid-time still yields the number that is there, while bytes that are not valid text give
    // nothing.
    const std::vector<Case> cases = {
        {"[00:00:00.000 --> 00:00:00.320]   And", 0.32},
        {"[00:00:30.000 --> 00:00:30.000]  ", 30.0},  // the empty segment opening a window
        {"[00:01:02.500 --> 00:01:03.040]  hello", 63.04},
        {"[00:00:01,000 --> 00:00:02,500]  comma form", 2.5},
        {"[01:00:00.000 --> 01:00:00.010]  ", 3600.01},
        {"[00:00:00.000 --> 00:00:0", 0.0},  // cut off: what is there still reads as a time
        {"[00:00:00.000 --> 00:00:04.1", 4.1},
        {"", std::nullopt},
        {"whisper_print_timings:    total time =   345.00 ms", std::nullopt},
        {"main: processing 'a.wav' (16000 samples, 1.0 sec), 3 threads, 1 processors ...", std::nullopt},
        {"[00:00:00.000 -->00:00:01.000]  no space after the arrow", std::nullopt},
        {"[00:00:00.000 --> garbage]", std::nullopt},
        {"--> ", std::nullopt},
        {"[00:00:00.000 --> \xFF\xFE]", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = progress_line_seconds(c.line);
        ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.line;
        if (got) {
            EXPECT_NEAR(*got, *c.seconds, kEps) << c.line;
        }
    }
}

TEST(WhisperProgress, FractionMessageAndPercent) {
    // The second argument is added to the first and the sum divided by the third: (30 + 1) ÷ 100 =
    // 0.31. The result is clamped to 0–1, and a total of 0 gives 0.
    EXPECT_NEAR(transcription_fraction(1.0, 30.0, 100.0), 0.31, kEps);
    EXPECT_NEAR(transcription_fraction(80.0, 30.0, 100.0), 1.0, kEps);
    EXPECT_NEAR(transcription_fraction(-5.0, 0.0, 100.0), 0.0, kEps);
    EXPECT_NEAR(transcription_fraction(5.0, 0.0, 0.0), 0.0, kEps);

    EXPECT_EQ(listening_message(0.424), "Listening to speech… 42% (shorts appear as they finish)");
    EXPECT_EQ(listening_message(0.0), "Listening to speech… 0% (shorts appear as they finish)");
    EXPECT_EQ(listening_message(1.0), "Listening to speech… 100% (shorts appear as they finish)");
    // The percent is 4 plus 94 times the average of the done-chunk ratio and the current fraction:
    // 1 of 4 chunks with fraction 0.5 gives (0.125 + 0.25) × 94 + 4 = 39.25. All chunks done gives
    // 98, and no chunks gives 4.
    EXPECT_NEAR(listening_percent(0.5, 1, 4), (0.25 * 0.5 + 0.5 * 0.5) * 94 + 4, kEps);
    EXPECT_NEAR(listening_percent(1.0, 4, 4), 98.0, kEps);
    EXPECT_NEAR(listening_percent(0.0, 0, 0), 4.0, kEps);
}

TEST(WhisperArguments, ExactListAndThreadRule) {
    // The argument order is fixed, with one-word segments, split on word boundaries, and a beam
    // size of 1.
    EXPECT_EQ(whisper_arguments("/m/ggml-base.bin", "/t/transcribe_chunk_90.wav", "/t/whisper_chunk_90_en", "en", false, 3),
              (std::vector<std::string>{"-m", "/m/ggml-base.bin", "-f", "/t/transcribe_chunk_90.wav", "-oj", "-of",
                                        "/t/whisper_chunk_90_en", "-l", "en", "-ml", "1", "-sow", "-t", "3", "-bs", "1"}));
    // Passing true for the fifth parameter appends -sns at the end.
    EXPECT_EQ(whisper_arguments("m.bin", "s.wav", "out/whisper_sample_auto", "auto", true, 8),
              (std::vector<std::string>{"-m", "m.bin", "-f", "s.wav", "-oj", "-of", "out/whisper_sample_auto", "-l",
                                        "auto", "-ml", "1", "-sow", "-t", "8", "-bs", "1", "-sns"}));

    // An unknown count of 0 gives 3 threads, and 1 to 3 logical cores give 2. From 4 upward it is
    // one less than the core count, capped at 8, so 4 gives 3 and 9 or more gives 8.
    const std::vector<std::pair<unsigned, unsigned>> threads = {{0, 3}, {1, 2}, {2, 2}, {3, 2},
                                                                {4, 3}, {9, 8}, {16, 8}, {128, 8}};
    for (const auto& [logical, expected] : threads) EXPECT_EQ(whisper_thread_count(logical), expected) << logical;
}

}  // namespace
}  // namespace vantora
