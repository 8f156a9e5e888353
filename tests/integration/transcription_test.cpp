// Speech transcription end to end: real FFmpeg and FFprobe on a clip made at test time
// (espeak-ng speech muxed with testsrc2), the whisper.cpp tool replaced by the stand-in in
// tests/fakes (no speech model can be had here), translation and the model download served from
// loopback. The real whisper-cli, when setup has built it, is checked for the arguments we pass;
// real_whisper_test.cpp runs it with a tiny generated model and holds the stand-in to its output.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "platform/process.hpp"
#include "services/transcription/transcription_service.hpp"
#include "services/captions/translation_client.hpp"
#include "services/transcription/whisper_output.hpp"
#include "services/transcription/whisper_runner.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The chunks the tests ask for are 0–5 s, 5–10 s and 10–12 s. The last one is only 2 s long,
// because it is cut at this length.
constexpr double kClipSeconds = 12.0;
// Where the two spoken phrases begin in the clip.
constexpr double kFirstPhrase = 1.0;
constexpr double kSecondPhrase = 7.0;

platform::ProcessResult run(const fs::path& program, std::vector<std::string> args) {
    auto r = platform::run_process({.program = program, .args = std::move(args)});
    // A failure to launch is recorded, and an empty result is returned, so later checks fail
    // instead of crashing.
    EXPECT_TRUE(r) << program << ": " << (r ? "" : r.error());
    return r ? *r : platform::ProcessResult{};
}

ToolSearchRoots system_tools() {
    ToolSearchRoots roots;
    // The source folder does not exist, so FFmpeg and FFprobe can only come from /usr/bin.
    roots.source_dir = "/nonexistent/src";
    roots.search_path = {"/usr/bin"};
    return roots;
}

// The clip every test hears: 12 s of testsrc2 with "hello world" spoken at 1 s and again at 7 s.
class SpeechClip {
public:
    static const fs::path& path() {
        // The function-local static is built once, on first use, and keeps its temporary folder
        // until the program exits. All tests therefore share one clip.
        static SpeechClip clip;
        return clip.path_;
    }

private:
    SpeechClip() {
        const fs::path phrase = dir_ / "phrase.wav";
        auto speak = run("/usr/bin/espeak-ng", {"-w", phrase.string(), "hello world"});
        EXPECT_TRUE(speak.success()) << speak.err;
        path_ = dir_ / "speech.mp4";
        // Seconds become whole milliseconds for adelay, for example 7.0 becomes "7000".
        const auto delay = [](double s) { return std::to_string(static_cast<int>(s * 1000)); };
        // asplit copies the phrase, and adelay places the copies at 1 s and 7 s (all=1 delays
        // every channel). amix with duration=first takes its length from the 12 s silent track,
        // and normalize=0 keeps each input at full level.
        auto mux = run("/usr/bin/ffmpeg",
                       {"-hide_banner", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=160x120:rate=10:duration=" + std::to_string(kClipSeconds), "-i", phrase.string(),
                        "-f", "lavfi", "-i", "anullsrc=r=22050:cl=mono:d=" + std::to_string(kClipSeconds),
                        "-filter_complex",
                        "[1:a]asplit=2[p1][p2];[p1]adelay=" + delay(kFirstPhrase) + ":all=1[a1];[p2]adelay=" +
                            delay(kSecondPhrase) +
                            ":all=1[a2];[2:a][a1][a2]amix=inputs=3:duration=first:normalize=0[a]",
                        "-map", "0:v", "-map", "[a]", "-c:v", "mpeg4", "-c:a", "aac", path_.string()});
        EXPECT_TRUE(mux.success()) << mux.err;
    }
    testing::TempDir dir_;
    fs::path path_;
};

// A loopback stand-in for the translation endpoint that knows a few English words in Urdu.
class LoopbackTranslator {
public:
    LoopbackTranslator() {
        // Each line of the q parameter is looked up whole; a line with no entry comes back
        // unchanged. Every line but the last keeps its newline. The reply is an array of
        // [translated, original, null, null, 10] segments, followed by null and "en".
        server_.Get("/translate_a/single", [](const httplib::Request& req, httplib::Response& res) {
            const std::map<std::string, std::string> urdu = {{"hello", "ہیلو"}, {"world", "دنیا"}};
            std::istringstream lines(req.get_param_value("q"));
            json::Json segments = json::Json::array();
            std::vector<std::string> all;
            for (std::string line; std::getline(lines, line);) all.push_back(line);
            for (std::size_t i = 0; i < all.size(); ++i) {
                auto it = urdu.find(all[i]);
                std::string out = it == urdu.end() ? all[i] : it->second;
                if (i + 1 < all.size()) out += "\n";
                segments.push_back(json::Json::array({out, all[i], nullptr, nullptr, 10}));
            }
            res.set_content(json::Json::array({segments, nullptr, "en"}).dump(), "application/json");
        });
        // The port is bound before the thread starts, so port_ is known as soon as the constructor
        // returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackTranslator() {
        // stop() has to come first: listen_after_bind blocks until it is called, so join would
        // otherwise never return.
        server_.stop();
        thread_.join();
    }
    TranslationRequests requests() const {
        TranslationClient client;
        client.base_url = "http://127.0.0.1:" + std::to_string(port_);
        // translation_requests is given a client aimed at this loopback server.
        return translation_requests(client);
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A development tree with the stand-in tool and a "model" whose side file says what is heard.
class TranscriptionTest : public ::testing::Test {
protected:
    TranscriptionTest() {
        fs::create_directories(src_ / "binaries" / "whisper");
        fs::create_symlink(VANTORA_FAKE_WHISPER_CLI, src_ / "binaries" / "whisper" / "whisper-cli");
        testing::write_file(model(), std::string("lmgg") + std::string(60, '\0'));
        env_.tools = system_tools();
        env_.whisper.source_dir = src_;
        env_.translation = translator_.requests();
    }

    fs::path model() const { return src_ / "models" / "ggml-base.bin"; }
    fs::path calls_log() const { return dir_ / "calls.jsonl"; }

    // What the stand-in hears per -l value, plus its other switches.
    void hear(json::Json script) {
        script["calls"] = calls_log().string();
        testing::write_file(model().string() + ".heard.json", script.dump());
    }

    // Argument lists of every tool run so far.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        std::ifstream in(calls_log());
        // Each log line is one run, read back as its argument list in order.
        for (std::string line; std::getline(in, line);) out.push_back(json::Json::parse(line).get<std::vector<std::string>>());
        return out;
    }

    static std::vector<std::string> texts(const std::vector<CaptionLine>& lines) {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(l.text);
        return out;
    }

    // dir_ is declared first because every other path is built under it.
    testing::TempDir dir_;
    fs::path src_ = dir_ / "repo" / "src";
    fs::path temp_ = dir_ / "project" / "AI";
    LoopbackTranslator translator_;
    TranscriptionEnv env_;
};

TEST_F(TranscriptionTest, ChunksAreHeardWithVideoRelativeTimes) {
    hear({{"heard", {{"en", {"hello world"}}}}});
    std::atomic<std::uint32_t> per_mille{0};
    std::vector<double> fractions;
    // on_fraction records each reported fraction, so the fractions of each chunk can be kept
    // apart.
    WhisperProgress progress{.chunk_start = -1, .video_duration = kClipSeconds, .per_mille = &per_mille,
                             .on_fraction = [&](double f) { fractions.push_back(f); }};

    std::vector<std::vector<CaptionLine>> chunks;
    std::vector<std::vector<double>> chunk_fractions;
    for (double start : {0.0, 5.0, 10.0}) {
        fractions.clear();
        // For start 10 this gives min(5, 2) = 2 s.
        const double length = std::min(5.0, kClipSeconds - start);
        auto words = transcribe_chunk(env_, SpeechClip::path(), temp_, start, length, "en", "english", &progress);
        ASSERT_TRUE(words) << words.error().message;
        chunks.push_back(*words);
        chunk_fractions.push_back(fractions);
    }

    // Each phrase lands where it is spoken in the video, not where it sits in its chunk.
    ASSERT_EQ(texts(chunks[0]), (std::vector<std::string>{"hello", "world"}));
    ASSERT_EQ(texts(chunks[1]), (std::vector<std::string>{"hello", "world"}));
    // The last chunk, 10–12 s, holds no speech: the second phrase is spoken at 7 s.
    EXPECT_TRUE(chunks[2].empty());
    EXPECT_NEAR(chunks[0][0].startSec, kFirstPhrase, 0.35);
    EXPECT_NEAR(chunks[1][0].startSec, kSecondPhrase, 0.35);
    for (const auto& w : chunks[0]) EXPECT_LT(w.endSec, 5.0);
    for (const auto& w : chunks[1]) {
        EXPECT_GT(w.startSec, 5.0);
        EXPECT_LT(w.endSec, 10.0);
    }
    for (std::size_t i = 1; i < chunks[1].size(); ++i) EXPECT_GE(chunks[1][i].startSec, chunks[1][i - 1].endSec);

    // Progress follows the segment lines: the video fraction up to the end of the last word heard.
    // The first line is the empty segment the tool writes where a window's speech starts.
    ASSERT_EQ(chunk_fractions[1].size(), 3u);
    // The first fraction is close to 7 / 12 ≈ 0.583, the start of the second phrase, within 0.35 s
    // worth of the clip.
    EXPECT_NEAR(chunk_fractions[1].front(), kSecondPhrase / kClipSeconds, 0.35 / kClipSeconds);
    EXPECT_LT(chunk_fractions[1].back(), 10.0 / kClipSeconds);
    EXPECT_LE(chunk_fractions[1].front(), chunk_fractions[1].back());
    EXPECT_TRUE(chunk_fractions[2].empty());
    // per_mille keeps the last fraction times 1000, truncated: for example 0.75 gives 750.
    EXPECT_EQ(per_mille.load(), static_cast<std::uint32_t>(chunk_fractions[1].back() * 1000.0));

    // Chunk WAVs are gone, the tool's JSON files stay.
    EXPECT_FALSE(fs::exists(temp_ / "transcribe_chunk_0.wav"));
    EXPECT_FALSE(fs::exists(temp_ / "transcribe_chunk_5.wav"));
    for (const char* name : {"whisper_chunk_0_en.json", "whisper_chunk_5_en.json", "whisper_chunk_10_en.json"}) {
        EXPECT_TRUE(fs::exists(temp_ / name)) << name;
    }

    // The exact arguments, the thread rule of this machine, no "-sns" for a named language; the
    // silent last chunk is heard once more with "auto".
    const auto all = calls();
    // There are four runs: one per chunk with "en", then a rerun of the silent 10 s chunk with
    // "auto". Index 1 is the 5 s chunk.
    ASSERT_EQ(all.size(), 4u);
    // The thread count is computed with the same helper the code under test uses.
    const unsigned threads = whisper_thread_count(std::thread::hardware_concurrency());
    EXPECT_EQ(all[1], whisper_arguments(model(), temp_ / "transcribe_chunk_5.wav", temp_ / "whisper_chunk_5_en", "en",
                                        false, threads));
    EXPECT_EQ(all[3], whisper_arguments(model(), temp_ / "transcribe_chunk_10.wav", temp_ / "whisper_chunk_10_auto",
                                        "auto", true, threads));
}

TEST_F(TranscriptionTest, ANamedLanguageThatHearsNothingIsRetriedWithAuto) {
    // English speech, Urdu captions, the probe said "ur": whisper hears nothing as Urdu.
    hear({{"heard", {{"auto", {"hello world"}}}}, {"detected", "en"}});
    // Only the "auto" entry of the script hears anything, so the first run with "ur" comes back
    // empty.
    auto words = transcribe_chunk(env_, SpeechClip::path(), temp_, 0.0, 5.0, "ur", "urdu");
    ASSERT_TRUE(words) << words.error().message;
    // Heard with "auto", then put into Urdu by the caption language step.
    EXPECT_EQ(texts(*words), (std::vector<std::string>{"ہیلو", "دنیا"}));
    EXPECT_NEAR(words->front().startSec, kFirstPhrase, 0.35);

    const auto all = calls();
    // There are two runs, "ur" and then "auto", over the same chunk WAV. Both JSON outputs are
    // kept, and the WAV is removed afterwards.
    ASSERT_EQ(all.size(), 2u);
    const unsigned threads = whisper_thread_count(std::thread::hardware_concurrency());
    const fs::path wav = temp_ / "transcribe_chunk_0.wav";
    EXPECT_EQ(all[0], whisper_arguments(model(), wav, temp_ / "whisper_chunk_0_ur", "ur", false, threads));
    EXPECT_EQ(all[1], whisper_arguments(model(), wav, temp_ / "whisper_chunk_0_auto", "auto", true, threads));
    EXPECT_TRUE(fs::exists(temp_ / "whisper_chunk_0_ur.json"));
    EXPECT_TRUE(fs::exists(temp_ / "whisper_chunk_0_auto.json"));
    EXPECT_FALSE(fs::exists(wav));
}

TEST_F(TranscriptionTest, RetryOutcomes) {
    struct Case {
        std::string name;
        json::Json script;
        std::string code;
        std::size_t runs;
        std::optional<std::string> error_part;  // none: success
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"failed run retried", {{"heard", {{"auto", {"hello world"}}}}, {"fail", {{"en", 10}}}}, "en", 2, {},
         {"hello", "world"}},
        {"both runs fail: the second error", {{"fail", {{"en", 10}, {"auto", 11}}}}, "en", 2,
         "Speech-to-text failed (exit 11): ", {}},
        {"auto is not retried", {{"heard", json::Json::object()}}, "auto", 1, {}, {}},
        {"words at once: no retry", {{"heard", {{"hi", {"hello world"}}}}}, "hi", 1, {}, {"hello", "world"}},
        {"retry hears nothing either", {{"heard", json::Json::object()}}, "hi", 2, {}, {}},
    };
    for (const auto& c : cases) {
        // Clearing the log makes each case count only its own runs.
        fs::remove(calls_log());
        hear(c.script);
        auto words = transcribe_chunk(env_, SpeechClip::path(), temp_, 0.0, 5.0, c.code, "english");
        EXPECT_EQ(calls().size(), c.runs) << c.name;
        if (c.error_part) {
            ASSERT_FALSE(words) << c.name;
            EXPECT_EQ(words.error().code, "WHISPER_FAILED") << c.name;
            EXPECT_TRUE(words.error().message.starts_with(*c.error_part)) << c.name << ": " << words.error().message;
            EXPECT_NE(words.error().message.find("failed to process audio"), std::string::npos) << words.error().message;
        } else {
            ASSERT_TRUE(words) << c.name << ": " << words.error().message;
            EXPECT_EQ(texts(*words), c.words) << c.name;
        }
        // The chunk WAV is removed whatever the outcome.
        EXPECT_FALSE(fs::exists(temp_ / "transcribe_chunk_0.wav")) << c.name;
    }
}

// The steps are ordered so that each one removes the next thing the run needs: a missing video,
// then no tools, then a corrupt model, then no model, then no tool.
TEST_F(TranscriptionTest, MissingToolModelOrAudio) {
    hear({{"heard", {{"en", {"hello world"}}}}});
    {
        auto words = transcribe_chunk(env_, dir_ / "missing.mp4", temp_, 0.0, 5.0, "en", "english");
        ASSERT_FALSE(words);
        EXPECT_EQ(words.error().code, "FFMPEG_FAILED");
        EXPECT_EQ(words.error().message, "Could not extract audio for captions.");
        EXPECT_FALSE(fs::exists(temp_ / "transcribe_chunk_0.wav"));
    }
    {
        // The copy leaves env_ intact for the later blocks.
        auto env = env_;
        env.tools.search_path.clear();
        auto words = transcribe_chunk(env, SpeechClip::path(), temp_, 0.0, 5.0, "en", "english");
        ASSERT_FALSE(words);
        EXPECT_EQ(words.error().code, "FFMPEG_NOT_FOUND");
    }
    {
        // Asking for "auto" means the exit-3 failure is not followed by a retry.
        testing::write_file(model(), "not a ggml file");
        auto words = transcribe_chunk(env_, SpeechClip::path(), temp_, 0.0, 5.0, "auto", "english");
        ASSERT_FALSE(words);
        EXPECT_TRUE(words.error().message.starts_with("Speech-to-text failed (exit 3): ")) << words.error().message;
        EXPECT_NE(words.error().message.find("failed to initialize whisper context"), std::string::npos);
    }
    // The removed model stays gone for the next two blocks.
    fs::remove(model());
    {
        auto words = transcribe_chunk(env_, SpeechClip::path(), temp_, 0.0, 5.0, "en", "english");
        ASSERT_FALSE(words);
        EXPECT_EQ(words.error().code, "WHISPER_MODEL_NOT_FOUND");
    }
    // The model is already gone at this point, so the outcome checked here is the missing tool.
    fs::remove(src_ / "binaries" / "whisper" / "whisper-cli");
    {
        auto words = transcribe_chunk(env_, SpeechClip::path(), temp_, 0.0, 5.0, "en", "english");
        ASSERT_FALSE(words);
        EXPECT_EQ(words.error().code, "WHISPER_NOT_FOUND");
    }
}

TEST_F(TranscriptionTest, AStaleOutputIsNeverTakenForANewRun) {
    // A stale JSON file sits at the output prefix before the run.
    const fs::path prefix = temp_ / "whisper_chunk_0_en";
    testing::write_file(prefix.string() + ".json",
                        R"({"transcription":[{"offsets":{"from":0,"to":500},"text":"stale"}]})");
    // A file that is not audio: the tool reports it cannot read it, and still exits 0 without writing.
    const fs::path wav = temp_ / "cd.wav";
    testing::write_file(wav, "RIFF....WAVEnot really");
    hear({{"heard", {{"en", {"hello"}}}}});
    auto words = run_whisper(src_ / "binaries" / "whisper" / "whisper-cli", model(), wav, prefix, "en", false);
    ASSERT_FALSE(words);
    EXPECT_EQ(words.error().code, "READ_FAILED");
    // "No such file or directory" shows that the stale file was removed and not read back as the
    // result.
    EXPECT_EQ(words.error().message, "Read whisper output: No such file or directory");

    // An unknown language code is the same kind of silent failure of the real tool.
    auto unknown = run_whisper(src_ / "binaries" / "whisper" / "whisper-cli", model(), wav, prefix, "xx", false);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().code, "READ_FAILED");
}

TEST_F(TranscriptionTest, RunWhisperErrors) {
    hear({{"heard", {{"en", {"hello"}}}}});
    const fs::path wav = temp_ / "a.wav";
    fs::create_directories(temp_);
    ASSERT_TRUE(extract_audio(env_, SpeechClip::path(), 0, 2, wav));
    {
        // A tool path that does not exist fails at launch, with the launch error in the message.
        auto r = run_whisper(dir_ / "no-such-tool", model(), wav, temp_ / "out", "en", false);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "WHISPER_FAILED");
        EXPECT_TRUE(r.error().message.starts_with("Failed to run Whisper: ")) << r.error().message;
    }
    {
        // A file name holding a raw 0xFF byte is refused with a fixed message.
        auto r = run_whisper(src_ / "binaries" / "whisper" / "whisper-cli", model(), temp_ / "bad\xFF.wav", temp_ / "out",
                             "en", false);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "Invalid whisper path");
    }
}

TEST_F(TranscriptionTest, ExtractAudioAndDuration) {
    const fs::path wav = temp_ / "part.wav";
    fs::create_directories(temp_);
    // The probe checks 16-bit PCM at 16 kHz, mono, lasting exactly the 2.25 s asked for, cut from
    // 6.5 s.
    ASSERT_TRUE(extract_audio(env_, SpeechClip::path(), 6.5, 2.25, wav));
    auto probe = run("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels:format=duration",
                                          "-of", "default=noprint_wrappers=1", wav.string()});
    EXPECT_NE(probe.out.find("codec_name=pcm_s16le"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("sample_rate=16000"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("channels=1"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("duration=2.25"), std::string::npos) << probe.out;

    auto duration = query_video_duration("/usr/bin/ffprobe", SpeechClip::path());
    ASSERT_TRUE(duration) << duration.error().message;
    EXPECT_NEAR(*duration, kClipSeconds, 0.2);

    testing::write_file(dir_ / "not-a-video.mp4", "plain text");
    // A text file gets a fixed FFPROBE_FAILED message. A missing ffprobe gets the launch error
    // instead.
    auto bad = query_video_duration("/usr/bin/ffprobe", dir_ / "not-a-video.mp4");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, "FFPROBE_FAILED");
    EXPECT_EQ(bad.error().message, "ffprobe could not read video duration.");
    auto missing = query_video_duration(dir_ / "no-ffprobe", SpeechClip::path());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with("Failed to run ffprobe: ")) << missing.error().message;
}

TEST_F(TranscriptionTest, SpokenLanguageProbe) {
    struct Case {
        std::string name;
        json::Json heard;
        std::string caption_language;
        std::string code;
        std::vector<std::string> runs;  // -l values, in order
    };
    const std::vector<Case> cases = {
        {"urdu captions, english speech: auto wins and the script says en",
         {{"auto", {"hello world"}}}, "urdu", "en", {"ur", "hi", "auto"}},
        {"urdu captions, urdu heard at once", {{"ur", {"یہ ایک جملہ ہے"}}}, "urdu", "ur", {"ur"}},
        {"hindi heard as hindi", {{"hi", {"यह एक वाक्य है"}}}, "roman-hindi", "hi", {"hi"}},
        {"auto hears devanagari", {{"auto", {"यह एक वाक्य है"}}}, "english", "hi", {"auto"}},
        {"nothing heard anywhere: the first candidate", json::Json::object(), "urdu", "ur", {"ur", "hi", "auto", "en"}},
    };
    for (const auto& c : cases) {
        fs::remove(calls_log());
        hear({{"heard", c.heard}});
        EXPECT_EQ(detect_spoken_language(env_, c.caption_language, SpeechClip::path(), temp_), c.code) << c.name;
        std::vector<std::string> runs;
        for (const auto& args : calls()) {
            // The value after -l is the language of that run.
            auto l = std::find(args.begin(), args.end(), "-l");
            ASSERT_NE(l, args.end());
            runs.push_back(*(l + 1));
            // The fixed argument positions show that every run hears the same sample WAV and
            // writes to a per-language output prefix.
            EXPECT_EQ(args[3], (temp_ / "transcribe_sample.wav").string());
            EXPECT_EQ(args[6], (temp_ / ("whisper_sample_" + *(l + 1))).string());
        }
        EXPECT_EQ(runs, c.runs) << c.name;
    }
    // A 12 s video is heard whole.
    auto probe = run("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                          "default=noprint_wrappers=1:nokey=1", (temp_ / "transcribe_sample.wav").string()});
    EXPECT_NEAR(std::stod(probe.out), kClipSeconds, 0.2);
}

TEST_F(TranscriptionTest, SpokenLanguageProbeNeverFails) {
    hear({{"heard", {{"en", {"hello"}}}}});
    EXPECT_EQ(detect_spoken_language(env_, "hindi", dir_ / "missing.mp4", temp_), "hi");
    auto env = env_;
    env.tools.search_path.clear();
    EXPECT_EQ(detect_spoken_language(env, "english", SpeechClip::path(), temp_), "auto");
    fs::remove(model());
    EXPECT_EQ(detect_spoken_language(env_, "urdu", SpeechClip::path(), temp_), "ur");
    EXPECT_TRUE(calls().empty());
}

TEST(TranscriptCache, WrittenAndReadBackPerVideo) {
    testing::TempDir dir;
    const fs::path ai = dir / "Project" / "AI";
    ImportedVideo first;
    first.id = "0b7e6a8c-7d4e-4f7a-9a55-3c2f5c1b9d10";
    // The two videos differ only in id and hash, so any cache hit between them would have to come
    // from the key.
    first.fileHash = std::string(64, 'a');
    first.fileSizeBytes = 1000;
    ImportedVideo second = first;
    second.id = "5f0c7b7e-1c1e-4c8e-8f3e-1f6a2d9b0c11";
    second.fileHash = std::string(64, 'b');

    // The Urdu word checks that non-Latin text is read back unchanged.
    const std::vector<CaptionLine> lines = {{1.0, 1.39, "hello"}, {1.42, 1.81, "world"}, {7.25, 7.5, "ہاں"}};
    const std::string key = transcript_cache_key(first, "english");
    // A missing file loads as success holding nothing, and reads as a miss.
    EXPECT_FALSE(load_transcript_cache(ai, key).value().has_value());
    EXPECT_FALSE(read_transcript_cache(ai, key));

    ASSERT_TRUE(write_transcript_cache(ai, key, lines));
    EXPECT_EQ(read_transcript_cache(ai, key), lines);
    const std::string text = testing::read_file(transcript_cache_path(ai, key));
    // The file is pretty-printed with two-space indentation, and whole numbers keep their ".0".
    EXPECT_TRUE(text.starts_with("[\n  {\n    \"startSec\": 1.0,\n    \"endSec\": 1.39,\n    \"text\": \"hello\"\n  },"))
        << text;
    EXPECT_TRUE(fs::path(transcript_cache_path(ai, key)).filename().string().starts_with("transcript_v4_english_"));

    // The other video of the same project, same caption language: no hit.
    EXPECT_FALSE(read_transcript_cache(ai, transcript_cache_key(second, "english")));
    EXPECT_FALSE(read_transcript_cache(ai, transcript_cache_key(first, "urdu")));

    // Replaced whole: no temporary file left beside it.
    ASSERT_TRUE(write_transcript_cache(ai, key, {}));
    EXPECT_EQ(read_transcript_cache(ai, key), std::vector<CaptionLine>{});
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(ai)) ++files;
    EXPECT_EQ(files, 1u);
}

TEST(TranscriptCache, UnreadableFilesAreMisses) {
    testing::TempDir dir;
    struct Case {
        std::string name;
        std::string content;
        std::string code;
        std::string message_part;
    };
    // Each case writes broken content at the cache path. Loading must report PARSE_FAILED with the
    // parser's words, and reading must treat the file as a miss.
    const std::vector<Case> cases = {
        {"cut off", "[\n  {\n    \"startSec\": 1.0,", "PARSE_FAILED", "syntax error"},
        {"not a list", "{\"startSec\": 1.0}", "PARSE_FAILED", "expected an array"},
        {"missing text", "[{\"startSec\": 1.0, \"endSec\": 2.0}]", "PARSE_FAILED", "missing field `text`"},
        {"text as number", "[{\"startSec\": 1.0, \"endSec\": 2.0, \"text\": 5}]", "PARSE_FAILED", "invalid type for `text`"},
    };
    for (const auto& c : cases) {
        testing::write_file(transcript_cache_path(dir.path(), "english_x"), c.content);
        auto loaded = load_transcript_cache(dir.path(), "english_x");
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().code, c.code) << c.name;
        EXPECT_NE(loaded.error().message.find(c.message_part), std::string::npos) << c.name << ": " << loaded.error().message;
        EXPECT_FALSE(read_transcript_cache(dir.path(), "english_x")) << c.name;
    }

    fs::remove(transcript_cache_path(dir.path(), "english_y"));
    // A directory sitting where the file should be makes loading report READ_FAILED and writing
    // fail, and the directory is left in place.
    fs::create_directories(transcript_cache_path(dir.path(), "english_y"));
    auto folder = load_transcript_cache(dir.path(), "english_y");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, "READ_FAILED");
    EXPECT_TRUE(folder.error().message.starts_with("Read cache: ")) << folder.error().message;
    EXPECT_FALSE(write_transcript_cache(dir.path(), "english_y", {{0, 1, "hello"}}));
    EXPECT_TRUE(fs::is_directory(transcript_cache_path(dir.path(), "english_y")));

    // Keys that are empty, contain ".." or a slash, or start with a dot are refused by both write
    // and load.
    for (const char* key : {"", "../escape", "a/b", ".hidden"}) {
        EXPECT_FALSE(write_transcript_cache(dir.path(), key, {{0, 1, "hello"}})) << key;
        EXPECT_FALSE(load_transcript_cache(dir.path(), key)) << key;
    }
}

// ---- the real whisper-cli, as far as it runs without a model ----------------------------------

class RealWhisperCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The test is skipped when the real tool has not been built. The input is 1 s of a 440 Hz
        // tone as 16 kHz mono 16-bit PCM.
        if (!fs::exists(VANTORA_REAL_WHISPER_CLI)) GTEST_SKIP() << "run scripts/setup-whisper.sh to build " << VANTORA_REAL_WHISPER_CLI;
        wav_ = dir_ / "tone.wav";
        ASSERT_TRUE(run("/usr/bin/ffmpeg", {"-hide_banner", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                                            "-ar", "16000", "-ac", "1", "-acodec", "pcm_s16le", wav_.string()})
                        .success());
    }
    testing::TempDir dir_;
    fs::path wav_;
};

TEST_F(RealWhisperCli, AcceptsEveryArgumentWePassAndFailsOnTheMissingModel) {
    for (bool automatic : {false, true}) {
        // Both the named-language and the "auto" argument lists are run through both tools against
        // a model path that does not exist.
        const auto args = whisper_arguments(dir_ / "missing-model.bin", wav_, dir_ / "out", automatic ? "auto" : "ur",
                                            automatic, whisper_thread_count(std::thread::hardware_concurrency()));
        for (const fs::path& tool : {fs::path(VANTORA_REAL_WHISPER_CLI), fs::path(VANTORA_FAKE_WHISPER_CLI)}) {
            const auto r = run(tool, args);
            // Both tools must fail the same way at model loading: exit 3, the same messages, no
            // argument complaints, and no output file.
            EXPECT_EQ(r.exit_code, 3) << tool << "\n" << r.err;
            EXPECT_NE(r.err.find("failed to open '" + (dir_ / "missing-model.bin").string() + "'"), std::string::npos)
                << tool << "\n" << r.err;
            EXPECT_NE(r.err.find("error: failed to initialize whisper context"), std::string::npos) << tool;
            EXPECT_EQ(r.err.find("unknown argument"), std::string::npos) << tool;
            EXPECT_EQ(r.err.find("requires value"), std::string::npos) << tool;
            EXPECT_FALSE(fs::exists(dir_ / "out.json"));
        }
    }
    auto words = run_whisper(VANTORA_REAL_WHISPER_CLI, dir_ / "missing-model.bin", wav_, dir_ / "out", "en", false);
    ASSERT_FALSE(words);
    // run_whisper puts the exit code in the message prefix and ends the message with the tool's
    // error line.
    EXPECT_TRUE(words.error().message.starts_with("Speech-to-text failed (exit 3): ")) << words.error().message;
    EXPECT_TRUE(words.error().message.ends_with("error: failed to initialize whisper context")) << words.error().message;
}

TEST_F(RealWhisperCli, TheStandInKnowsTheSameOptionsAndRefusesTheSameWay) {
    const auto help = run(VANTORA_REAL_WHISPER_CLI, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // Every option in the left column of the real usage text.
    std::vector<std::string> options;
    std::istringstream lines(help.err);
    for (std::string line; std::getline(lines, line);) {
        // Only lines that start with two spaces and a dash list options. Cutting at '[' drops the
        // default-value column.
        if (line.find("  -") != 0) continue;
        std::istringstream words(line.substr(0, line.find('[')));
        for (std::string w; words >> w;) {
            // The letter check looks after one or two dashes: "--model" checks 'm', and "-m,"
            // checks 'm' before the comma is dropped. A lone "-" is excluded by the size test.
            if (w.size() > 1 && w[0] == '-' && std::isalpha(static_cast<unsigned char>(w[w[1] == '-' ? 2 : 1]))) {
                if (w.back() == ',') w.pop_back();
                options.push_back(w);
            }
        }
    }
    ASSERT_GT(options.size(), 80u);
    // All of them in one run, each followed by "1": the value of an option that takes one, an
    // input name after a flag (unused: --help ends the run). An unknown one would be named.
    std::vector<std::string> all;
    for (const auto& option : options) {
        // Skipping these leaves the trailing --help as the only thing that ends the run.
        if (option == "-h" || option == "--help" || option == "--version") continue;
        all.insert(all.end(), {option, "1"});
    }
    all.emplace_back("--help");
    const auto r = run(VANTORA_FAKE_WHISPER_CLI, all);
    EXPECT_EQ(r.err.find("unknown argument"), std::string::npos) << r.err.substr(0, 200);
    EXPECT_NE(r.err.find("usage: "), std::string::npos);
    EXPECT_EQ(r.exit_code, 0);
    for (const fs::path& tool : {fs::path(VANTORA_REAL_WHISPER_CLI), fs::path(VANTORA_FAKE_WHISPER_CLI)}) {
        // Both tools report an unknown option yet exit 0, and exit 2 when the input file is
        // missing.
        const auto bogus = run(tool, {"-m", "x.bin", "--bogus", "-f", wav_.string()});
        EXPECT_EQ(bogus.exit_code, 0) << tool;
        EXPECT_NE(bogus.err.find("error: unknown argument: --bogus"), std::string::npos) << tool;
        const auto no_input = run(tool, {"-m", "x.bin", "-f", (dir_ / "none.wav").string()});
        EXPECT_EQ(no_input.exit_code, 2) << tool;
        EXPECT_NE(no_input.err.find("error: input file not found"), std::string::npos) << tool;
    }
}

}  // namespace
}  // namespace vantora
