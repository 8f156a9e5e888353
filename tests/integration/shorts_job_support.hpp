#pragma once
// Shared by the tests of shorts jobs that run side by side: an in-process Application behind the
// loopback bridge with HOME pointed at a fresh folder, the whisper.cpp stand-in of tests/fakes in
// a development folder (its model's script says what it hears), and tone clips whose pitch
// tells the stand-in which words it hears.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "integration/processing_support.hpp"
#include "services/shorts/shorts_catalog.hpp"

namespace vantora::testing::shorts {

namespace fs = std::filesystem;
using json::Json;
using processing::Event;
using processing::EventLog;
using processing::ProjectRef;
using processing::run_tool;

// 20 s of testsrc2 (160x120, 5 fps) whose audio is silence with two 1.5 s tone bursts of
// `pitch_hz`, at 3 s and 13 s: with 10 s windows, one burst in each. Made once per pitch.
inline const fs::path& tone_bursts_clip(int pitch_hz) {
    static TempDir folder;
    static std::mutex mutex;
    static std::map<int, fs::path> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(pitch_hz); it != made.end()) return it->second;
    const fs::path out = folder / ("bursts_" + std::to_string(pitch_hz) + ".mp4");
    const std::string tone = "aevalsrc=0.3*sin(2*PI*" + std::to_string(pitch_hz) +
                             "*t)*(between(t\\,3\\,4.5)+between(t\\,13\\,14.5)):s=22050:d=20";
    run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=160x120:rate=5:duration=20", "-f", "lavfi", "-i", tone, "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-t", "20", out.string()});
    return made.emplace(pitch_hz, out).first->second;
}

// Shorts settings for the tests: 10 s windows, captions on, the quick "color" background.
inline Json shorts_config(bool auto_captions = true) {
    return Json{{"aspectRatio", "9:16"},          {"backgroundMode", "color"}, {"backgroundColor", "#0f0f14"},
                {"backgroundImagePath", nullptr}, {"clipDurationSec", 10},     {"captionStyle", "bold-center"},
                {"maxClips", 0},                  {"autoCaptions", auto_captions},
                {"videoFit", "fill"},             {"captionLanguage", "english"},
                {"captionPosX", nullptr},         {"captionPosY", nullptr}};
}

// Every regular file below `folder` by its path relative to it, with its bytes.
inline std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).generic_string()] = read_file(entry.path());
        }
    }
    return files;
}

class ShortsJobFixture : public ::testing::Test {
protected:
    static constexpr const char* kToken = "shorts-jobs-test-token-0123456789abcdef";

    ShortsJobFixture() {
        fs::create_directories(src_ / "binaries" / "whisper");
        fs::create_symlink(VANTORA_FAKE_WHISPER_CLI, src_ / "binaries" / "whisper" / "whisper-cli");
        write_file(src_ / "models" / "ggml-base.bin", std::string("lmgg") + std::string(60, '\0'));
    }

    void SetUp() override {
        auto port = bridge_.start(0);
        ASSERT_TRUE(port.has_value()) << port.error().message;
        client_ = std::make_unique<BridgeClient>(*port, kToken);
    }
    void TearDown() override {
        // No job may outlive the application it reports to.
        EXPECT_TRUE(app_.context().state.jobs.wait_idle(std::chrono::minutes(15)));
        bridge_.stop();
    }

    // What the stand-in hears: the script beside its model.
    void hear(const Json& script) { write_file(src_ / "models" / "ggml-base.bin.heard.json", script.dump()); }

    BridgeReply call(const std::string& command, std::optional<Json> input = std::nullopt) {
        return client_->call(command, std::move(input));
    }

    ProjectRef create_project(const std::string& name) { return processing::create_project_through(*client_, name); }

    ImportedVideo add_video(const ProjectRef& project, const fs::path& source) {
        return processing::add_imported_video(app_.context().state.file_locks, project.folder, source);
    }

    // Starts a generation through the bridge and returns its job id.
    std::string start(const std::string& project_id, const std::string& video_id, const Json& config) {
        const std::string job = new_uuid_v4();
        auto reply = call("shorts_generate",
                          Json{{"projectId", project_id}, {"videoId", video_id}, {"jobId", job}, {"config", config}});
        EXPECT_TRUE(reply.ok()) << reply.body.dump();
        return job;
    }

    // The job's terminal event. The bound only keeps a broken job from hanging the run.
    Event finish(const std::string& job) {
        auto end = events_.wait_end(job, {"shorts-generation-complete", "shorts-generation-error"},
                                    std::chrono::seconds(900));
        EXPECT_TRUE(end.has_value()) << "job " << job << " never ended";
        return end.value_or(Event{});
    }

    // The generated shorts of a complete event.
    static std::vector<GeneratedShort> shorts_of(const Event& complete) {
        std::vector<GeneratedShort> out;
        if (!complete.payload.contains("shorts")) return out;
        for (const auto& j : complete.payload["shorts"]) {
            auto s = json::read_fields<GeneratedShort>(j);
            EXPECT_TRUE(s.has_value()) << j.dump();
            if (s) out.push_back(*s);
        }
        return out;
    }

    std::vector<GeneratedShort> catalog_entries(const fs::path& folder) {
        auto loaded = load_shorts_catalog(folder);
        EXPECT_TRUE(loaded.has_value() && loaded->has_value());
        return loaded && *loaded ? (*loaded)->entries : std::vector<GeneratedShort>{};
    }

    // The first "shorts-short-updated" of the short for which `accept` holds, waited for.
    std::optional<GeneratedShort> wait_update(const std::string& short_id,
                                              const std::function<bool(const GeneratedShort&)>& accept) {
        for (int i = 0; i < 60000; ++i) {
            for (const auto& e : events_.all()) {
                if (e.name != "shorts-short-updated") continue;
                auto s = json::read_fields<GeneratedShort>(e.payload);
                if (s && s->id == short_id && accept(*s)) return *s;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    TempDir home_;
    EnvOverride env_{{{"HOME", home_.path().string()},
                      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                      {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
    fs::path src_ = home_ / "dev" / "src";
    Application app_{processing::tools_with_source(src_), ApplicationOptions{.model_download = std::nullopt}};
    HttpBridge bridge_{app_.router(), app_.context(), app_.events(), {}, kToken};
    EventLog events_{app_.events()};
    std::unique_ptr<BridgeClient> client_;
};

}  // namespace vantora::testing::shorts
