// Shorts generation end to end through the loopback bridge: `shorts_generate` answers at once,
// the events arrive over Server-Sent Events, real FFmpeg and FFprobe cut and render clips made at
// test time (testsrc2 with espeak-ng speech), and the whisper.cpp tool is the stand-in in
// tests/fakes (no speech model can be had here), which "hears" the phrases the test scripts.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/http_bridge.hpp"
#include "integration/processing_support.hpp"
#include "integration/projects_bridge_client.hpp"
#include "integration/real_whisper_support.hpp"
#include "json/reader.hpp"
#include "lib/application.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "platform/process.hpp"
#include "services/captions/caption_text.hpp"
#include "services/projects/project_store.hpp"
#include "services/shorts/shorts_catalog.hpp"
#include "services/shorts/shorts_generation_service.hpp"
#include "services/transcription/transcription_service.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json::Json;
using testing::BridgeClient;
using testing::BridgeReply;
using testing::EnvOverride;
using testing::TempDir;
using testing::processing::Event;
using testing::processing::keys_of;
using testing::processing::MediaFacts;
using testing::processing::ProjectRef;
using testing::processing::run_tool;

MediaFacts probe(const fs::path& file) { return testing::processing::probe_facts(file); }

constexpr const char* kToken = "shorts-generation-test-token-0123456789";

// What the stand-in hears, stretch after stretch (cycling). No one-letter words: the
// hallucination filter would drop them and make counts harder to read.
const std::vector<std::string> kPhrases = {"hello world", "this is our test", "shorts appear here",
                                           "one more phrase"};

enum class Clip {
    Speech95,  // 95 s, a phrase every 10 s from 3 s on
    Speech20,  // 20 s, phrases at 3 s and 13 s
    Silent20,  // 20 s, a silent audio track
};

// testsrc2 at 160x120, 5 fps (renders stay cheap), AAC audio; made once per test program.
const fs::path& clip(Clip which) {
    static TempDir folder;
    static std::mutex mutex;
    static std::map<Clip, fs::path> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(which); it != made.end()) return it->second;

    const int seconds = which == Clip::Speech95 ? 95 : 20;
    const int phrases = which == Clip::Speech95 ? 10 : which == Clip::Speech20 ? 2 : 0;
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=160x120:rate=5:duration=" + std::to_string(seconds), "-f", "lavfi",
                                     "-i", "anullsrc=r=22050:cl=mono:d=" + std::to_string(seconds)};
    std::string graph;
    std::string mix = "[1:a]";
    for (int i = 0; i < phrases; ++i) {
        const fs::path wav = folder / ("phrase_" + std::to_string(which == Clip::Speech95) + "_" + std::to_string(i) + ".wav");
        run_tool("espeak-ng", {"-w", wav.string(), kPhrases[i % kPhrases.size()]});
        args.insert(args.end(), {"-i", wav.string()});
        const std::string delay = std::to_string((3 + 10 * i) * 1000);
        graph += "[" + std::to_string(i + 2) + ":a]adelay=" + delay + ":all=1[p" + std::to_string(i) + "];";
        mix += "[p" + std::to_string(i) + "]";
    }
    graph += mix + "amix=inputs=" + std::to_string(phrases + 1) + ":duration=first:normalize=0[a]";
    const std::string name = which == Clip::Speech95 ? "speech95.mp4" : which == Clip::Speech20 ? "speech20.mp4" : "silent20.mp4";
    const fs::path out = folder / name;
    args.insert(args.end(), {"-filter_complex", graph, "-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-preset",
                             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-t", std::to_string(seconds),
                             out.string()});
    run_tool("ffmpeg", args);
    return made.emplace(which, out).first->second;
}

// Every event of GET /events, in arrival order, read by a client of its own.
class EventStream {
public:
    EventStream(int port, std::string token) {
        reader_ = std::thread([this, port, token] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(3600, 0);
            client.Get("/events", {{"X-Vantora-Token", token}}, [this](const char* data, std::size_t n) {
                feed(std::string_view(data, n));
                return true;
            });
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 30s, [&] { return connected_ || ended_; });
    }
    // The bridge must have stopped (it ends the stream) before this runs.
    ~EventStream() { reader_.join(); }

    bool connected() {
        std::lock_guard lock(mutex_);
        return connected_;
    }

    std::vector<Event> of_job(const std::string& job_id) {
        std::lock_guard lock(mutex_);
        std::vector<Event> out;
        for (const auto& e : events_) {
            if (e.payload.is_object() && e.payload.value("jobId", std::string()) == job_id) out.push_back(e);
        }
        return out;
    }

    // The job's complete or error event. The bound only keeps a broken job from hanging the run.
    std::optional<Event> wait_end(const std::string& job_id) {
        std::unique_lock lock(mutex_);
        std::optional<Event> end;
        changed_.wait_for(lock, 900s, [&] {
            for (const auto& e : events_) {
                if ((e.name == "shorts-generation-complete" || e.name == "shorts-generation-error") &&
                    e.payload.value("jobId", std::string()) == job_id) {
                    end = e;
                    return true;
                }
            }
            return ended_;
        });
        return end;
    }

private:
    void feed(std::string_view data) {
        std::lock_guard lock(mutex_);
        buffer_ += data;
        for (auto at = buffer_.find("\n\n"); at != std::string::npos; at = buffer_.find("\n\n")) {
            const std::string block = buffer_.substr(0, at);
            buffer_.erase(0, at + 2);
            if (block.starts_with(": connected")) connected_ = true;
            if (block.starts_with(":")) continue;
            Event event;
            std::string data_text;
            std::size_t start = 0;
            while (start <= block.size()) {
                auto end = block.find('\n', start);
                if (end == std::string::npos) end = block.size();
                const std::string line = block.substr(start, end - start);
                if (line.starts_with("event: ")) event.name = line.substr(7);
                if (line.starts_with("data: ")) data_text = line.substr(6);
                start = end + 1;
            }
            auto parsed = json::parse_strict(data_text);
            event.payload = parsed ? *parsed : Json(data_text);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string buffer_;
    std::vector<Event> events_;
    bool connected_ = false;
    bool ended_ = false;
    std::thread reader_;
};

// The "color" background renders several times faster than the default blur; the blur is
// rendered by the first test.
Json config_json(std::uint32_t clip_seconds, std::uint32_t max_clips, bool auto_captions,
                 const std::string& background = "color") {
    return Json{{"aspectRatio", "9:16"},          {"backgroundMode", background}, {"backgroundColor", "#0f0f14"},
                {"backgroundImagePath", nullptr}, {"clipDurationSec", clip_seconds},
                {"captionStyle", "bold-center"},  {"maxClips", max_clips},  {"autoCaptions", auto_captions},
                {"videoFit", "fill"},             {"captionLanguage", "english"},
                {"captionPosX", nullptr},         {"captionPosY", nullptr}};
}

// A project workspace under a fresh HOME and a development folder whose binaries/whisper holds
// the stand-in tool next to a "model" with the script of what it hears.
class ShortsGenerationTest : public ::testing::Test {
protected:
    ShortsGenerationTest() {
        fs::create_directories(src_ / "binaries" / "whisper");
        fs::create_symlink(VANTORA_FAKE_WHISPER_CLI, src_ / "binaries" / "whisper" / "whisper-cli");
        testing::write_file(src_ / "models" / "ggml-base.bin", std::string("lmgg") + std::string(60, '\0'));
        hear({{"heard", {{"auto", kPhrases}, {"en", kPhrases}}}, {"detected", "en"}});
    }

    void SetUp() override {
        auto port = bridge_.start(0);
        ASSERT_TRUE(port.has_value()) << port.error().message;
        client_ = std::make_unique<BridgeClient>(*port, kToken);
        events_ = std::make_unique<EventStream>(*port, kToken);
        ASSERT_TRUE(events_->connected());
    }
    void TearDown() override {
        // No job may outlive the application it reports to.
        EXPECT_TRUE(app_.context().state.jobs.wait_idle(900s));
        bridge_.stop();
        events_.reset();
    }

    void hear(Json script) {
        script["calls"] = calls_log().string();
        testing::write_file(src_ / "models" / "ggml-base.bin.heard.json", script.dump());
    }
    fs::path calls_log() const { return home_ / "whisper_calls.jsonl"; }
    // Runs of the speech tool so far.
    std::size_t tool_runs() const {
        std::ifstream in(calls_log());
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) n += !line.empty();
        return n;
    }

    BridgeReply call(const std::string& command, std::optional<Json> input = std::nullopt) {
        return client_->call(command, std::move(input));
    }

    ProjectRef create_project(const std::string& name) {
        return testing::processing::create_project_through(*client_, name);
    }

    // Copies the clip into Original and appends its record, as an import does.
    ImportedVideo add_video(const ProjectRef& project, const fs::path& source) {
        return testing::processing::add_imported_video(app_.context().state.file_locks, project.folder, source);
    }

    // Starts a job through the bridge (the answer must be null) and returns its id.
    std::string start(const std::string& project_id, const std::string& video_id, const Json& config) {
        const std::string job = new_uuid_v4();
        auto reply = call("shorts_generate",
                          Json{{"projectId", project_id}, {"videoId", video_id}, {"jobId", job}, {"config", config}});
        EXPECT_TRUE(reply.ok()) << reply.body.dump();
        EXPECT_TRUE(reply.body.is_null()) << reply.body.dump();
        return job;
    }

    // The job's terminal event, once its thread has returned too.
    Event finish(const std::string& job) {
        auto end = events_->wait_end(job);
        EXPECT_TRUE(end.has_value()) << "job " << job << " never ended";
        EXPECT_TRUE(app_.context().state.jobs.wait_idle(60s));
        return end.value_or(Event{});
    }

    std::vector<Event> named(const std::string& job, const std::string& name) {
        std::vector<Event> out;
        for (auto& e : events_->of_job(job)) {
            if (e.name == name) out.push_back(e);
        }
        return out;
    }

    std::vector<GeneratedShort> catalog_entries(const ProjectRef& project) {
        auto catalog = json::read_record<ShortsCatalog>(testing::read_file(project.folder / "AI" / "shorts.json"));
        EXPECT_TRUE(catalog.has_value()) << (catalog ? "" : catalog.error());
        return catalog ? catalog->entries : std::vector<GeneratedShort>{};
    }

    static GeneratedShort short_of(const Json& j) {
        auto s = json::read_fields<GeneratedShort>(j);
        EXPECT_TRUE(s.has_value()) << j.dump();
        return s.value_or(GeneratedShort{});
    }

    TempDir home_;
    EnvOverride env_{{{"HOME", home_.path().string()},
                      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                      {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
    fs::path src_ = home_ / "dev" / "src";
    Application app_{testing::processing::tools_with_source(src_), ApplicationOptions{.model_download = std::nullopt}};
    HttpBridge bridge_{app_.router(), app_.context(), app_.events(), {}, kToken};
    std::unique_ptr<BridgeClient> client_;
    std::unique_ptr<EventStream> events_;
};

TEST_F(ShortsGenerationTest, NinetyFiveSecondsBecomeThreeCaptionedShorts) {
    const auto project = create_project("Talk");
    const auto video = add_video(project, clip(Clip::Speech95));
    const std::string job = start(project.id, video.id, config_json(30, 0, true, "blur"));
    const Event end = finish(job);
    ASSERT_EQ(end.name, "shorts-generation-complete") << end.payload.dump();

    // Every payload with its keys in order; the speech heard, apart from the overall figure, only rises.
    const std::vector<std::string> progress_keys = {"jobId",   "projectId",       "videoId",
                                                    "phase",   "progressPercent", "message",
                                                    "currentClip", "totalClips",  "heardPercent"};
    const auto all = events_->of_job(job);
    double heard = 0;
    for (const auto& e : all) {
        EXPECT_EQ(e.payload["projectId"], project.id);
        EXPECT_EQ(e.payload["videoId"], video.id);
        if (e.name == "shorts-generation-progress") {
            EXPECT_EQ(keys_of(e.payload), progress_keys);
            const double now = e.payload.value("heardPercent", -1.0);
            EXPECT_GE(now, heard) << e.payload.dump();
            EXPECT_LE(now, 100.0) << e.payload.dump();
            heard = now;
        }
        if (e.name == "shorts-generation-short-ready") {
            EXPECT_EQ(keys_of(e.payload), (std::vector<std::string>{"jobId", "projectId", "videoId", "short",
                                                                    "completed", "totalClips"}));
        }
    }
    EXPECT_EQ(keys_of(end.payload), (std::vector<std::string>{"jobId", "projectId", "videoId", "shorts"}));
    EXPECT_TRUE(named(job, "shorts-generation-error").empty());

    // Each window's render reports its progress from 0 upwards, in whole percents, before its short
    // is announced.
    for (std::uint32_t index = 0; index < 3; ++index) {
        std::vector<double> percents;
        bool announced = false;
        for (const auto& e : all) {
            if (e.name == "shorts-generation-short-ready" && e.payload["short"]["clipIndex"] == index) announced = true;
            if (e.name != "shorts-generation-short-progress" || e.payload["clipIndex"] != index) continue;
            EXPECT_FALSE(announced) << "render progress of clip " << index << " after its short was ready";
            EXPECT_EQ(keys_of(e.payload), (std::vector<std::string>{"jobId", "projectId", "videoId", "clipIndex",
                                                                    "totalClips", "phase", "progressPercent"}));
            EXPECT_EQ(e.payload["phase"], "rendering");
            EXPECT_EQ(e.payload["totalClips"], 3);
            percents.push_back(e.payload["progressPercent"].get<double>());
        }
        ASSERT_GE(percents.size(), 2u) << "clip " << index << ": no progress while rendering";
        EXPECT_EQ(percents.front(), 0.0);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_LE(percents.back(), 100.0);
        for (const double p : percents) EXPECT_EQ(p, std::floor(p));
    }

    // Progress: preparing, the language probe, listening, one "rendering" per short, complete last.
    const auto progress = named(job, "shorts-generation-progress");
    ASSERT_GE(progress.size(), 6u);
    EXPECT_EQ(progress[0].payload["phase"], "preparing");
    EXPECT_EQ(progress[0].payload["progressPercent"], 5.0);
    EXPECT_EQ(progress[0].payload["message"], "Rendering 3 shorts…");
    EXPECT_EQ(progress[0].payload["currentClip"], 0);
    EXPECT_EQ(progress[0].payload["totalClips"], 3);
    EXPECT_EQ(progress[1].payload["phase"], "transcribing");
    // Announced at 4 %, after "preparing" at 5 %: the figure stays where it was.
    EXPECT_EQ(progress[1].payload["progressPercent"], 5.0);
    EXPECT_EQ(progress[1].payload["message"], "Detecting spoken language…");
    std::size_t listening = 0;
    std::vector<std::string> ready_messages;
    std::set<std::string> rendering_shorts;
    double last_percent = 0;
    for (const auto& e : progress) {
        const std::string message = e.payload["message"];
        const double percent = e.payload["progressPercent"].get<double>();
        // Whatever reports, the figure never goes back.
        EXPECT_GE(percent, last_percent) << message;
        last_percent = percent;
        if (message.starts_with("Listening to speech… ")) {
            ++listening;
            EXPECT_EQ(e.payload["phase"], "transcribing");
            EXPECT_TRUE(message.ends_with("% (shorts appear as they finish)")) << message;
            EXPECT_LE(percent, 98.0);
        }
        if (e.payload["phase"] != "rendering") continue;
        if (message.starts_with("Short ")) {
            ready_messages.push_back(message);
            continue;
        }
        // While a short renders, the status names it and how far its encode is.
        std::smatch m;
        static const std::regex kRendering(
            R"(Rendering shorts? ([0-9]+)(?: and ([0-9]+))? of 3… [0-9]+%(?: and [0-9]+%)?( · listening to speech [0-9]+%)?)");
        ASSERT_TRUE(std::regex_match(message, m, kRendering)) << message;
        rendering_shorts.insert(m[1]);
        if (m[2].matched) rendering_shorts.insert(m[2]);
        EXPECT_LE(percent, 98.0);
    }
    EXPECT_GT(listening, 0u);
    EXPECT_EQ(ready_messages, (std::vector<std::string>{"Short 1/3 ready…", "Short 2/3 ready…", "Short 3/3 ready…"}));
    EXPECT_EQ(rendering_shorts, (std::set<std::string>{"1", "2", "3"}));
    const auto& last = progress.back().payload;
    EXPECT_EQ(last["phase"], "complete");
    EXPECT_EQ(last["progressPercent"], 100.0);
    EXPECT_EQ(last["message"], "Shorts ready!");
    EXPECT_EQ(last["currentClip"], 3);
    EXPECT_EQ(last["totalClips"], 3);
    EXPECT_EQ(all.back().name, "shorts-generation-complete");

    // Three short-ready events counting up; each short a real vertical H.264/AAC file with captions.
    const auto ready = named(job, "shorts-generation-short-ready");
    ASSERT_EQ(ready.size(), 3u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < ready.size(); ++i) {
        EXPECT_EQ(ready[i].payload["completed"], i + 1);
        EXPECT_EQ(ready[i].payload["totalClips"], 3);
        const auto s = short_of(ready[i].payload["short"]);
        names.insert(s.fileName);
        EXPECT_EQ(s.videoId, video.id);
        EXPECT_EQ(s.relativePath, "Export/" + s.fileName);
        EXPECT_EQ(fs::path(s.absolutePath), project.folder / "Export" / s.fileName);
        EXPECT_EQ(fs::path(s.baseAbsolutePath), project.folder / "Export" / (s.fileName.substr(0, 13) + "_base.mp4"));
        EXPECT_TRUE(fs::exists(s.baseAbsolutePath));
        EXPECT_FALSE(s.thumbnailPath.has_value());
        EXPECT_DOUBLE_EQ(s.startSec, 30.0 * s.clipIndex);
        EXPECT_DOUBLE_EQ(s.endSec, s.startSec + 30.0);
        EXPECT_DOUBLE_EQ(s.durationSec, 30.0);
        EXPECT_EQ(s.captionStyle, "bold-center");
        ASSERT_FALSE(s.captions.empty()) << s.fileName;
        std::string joined;
        for (const auto& c : s.captions) {
            EXPECT_GE(c.startSec, 0.0);
            EXPECT_LE(c.endSec, 30.0);
            joined += (joined.empty() ? "" : " ") + c.text;
        }
        EXPECT_EQ(s.overlayText, joined);
        EXPECT_NE(s.overlayText.find("hello"), std::string::npos) << s.overlayText;  // each window holds one
        ASSERT_TRUE(s.renderConfig.has_value());
        EXPECT_EQ(s.renderConfig->clipDurationSec, 30u);
        EXPECT_EQ(s.renderConfig->maxClips, 0u);
        EXPECT_TRUE(fs::exists(project.folder / "Export" / (s.fileName.substr(0, 13) + ".ass")));

        const auto facts = probe(s.absolutePath);
        EXPECT_EQ(facts.width, 1080) << s.fileName;
        EXPECT_EQ(facts.height, 1920) << s.fileName;
        EXPECT_EQ(facts.video_codec, "h264");
        EXPECT_EQ(facts.audio_codec, "aac");
        EXPECT_NEAR(facts.duration, 30.0, 0.5);
    }
    EXPECT_EQ(names, (std::set<std::string>{"short_001_30s.mp4", "short_002_30s.mp4", "short_003_30s.mp4"}));

    // The complete event and shorts.json carry the same shorts, best score first.
    std::vector<GeneratedShort> complete;
    for (const auto& j : end.payload["shorts"]) complete.push_back(short_of(j));
    ASSERT_EQ(complete.size(), 3u);
    const double scores[] = {86.75, 78.04, 60.67};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(complete[i].clipIndex, i);
        EXPECT_NEAR(complete[i].hotScore, scores[i], 0.05);
    }
    EXPECT_EQ(catalog_entries(project), complete);

    // The transcript of this video is cached; the chunk audio is gone; the statistics count Export.
    EXPECT_TRUE(fs::exists(transcript_cache_path(project.folder / "AI", transcript_cache_key(video, "english"))));
    for (const auto& entry : fs::recursive_directory_iterator(project.folder / "AI")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("transcribe_chunk_")) << entry.path();
    }
    auto stored = read_project_config(project_json_path(project.folder));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->statistics.exportCount, 9u);  // three shorts, three bases, three subtitle files
}

TEST_F(ShortsGenerationTest, TranscriptCacheBelongsToOneVideo) {
    const auto project = create_project("Cache");
    const auto speech = add_video(project, clip(Clip::Speech20));
    const auto silent = add_video(project, clip(Clip::Silent20));
    const Json config = config_json(30, 0, true);

    // A 20 s clip with 30 s windows: one short over the whole clip.
    const Event first = finish(start(project.id, speech.id, config));
    ASSERT_EQ(first.name, "shorts-generation-complete") << first.payload.dump();
    ASSERT_EQ(first.payload["shorts"].size(), 1u);
    const auto made = short_of(first.payload["shorts"][0]);
    EXPECT_EQ(made.fileName, "short_001_30s.mp4");
    EXPECT_EQ(made.startSec, 0.0);
    EXPECT_NEAR(made.endSec, 20.0, 0.1);
    EXPECT_NEAR(probe(made.absolutePath).duration, 20.0, 0.5);
    ASSERT_FALSE(made.captions.empty());
    const std::size_t runs_first = tool_runs();
    EXPECT_GE(runs_first, 2u);  // language probe and the one chunk

    // Again: served from the cache, the tool is not started, the same captions.
    const std::string again_job = start(project.id, speech.id, config);
    const Event again = finish(again_job);
    ASSERT_EQ(again.name, "shorts-generation-complete") << again.payload.dump();
    EXPECT_EQ(tool_runs(), runs_first);
    EXPECT_EQ(short_of(again.payload["shorts"][0]).captions, made.captions);
    for (const auto& e : named(again_job, "shorts-generation-progress")) {
        EXPECT_NE(e.payload["message"], "Detecting spoken language…");
    }

    // The other video of the project is heard on its own: silence, no captions borrowed.
    const std::string silent_job = start(project.id, silent.id, config);
    const Event other = finish(silent_job);
    ASSERT_EQ(other.name, "shorts-generation-complete") << other.payload.dump();
    EXPECT_GT(tool_runs(), runs_first);
    const auto quiet = short_of(other.payload["shorts"][0]);
    EXPECT_TRUE(quiet.captions.empty());
    EXPECT_EQ(quiet.overlayText, "");
    std::vector<std::string> rendering;
    for (const auto& e : named(silent_job, "shorts-generation-progress")) {
        const std::string message = e.payload["message"];
        if (e.payload["phase"] == "rendering" && message.starts_with("Short ")) rendering.push_back(message);
    }
    EXPECT_EQ(rendering, (std::vector<std::string>{"Short 1/1 ready… (no speech detected)"}));
    // Both videos' entries are in the catalog.
    std::set<std::string> videos;
    for (const auto& e : catalog_entries(project)) videos.insert(e.videoId);
    EXPECT_EQ(videos, (std::set<std::string>{speech.id, silent.id}));
}

TEST_F(ShortsGenerationTest, AFailedChunkIsNotCached) {
    const auto project = create_project("Flaky");
    const auto video = add_video(project, clip(Clip::Speech20));
    const Json config = config_json(30, 0, true);

    // The tool fails for every language: the short is still made, without captions.
    hear({{"fail", {{"auto", 10}, {"en", 10}, {"hi", 10}}}});
    const Event failed = finish(start(project.id, video.id, config));
    ASSERT_EQ(failed.name, "shorts-generation-complete") << failed.payload.dump();
    EXPECT_TRUE(short_of(failed.payload["shorts"][0]).captions.empty());
    EXPECT_FALSE(fs::exists(transcript_cache_path(project.folder / "AI", transcript_cache_key(video, "english"))));

    // Once the tool works, the next run hears the speech instead of reusing an empty transcript.
    hear({{"heard", {{"auto", kPhrases}, {"en", kPhrases}}}, {"detected", "en"}});
    const std::size_t before = tool_runs();
    const Event healed = finish(start(project.id, video.id, config));
    ASSERT_EQ(healed.name, "shorts-generation-complete") << healed.payload.dump();
    EXPECT_GT(tool_runs(), before);
    EXPECT_FALSE(short_of(healed.payload["shorts"][0]).captions.empty());
}

TEST_F(ShortsGenerationTest, ShortClipLengthAndNoCaptions) {
    const auto project = create_project("Quick");
    const auto video = add_video(project, clip(Clip::Speech20));
    // clipDurationSec 5 cuts 10 s windows, still named "_5s"; captions off never starts the tool.
    const std::string job = start(project.id, video.id, config_json(5, 0, false));
    const Event end = finish(job);
    ASSERT_EQ(end.name, "shorts-generation-complete") << end.payload.dump();

    std::vector<GeneratedShort> shorts;
    for (const auto& j : end.payload["shorts"]) shorts.push_back(short_of(j));
    ASSERT_EQ(shorts.size(), 2u);
    std::sort(shorts.begin(), shorts.end(), [](const auto& a, const auto& b) { return a.clipIndex < b.clipIndex; });
    const std::string names[] = {"short_001_5s.mp4", "short_002_5s.mp4"};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shorts[i].fileName, names[i]);
        EXPECT_DOUBLE_EQ(shorts[i].startSec, 10.0 * i);
        EXPECT_DOUBLE_EQ(shorts[i].durationSec, 10.0);
        EXPECT_TRUE(shorts[i].captions.empty());
        EXPECT_EQ(shorts[i].overlayText, "");
        EXPECT_FALSE(fs::exists(project.folder / "Export" / ("short_00" + std::to_string(i + 1) + "_5s.ass")));
        EXPECT_NEAR(probe(shorts[i].absolutePath).duration, 10.0, 0.5);
    }
    for (const auto& e : named(job, "shorts-generation-progress")) {
        const std::string message = e.payload["message"];
        EXPECT_EQ(message.find("(no speech detected)"), std::string::npos) << message;
        EXPECT_NE(e.payload["phase"], "transcribing") << message;
    }
    EXPECT_FALSE(fs::exists(calls_log()));
    for (const auto& entry : fs::directory_iterator(project.folder / "AI")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("transcript_")) << entry.path();
    }
}

TEST_F(ShortsGenerationTest, TwoVideosOfOneProjectKeepTheirOwnShortFiles) {
    const auto project = create_project("Two videos");
    const auto first = add_video(project, clip(Clip::Silent20));
    const auto second = add_video(project, clip(Clip::Speech20));
    const Event first_end = finish(start(project.id, first.id, config_json(30, 0, false)));
    ASSERT_EQ(first_end.name, "shorts-generation-complete") << first_end.payload.dump();
    const GeneratedShort a = short_of(first_end.payload["shorts"][0]);
    ASSERT_EQ(a.fileName, "short_001_30s.mp4");
    const std::string a_bytes = testing::read_file(a.absolutePath);

    // The second video's window has the same number and length: its files get the video's tag
    // instead of replacing the first video's short.
    const Event second_end = finish(start(project.id, second.id, config_json(30, 0, false)));
    ASSERT_EQ(second_end.name, "shorts-generation-complete") << second_end.payload.dump();
    const GeneratedShort b = short_of(second_end.payload["shorts"][0]);
    std::string tag;
    for (char c : second.id) {
        if (tag.size() < 8 && std::isalnum(static_cast<unsigned char>(c))) tag += c;
    }
    EXPECT_EQ(b.fileName, "short_001_30s_" + tag + ".mp4");
    EXPECT_EQ(fs::path(b.baseAbsolutePath).filename(), "short_001_30s_" + tag + "_base.mp4");
    EXPECT_EQ(testing::read_file(a.absolutePath), a_bytes);
    EXPECT_TRUE(fs::exists(a.baseAbsolutePath));

    auto listed = load_shorts_catalog(project.folder);
    ASSERT_TRUE(listed && *listed);
    ASSERT_EQ((*listed)->entries.size(), 2u);
    EXPECT_EQ((*listed)->entries[0].absolutePath, a.absolutePath);
    EXPECT_EQ((*listed)->entries[1].absolutePath, b.absolutePath);
}

TEST_F(ShortsGenerationTest, ASecondGenerationOfTheSameVideoSupersedesTheRunningOne) {
    const auto project = create_project("Twice");
    const auto video = add_video(project, clip(Clip::Speech20));
    // Both write Export/short_00N_5s.mp4: the first is cancelled and the second runs after it.
    const std::string first = start(project.id, video.id, config_json(5, 0, false));
    const std::string second = start(project.id, video.id, config_json(5, 0, false));
    const auto first_end = events_->wait_end(first);
    const Event second_end = finish(second);
    ASSERT_TRUE(first_end.has_value());
    EXPECT_EQ(first_end->name, "shorts-generation-error");
    EXPECT_EQ(first_end->payload["message"], "Shorts generation was cancelled.");
    ASSERT_EQ(second_end.name, "shorts-generation-complete") << second_end.payload.dump();
    ASSERT_EQ(second_end.payload["shorts"].size(), 2u);
    for (const auto& j : second_end.payload["shorts"]) {
        const auto made = short_of(j);
        const auto facts = probe(made.absolutePath);
        EXPECT_EQ(facts.video_codec, "h264") << made.absolutePath;
        EXPECT_NEAR(facts.duration, 10.0, 0.5) << made.absolutePath;
    }
    // Nothing half-written is left behind by the cancelled renders.
    for (const auto& entry : fs::directory_iterator(project.folder / "Export")) {
        EXPECT_EQ(entry.path().filename().string().find(".partial."), std::string::npos) << entry.path();
    }
    EXPECT_EQ(catalog_entries(project).size(), 2u);
}

TEST_F(ShortsGenerationTest, ACorruptCatalogIsLeftAloneWhileShortsRender) {
    const auto project = create_project("Corrupt");
    const auto video = add_video(project, clip(Clip::Silent20));
    const fs::path catalog = project.folder / "AI" / "shorts.json";
    const std::string corrupt = "{\"version\": 1, \"entries\": [";
    testing::write_file(catalog, corrupt);

    const std::string job = start(project.id, video.id, config_json(30, 0, false));
    const Event end = finish(job);
    // The short is rendered and announced, but the catalog cannot take it: the job ends with the
    // catalog's error and the file is byte for byte what it was.
    ASSERT_EQ(named(job, "shorts-generation-short-ready").size(), 1u);
    EXPECT_TRUE(fs::exists(project.folder / "Export" / "short_001_30s.mp4"));
    EXPECT_EQ(end.name, "shorts-generation-error");
    EXPECT_TRUE(end.payload["message"].get<std::string>().starts_with("Invalid shorts.json: ")) << end.payload.dump();
    EXPECT_EQ(testing::read_file(catalog), corrupt);
}

TEST_F(ShortsGenerationTest, NoShortRendered) {
    const auto project = create_project("Broken encoder");
    const auto video = add_video(project, clip(Clip::Silent20));
    // Another video's shorts are already in the catalog.
    const fs::path catalog = project.folder / "AI" / "shorts.json";
    GeneratedShort other;
    other.id = new_uuid_v4();
    other.videoId = "another-video";
    other.fileName = "short_001_30s.mp4";
    other.relativePath = "Export/short_001_30s.mp4";
    other.absolutePath = (project.folder / "Export" / "short_001_30s.mp4").string();
    other.overlayText = "kept";
    ShortsCatalog before{1, now_rfc3339(), {other}};
    testing::write_file(catalog, json::write_pretty(to_json(before)));
    const std::string original = testing::read_file(catalog);

    // An FFmpeg in front of the real one that fails every render (they alone ask for +faststart).
    testing::write_script(src_ / "binaries" / "ffmpeg",
                          "for a in \"$@\"; do\n"
                          "  if [ \"$a\" = \"+faststart\" ]; then echo 'Encoder exploded' >&2; exit 1; fi\n"
                          "done\n"
                          "exec /usr/bin/ffmpeg \"$@\"\n");
    const std::string job = start(project.id, video.id, config_json(10, 0, false));
    const Event end = finish(job);
    EXPECT_EQ(end.name, "shorts-generation-error");
    EXPECT_EQ(end.payload["message"], "Could not render any shorts. Check FFmpeg logs.");
    EXPECT_TRUE(named(job, "shorts-generation-short-ready").empty());
    EXPECT_TRUE(named(job, "shorts-generation-complete").empty());
    EXPECT_EQ(testing::read_file(catalog), original);
}

TEST_F(ShortsGenerationTest, JobsThatCannotStart) {
    const auto project = create_project("Refusals");
    const auto video = add_video(project, clip(Clip::Silent20));
    const auto gone = add_video(project, clip(Clip::Silent20));
    fs::remove(gone.absolutePath);
    const fs::path picture = home_ / "picture.png";

    Json image_without_path = config_json(30, 0, false);
    image_without_path["backgroundMode"] = "image";
    Json image_empty_path = image_without_path;
    image_empty_path["backgroundImagePath"] = "";
    Json image_missing_file = image_without_path;
    image_missing_file["backgroundImagePath"] = picture.string();
    Json image_is_folder = image_without_path;
    image_is_folder["backgroundImagePath"] = home_.path().string();

    struct Case {
        std::string name;
        std::string project_id;
        std::string video_id;
        Json config;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unknown project", new_uuid_v4(), video.id, config_json(30, 0, true), "Project not found."},
        {"unknown video", project.id, new_uuid_v4(), config_json(30, 0, true), "Video not found."},
        {"video file deleted", project.id, gone.id, config_json(30, 0, true), "Video file not found on disk."},
        {"image mode without a picture", project.id, video.id, image_without_path, "Pick a background image first."},
        {"image mode with an empty path", project.id, video.id, image_empty_path, "Pick a background image first."},
        {"image mode with a missing file", project.id, video.id, image_missing_file, "Pick a background image first."},
        {"image mode with a folder", project.id, video.id, image_is_folder, "Pick a background image first."},
    };
    for (const auto& c : cases) {
        const std::string job = start(c.project_id, c.video_id, c.config);
        const Event end = finish(job);
        EXPECT_EQ(end.name, "shorts-generation-error") << c.name;
        EXPECT_EQ(keys_of(end.payload), (std::vector<std::string>{"jobId", "projectId", "videoId", "message"})) << c.name;
        EXPECT_EQ(end.payload["message"], c.message) << c.name;
        EXPECT_EQ(events_->of_job(job).size(), 1u) << c.name;  // nothing before the error
    }
    EXPECT_FALSE(fs::exists(project.folder / "AI" / "shorts.json"));
    EXPECT_FALSE(fs::exists(calls_log()));

    // Malformed input is refused before any job starts.
    const Json base = {{"projectId", project.id}, {"videoId", video.id}, {"jobId", new_uuid_v4()},
                       {"config", config_json(30, 0, true)}};
    for (const char* key : {"projectId", "videoId", "jobId", "config"}) {
        Json input = base;
        input.erase(key);
        auto reply = call("shorts_generate", input);
        EXPECT_EQ(reply.status, 400) << key;
        EXPECT_EQ(reply.code(), "INVALID_ARGS") << key;
        EXPECT_NE(reply.message().find(std::string("`") + key + "`"), std::string::npos) << reply.message();
    }
    Json no_ratio = base;
    no_ratio["config"].erase("aspectRatio");
    const auto refused = call("shorts_generate", no_ratio);
    EXPECT_EQ(refused.code(), "INVALID_ARGS");
    // A nested key is named with the path to it.
    EXPECT_NE(refused.message().find("missing field `config.aspectRatio`"), std::string::npos) << refused.message();
    EXPECT_EQ(app_.context().state.jobs.running(), 0u);
    EXPECT_TRUE(events_->of_job(base["jobId"]).empty());
}

// The real whisper-cli and the tiny generated model where the application finds them, in place of
// the stand-in. The model says one made-up word per second of audio, tiny_whisper::word(k) ending
// at k seconds into each 30 s the tool hears (tests/fakes/tiny_whisper_model.hpp).
class ShortsWithRealWhisperTest : public ShortsGenerationTest {
protected:
    void SetUp() override {
        if (!testing::real_whisper_built()) GTEST_SKIP() << testing::real_whisper_missing();
        fs::remove(src_ / "models" / "ggml-base.bin.heard.json");
        ASSERT_TRUE(testing::install_real_whisper(src_));
        ShortsGenerationTest::SetUp();
    }
};

TEST_F(ShortsWithRealWhisperTest, CaptionsOfTheRealToolAreTimedWithinTheirWindows) {
    const auto project = create_project("Real whisper");
    const auto video = add_video(project, clip(Clip::Speech20));
    const Event end = finish(start(project.id, video.id, config_json(10, 0, true)));
    ASSERT_EQ(end.name, "shorts-generation-complete") << end.payload.dump();

    std::vector<GeneratedShort> shorts;
    for (const auto& j : end.payload["shorts"]) shorts.push_back(short_of(j));
    ASSERT_EQ(shorts.size(), 2u);
    std::sort(shorts.begin(), shorts.end(), [](const auto& a, const auto& b) { return a.clipIndex < b.clipIndex; });
    for (const auto& s : shorts) {
        // Words are a second apart, more than the pause that closes a line: a line per word, in
        // the short's own time, ending where the tool said the word ended (0.03 s before the next
        // word when one follows) and starting its natural length before that.
        const double window_start = 10.0 * s.clipIndex;
        ASSERT_EQ(s.captions.size(), 10u) << s.fileName;
        std::string joined;
        for (std::size_t j = 0; j < s.captions.size(); ++j) {
            const auto& c = s.captions[j];
            const int k = static_cast<int>(window_start) + static_cast<int>(j) + 1;
            EXPECT_EQ(c.text, testing::tiny_whisper::word(k).substr(1)) << s.fileName;
            EXPECT_NEAR(c.endSec, k - window_start - (k < 20 ? 0.03 : 0.0), 1e-6) << s.fileName << " " << c.text;
            EXPECT_NEAR(c.startSec, k - window_start - natural_word_duration(c.text), 1e-6) << s.fileName << " " << c.text;
            EXPECT_GE(c.startSec, 0.0);
            EXPECT_LE(c.endSec, 10.0);
            joined += (joined.empty() ? "" : " ") + c.text;
        }
        EXPECT_EQ(s.overlayText, joined);
        EXPECT_TRUE(fs::exists(project.folder / "Export" / (s.fileName.substr(0, 13) + ".ass")));
        EXPECT_NEAR(probe(s.absolutePath).duration, 10.0, 0.5) << s.fileName;
    }

    // The whole video's words are cached with video times; the stand-in never ran.
    auto cached = read_transcript_cache(project.folder / "AI", transcript_cache_key(video, "english"));
    ASSERT_TRUE(cached.has_value());
    ASSERT_EQ(cached->size(), 20u);
    EXPECT_EQ(cached->front().text, testing::tiny_whisper::word(1).substr(1));
    EXPECT_NEAR(cached->back().endSec, 20.0, 1e-6);
    // The tool's outputs stay in the video's own folder of AI.
    EXPECT_TRUE(fs::exists(project.folder / "AI" / ("speech_" + video.id) / "whisper_sample_auto.json"));
    EXPECT_FALSE(fs::exists(calls_log()));
}

}  // namespace
}  // namespace vantora
