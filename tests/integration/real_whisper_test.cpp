// The real whisper.cpp command-line tool, built by setup, running the tiny generated model of
// tests/fakes/tiny_whisper_model.cpp: found where the application finds them, started by our
// runner with the arguments transcription passes, its JSON file, segment lines and failures read
// by our parser. The model says one made-up word per second of audio whatever it hears
// (tests/fakes/tiny_whisper_model.hpp), so every time here is known. The stand-in of tests/fakes
// is held to the real tool's output. Skipped only when whisper-cli has not been built.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "integration/real_whisper_support.hpp"
#include "json/json.hpp"
#include "platform/process.hpp"
#include "services/captions/caption_text.hpp"
#include "services/transcription/transcription_service.hpp"
#include "services/transcription/whisper_output.hpp"
#include "services/transcription/whisper_runner.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
namespace tw = testing::tiny_whisper;
using json::Json;

constexpr double kClipSeconds = 6.0;

platform::ProcessResult run(const fs::path& program, std::vector<std::string> args) {
    auto r = platform::run_process({.program = program, .args = std::move(args)});
    EXPECT_TRUE(r) << program << ": " << (r ? "" : r.error());
    return r ? *r : platform::ProcessResult{};
}

// The k-th word as our parser gives it back (the tool's leading space trimmed).
std::string word(int k) { return tw::word(k).substr(1); }

// Where the k-th of `n` words said at one per second ends once re-timed by the caption rules: at
// k seconds, or 0.03 s before the next word starts. It starts its natural length before k.
double retimed_end(int k, int n) { return k * tw::kWordSeconds - (k < n ? 0.03 : 0.0); }

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Same keys in the same order and the same value types, all the way down.
void expect_same_shape(const Json& a, const Json& b, const std::string& where) {
    ASSERT_EQ(a.type_name(), std::string(b.type_name())) << where;
    if (a.is_object()) {
        ASSERT_EQ(keys_of(a), keys_of(b)) << where;
        for (const auto& item : a.items()) expect_same_shape(item.value(), b[item.key()], where + "." + item.key());
    } else if (a.is_array()) {
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            expect_same_shape(a[i], b[i], where + "[" + std::to_string(i) + "]");
        }
    }
}

// Milliseconds as the tool writes them in `timestamps`: 61500 → "00:01:01,500".
std::string clock_text(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d,%03d", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    return text;
}

std::string line_starting(const std::string& text, const std::string& start) {
    const auto at = text.find(start);
    if (at == std::string::npos) return {};
    return text.substr(at, text.find('\n', at) - at);
}

// 6 s of testsrc2 with espeak-ng saying "hello world" at 1 s; made once per test program.
const fs::path& talk() {
    static testing::TempDir folder;
    static const fs::path path = [] {
        const fs::path phrase = folder / "phrase.wav";
        const fs::path out = folder / "talk.mp4";
        auto speak = run("/usr/bin/espeak-ng", {"-w", phrase.string(), "hello world"});
        EXPECT_TRUE(speak.success()) << speak.err;
        const std::string seconds = std::to_string(kClipSeconds);
        auto mux = run("/usr/bin/ffmpeg",
                       {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=160x120:rate=5:duration=" + seconds, "-i", phrase.string(), "-f", "lavfi", "-i",
                        "anullsrc=r=22050:cl=mono:d=" + seconds, "-filter_complex",
                        "[1:a]adelay=1000:all=1[p];[2:a][p]amix=inputs=2:duration=first:normalize=0[a]", "-map",
                        "0:v", "-map", "[a]", "-c:v", "mpeg4", "-c:a", "aac", out.string()});
        EXPECT_TRUE(mux.success()) << mux.err;
        return out;
    }();
    return path;
}

class RealWhisperTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::real_whisper_built()) GTEST_SKIP() << testing::real_whisper_missing();
        ASSERT_TRUE(testing::install_real_whisper(src_));
        env_.tools.source_dir = "/nonexistent/src";
        env_.tools.search_path = {"/usr/bin"};
        env_.whisper.source_dir = src_;
        fs::create_directories(temp_);
    }

    // Where transcription finds them.
    fs::path tool() const { return locate_whisper_tool(env_.whisper).value(); }
    fs::path model() const { return locate_whisper_model(env_.whisper, "english").value(); }

    testing::TempDir dir_;
    fs::path src_ = dir_ / "repo" / "src";
    fs::path temp_ = dir_ / "project" / "AI";
    TranscriptionEnv env_;
};

TEST_F(RealWhisperTest, TheToolAndModelAreFoundWhereTheAppLooks) {
    EXPECT_EQ(tool(), src_ / "binaries" / "whisper" / "whisper-cli");
    EXPECT_EQ(fs::canonical(tool()), fs::canonical(VANTORA_REAL_WHISPER_CLI));
    EXPECT_EQ(model(), src_ / "models" / "ggml-base.bin");
    // Small enough to make in every test run.
    EXPECT_LT(fs::file_size(model()), 3'000'000u);
}

TEST_F(RealWhisperTest, RunWhisperReadsWhatTheRealToolWrites) {
    const fs::path wav = temp_ / "heard.wav";
    ASSERT_TRUE(extract_audio(env_, talk(), 1.0, 4.5, wav));
    for (const auto& [code, suppress] : {std::pair<std::string, bool>{"en", false}, {"auto", true}}) {
        std::vector<double> fractions;
        std::atomic<std::uint32_t> per_mille{0};
        const WhisperProgress progress{.chunk_start = 1.0, .video_duration = 10.0, .per_mille = &per_mille,
                                       .on_fraction = [&](double f) { fractions.push_back(f); }};
        const fs::path prefix = temp_ / ("whisper_chunk_1_" + code);
        auto words = run_whisper(tool(), model(), wav, prefix, code, suppress, &progress);
        ASSERT_TRUE(words) << code << ": " << words.error().message;

        // A word per second of the 4.5 s heard; the tool stops at the first time stamp within
        // 0.1 s of the end or past it, so the fifth word ends at 5.0 s.
        ASSERT_EQ(words->size(), 5u) << code;
        for (int k = 1; k <= 5; ++k) {
            const auto& w = (*words)[k - 1];
            EXPECT_EQ(w.text, word(k)) << code;
            EXPECT_NEAR(w.endSec, retimed_end(k, 5), 1e-9) << code;
            EXPECT_NEAR(w.startSec, k * tw::kWordSeconds - natural_word_duration(w.text), 1e-9) << code;
        }

        // The file itself, as the real tool writes it.
        auto root = json::parse_strict(testing::read_file(prefix.string() + ".json"));
        ASSERT_TRUE(root) << root.error();
        EXPECT_EQ(keys_of(*root), (std::vector<std::string>{"systeminfo", "model", "params", "result", "transcription"}));
        EXPECT_EQ((*root)["params"]["language"], code);
        EXPECT_EQ((*root)["result"]["language"], "en");  // the model's answer to language detection
        const auto& segments = (*root)["transcription"];
        ASSERT_EQ(segments.size(), 6u) << code;
        for (const auto& s : segments) {
            EXPECT_EQ(keys_of(s), (std::vector<std::string>{"timestamps", "offsets", "text"}));
            EXPECT_EQ(s["timestamps"]["from"], clock_text(s["offsets"]["from"]));
            EXPECT_EQ(s["timestamps"]["to"], clock_text(s["offsets"]["to"]));
        }
        // First an empty segment: the window's opening time stamp, cut off the first word. It
        // ends where the tool's loudness check puts the first word's start (the speech begins
        // right at the cut here), so inside the word's second.
        EXPECT_EQ(segments[0]["text"], "");
        EXPECT_EQ(segments[0]["offsets"]["from"], 0);
        const std::int64_t first_start = segments[0]["offsets"]["to"];
        EXPECT_LT(first_start, 1000);
        EXPECT_EQ(segments[1]["offsets"]["from"], first_start);
        // Then one word per segment with its leading space, from one time stamp to the next.
        for (int k = 1; k <= 5; ++k) {
            EXPECT_EQ(segments[k]["text"], tw::word(k)) << code;
            EXPECT_EQ(segments[k]["offsets"]["to"], k * 1000) << code;
            if (k > 1) {
                EXPECT_EQ(segments[k]["offsets"]["from"], (k - 1) * 1000) << code;
            }
        }

        // Progress from the segment lines on standard output: the empty segment's end, then
        // every word's end, as a share of the video from the chunk's start.
        const std::vector<double> expected = {(first_start / 1000.0 + 1.0) / 10.0, 0.2, 0.3, 0.4, 0.5, 0.6};
        ASSERT_EQ(fractions.size(), expected.size()) << code;
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(fractions[i], expected[i], 1e-9) << code;
        EXPECT_EQ(per_mille.load(), static_cast<std::uint32_t>(fractions.back() * 1000.0));
    }
}

TEST_F(RealWhisperTest, AChunkIsHeardWithVideoTimesInsideTheChunk) {
    std::vector<double> fractions;
    const WhisperProgress progress{.video_duration = kClipSeconds,
                                   .on_fraction = [&](double f) { fractions.push_back(f); }};
    auto words = transcribe_chunk(env_, talk(), temp_, 1.5, 4.5, "en", "english", &progress);
    ASSERT_TRUE(words) << words.error().message;

    // The tool's fifth word (4.66–5.0 s into 4.5 s of audio) lies after the chunk and is left out.
    ASSERT_EQ(words->size(), 4u);
    for (int k = 1; k <= 4; ++k) {
        const auto& w = (*words)[k - 1];
        EXPECT_EQ(w.text, word(k));
        EXPECT_NEAR(w.endSec, 1.5 + retimed_end(k, 5), 1e-9);
        EXPECT_GE(w.startSec, 1.5);
        EXPECT_LE(w.endSec, 6.0);
    }
    EXPECT_FALSE(fs::exists(temp_ / "transcribe_chunk_2.wav"));
    const auto output = parse_whisper_json(testing::read_file(temp_ / "whisper_chunk_2_en.json"));
    ASSERT_TRUE(output) << output.error().message;
    ASSERT_EQ(output->transcription.size(), 6u);
    EXPECT_EQ(output->transcription.back().offsets->to, 5000);
    // No retry with "auto": the named language was heard.
    EXPECT_FALSE(fs::exists(temp_ / "whisper_chunk_2_auto.json"));
    ASSERT_FALSE(fractions.empty());
    EXPECT_GE(fractions.front(), 1.5 / kClipSeconds);  // the empty segment, inside the first word's second
    EXPECT_LT(fractions.front(), 2.5 / kClipSeconds);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);  // 1.5 + 5.0 s is past the video's end: clamped
}

TEST_F(RealWhisperTest, TheLanguageProbeRunsTheRealTool) {
    struct Case {
        std::string caption_language;
        std::string code;
        std::vector<std::string> runs;  // the sample outputs written, in order of the candidates
    };
    // The model says its words in any language: the first candidate is accepted, and an accepted
    // "auto" becomes "en" by the script of the (Latin) words.
    const std::vector<Case> cases = {{"english", "en", {"auto"}}, {"urdu", "ur", {"ur"}}};
    for (const auto& c : cases) {
        fs::remove_all(temp_);
        EXPECT_EQ(detect_spoken_language(env_, c.caption_language, talk(), temp_), c.code) << c.caption_language;
        std::vector<std::string> written;
        for (const char* code : {"ur", "hi", "auto", "en"}) {
            if (fs::exists(temp_ / ("whisper_sample_" + std::string(code) + ".json"))) written.emplace_back(code);
        }
        EXPECT_EQ(written, c.runs) << c.caption_language;
    }
    // The whole clip was heard: a word per second to its end.
    auto sample = words_from_whisper_output(testing::read_file(temp_ / "whisper_sample_ur.json"));
    ASSERT_TRUE(sample) << sample.error().message;
    auto length = query_video_duration("/usr/bin/ffprobe", temp_ / "transcribe_sample.wav");
    ASSERT_TRUE(length) << length.error().message;
    EXPECT_NEAR(*length, kClipSeconds, 0.1);
    ASSERT_EQ(sample->size(), static_cast<std::size_t>(tw::words_heard(std::lround(*length * 16000))));
    for (std::size_t i = 0; i < sample->size(); ++i) EXPECT_EQ((*sample)[i].text, word(static_cast<int>(i) + 1));
    EXPECT_TRUE(accept_probe_words(*sample));
}

TEST_F(RealWhisperTest, AnUnusableModelFailsWithTheToolsOwnWords) {
    const fs::path wav = temp_ / "heard.wav";
    ASSERT_TRUE(extract_audio(env_, talk(), 0.0, 2.0, wav));
    const std::string tiny = testing::read_file(testing::tiny_whisper_model());
    struct Case {
        std::string name;
        std::string content;
        int exit_code;
        std::string part;
    };
    const std::vector<Case> cases = {
        {"not a model", "not a ggml file", 3, "whisper_model_load: invalid model data (bad magic)"},
        {"an empty file", "", 3, "whisper_model_load: invalid model data (bad magic)"},
        {"cut off half way (a broken download)", tiny.substr(0, tiny.size() / 2), 3,
         "not all tensors loaded from model file"},
        // No tensor at all loads as an "empty model for testing"; the tool then dies on the first
        // word it looks up (std::out_of_range → abort).
        {"cut off after the header", tiny.substr(0, 100), -1, "terminate called after throwing"},
    };
    const fs::path broken = src_ / "models" / "ggml-base.bin";
    for (const auto& c : cases) {
        testing::write_file(broken, c.content);
        const fs::path prefix = temp_ / "whisper_broken";
        auto words = run_whisper(tool(), broken, wav, prefix, "en", false);
        ASSERT_FALSE(words) << c.name;
        EXPECT_EQ(words.error().code, "WHISPER_FAILED") << c.name;
        const std::string& message = words.error().message;
        EXPECT_TRUE(message.starts_with("Speech-to-text failed (exit " + std::to_string(c.exit_code) + "): "))
            << c.name << ": " << message;
        EXPECT_NE(message.find(c.part), std::string::npos) << c.name << ": " << message;
        if (c.exit_code == 3) {
            EXPECT_TRUE(message.ends_with("error: failed to initialize whisper context")) << c.name << ": " << message;
        }
        EXPECT_FALSE(fs::exists(prefix.string() + ".json")) << c.name;
    }

    // Through a chunk: the named language fails, "auto" is tried once more and fails alike.
    testing::write_file(broken, "not a ggml file");
    auto chunk = transcribe_chunk(env_, talk(), temp_, 0.0, 2.0, "hi", "english");
    ASSERT_FALSE(chunk);
    EXPECT_TRUE(chunk.error().message.starts_with("Speech-to-text failed (exit 3): ")) << chunk.error().message;
    EXPECT_FALSE(fs::exists(temp_ / "transcribe_chunk_0.wav"));
}

TEST_F(RealWhisperTest, TheStandInWritesWhatTheRealToolWrites) {
    // The stand-in, told to hear the tiny model's first four words, against the real tool with
    // the tiny model, on 4 s of tone (one voiced stretch for the stand-in) in several WAV forms.
    const fs::path fake_model = dir_ / "fake" / "ggml-base.bin";
    testing::write_file(fake_model, std::string("lmgg") + std::string(60, '\0'));
    std::string phrase;
    for (int k = 1; k <= 4; ++k) phrase += (k > 1 ? " " : "") + word(k);
    testing::write_file(fake_model.string() + ".heard.json", Json{{"heard", {{"en", {phrase}}}}}.dump());
    const unsigned threads = whisper_thread_count(std::thread::hardware_concurrency());

    struct Form {
        std::string name;
        std::string seconds;
        std::vector<std::string> output;  // FFmpeg output options
        std::size_t segments;
    };
    const std::vector<Form> forms = {
        {"16 kHz mono 16-bit, as transcription cuts audio", "4", {"-ar", "16000", "-ac", "1", "-acodec", "pcm_s16le"}, 5},
        {"44.1 kHz stereo 16-bit", "4", {"-ar", "44100", "-ac", "2", "-acodec", "pcm_s16le"}, 5},
        {"48 kHz mono 32-bit float", "4", {"-ar", "48000", "-ac", "1", "-acodec", "pcm_f32le"}, 5},
        {"50 ms: too short to hear", "0.05", {"-ar", "16000", "-ac", "1", "-acodec", "pcm_s16le"}, 0},
    };
    for (const auto& form : forms) {
        const fs::path wav = temp_ / "tone.wav";
        std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=" + form.seconds};
        args.insert(args.end(), form.output.begin(), form.output.end());
        args.push_back(wav.string());
        ASSERT_TRUE(run("/usr/bin/ffmpeg", args).success()) << form.name;

        const fs::path real_prefix = temp_ / "real";
        const fs::path fake_prefix = temp_ / "fake";
        const auto real = run(tool(), whisper_arguments(model(), wav, real_prefix, "en", false, threads));
        const auto fake = run(VANTORA_FAKE_WHISPER_CLI, whisper_arguments(fake_model, wav, fake_prefix, "en", false, threads));
        ASSERT_EQ(real.exit_code, 0) << form.name << "\n" << real.err;
        ASSERT_EQ(fake.exit_code, 0) << form.name << "\n" << fake.err;

        EXPECT_EQ(fake.out, real.out) << form.name << ": the segment lines";
        // Sample count after resampling included (48 kHz: 64001, as miniaudio counts).
        const std::string processing = "main: processing '" + wav.string() + "' (";
        EXPECT_EQ(line_starting(fake.err, processing), line_starting(real.err, processing)) << form.name;
        EXPECT_FALSE(line_starting(real.err, processing).empty()) << real.err;
        EXPECT_NE(real.err.find("output_json: saving output to '" + real_prefix.string() + ".json'"), std::string::npos);
        EXPECT_NE(fake.err.find("output_json: saving output to '" + fake_prefix.string() + ".json'"), std::string::npos);

        auto real_json = json::parse_strict(testing::read_file(real_prefix.string() + ".json"));
        auto fake_json = json::parse_strict(testing::read_file(fake_prefix.string() + ".json"));
        ASSERT_TRUE(real_json && fake_json) << form.name;
        expect_same_shape(*real_json, *fake_json, form.name);
        EXPECT_EQ((*real_json)["transcription"].size(), form.segments) << form.name;
        EXPECT_EQ((*fake_json)["transcription"], (*real_json)["transcription"]) << form.name;
        EXPECT_EQ((*fake_json)["result"], (*real_json)["result"]) << form.name;
        EXPECT_EQ((*fake_json)["params"]["language"], (*real_json)["params"]["language"]) << form.name;
    }

    // Not audio at all: both say so, write nothing and still exit 0.
    const fs::path text = temp_ / "text.wav";
    testing::write_file(text, "plain text");
    for (const auto& [program, m] : {std::pair{fs::path(VANTORA_FAKE_WHISPER_CLI), fake_model}, {tool(), model()}}) {
        const auto r = run(program, whisper_arguments(m, text, temp_ / "none", "en", false, threads));
        EXPECT_EQ(r.exit_code, 0) << program;
        EXPECT_NE(r.err.find("read_audio_data: failed to read audio data\nerror: failed to read audio file '" +
                             text.string() + "'"),
                  std::string::npos)
            << program << "\n" << r.err;
        EXPECT_FALSE(fs::exists(temp_ / "none.json")) << program;
    }
}

}  // namespace
}  // namespace vantora
