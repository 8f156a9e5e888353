#pragma once
// Shared by the processing tests: clips generated once per test program with real FFmpeg, an
// in-process Application behind the loopback bridge with HOME pointed at a fresh folder (the
// workspace is <tmp>/Documents/Vantora), and a recorder of the application's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/http_bridge.hpp"
#include "integration/projects_bridge_client.hpp"
#include "json/reader.hpp"
#include "lib/application.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "platform/process.hpp"
#include "services/projects/project_store.hpp"
#include "support/temp_dir.hpp"

namespace vantora::testing::processing {

namespace fs = std::filesystem;
using json::Json;

inline ToolSearchRoots system_tools() {
    ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/src";
    roots.search_path = {"/usr/bin"};
    return roots;
}

// The system's tools, after those of a development folder `src` (its binaries/ and models/).
inline ToolSearchRoots tools_with_source(const fs::path& src) {
    ToolSearchRoots roots;
    roots.source_dir = src;
    roots.search_path = {"/usr/bin"};
    return roots;
}

inline ToolSearchRoots no_tools() {
    ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/src";
    return roots;
}

// Runs a tool to completion; the test fails (fatally for the caller's ASSERT) when it fails.
inline platform::ProcessResult run_tool(const std::string& tool, std::vector<std::string> args) {
    auto result = platform::run_process({.program = "/usr/bin/" + tool, .args = std::move(args)});
    EXPECT_TRUE(result.has_value()) << tool << ": " << (result ? "" : result.error());
    if (!result) return {};
    EXPECT_TRUE(result->success()) << tool << " failed: " << result->err;
    return *result;
}

enum class Clip {
    Wide35,      // 35 s, 1600x900 at 5 fps, 440 Hz tone (AAC), MP4
    Silent4,     // 4 s, 320x240 at 10 fps, no audio track, MP4
    Tone3,       // 3 s, 320x240 at 10 fps, 440 Hz tone, MP4
    QuietTone3,  // 3 s, 320x240 at 10 fps, a silent audio track, MP4
};

// The clip's path; generated on first use and kept until the test program ends.
inline const fs::path& clip(Clip which) {
    static TempDir folder;
    static std::mutex mutex;
    static std::map<Clip, fs::path> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(which); it != made.end()) return it->second;
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
    std::string name;
    auto video = [&](const char* size, const char* rate) {
        args.insert(args.end(), {"-f", "lavfi", "-i", std::string("testsrc2=size=") + size + ":rate=" + rate});
    };
    switch (which) {
        case Clip::Wide35:
            name = "wide35.mp4";
            video("1600x900", "5");
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "35"});
            break;
        case Clip::Silent4:
            name = "silent4.mp4";
            video("320x240", "10");
            args.insert(args.end(), {"-t", "4"});
            break;
        case Clip::Tone3:
            name = "tone3.mp4";
            video("320x240", "10");
            args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "3"});
            break;
        case Clip::QuietTone3:
            name = "quiet3.mp4";
            video("320x240", "10");
            args.insert(args.end(), {"-f", "lavfi", "-i", "anullsrc=channel_layout=mono:sample_rate=48000", "-t", "3"});
            break;
    }
    const fs::path out = folder / name;
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (which != Clip::Silent4) args.insert(args.end(), {"-c:a", "aac"});
    args.push_back(out.string());
    run_tool("ffmpeg", args);
    return made.emplace(which, out).first->second;
}

// What FFprobe reads back from a produced file.
struct MediaFacts {
    int width = 0;
    int height = 0;
    std::string video_codec;
    std::string audio_codec;
    double duration = 0;
};

inline MediaFacts probe_facts(const fs::path& file) {
    auto result = run_tool("ffprobe", {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", file.string()});
    MediaFacts facts;
    auto report = json::parse_strict(result.out);
    if (!report) return facts;
    for (const auto& s : (*report)["streams"]) {
        if (s["codec_type"] == "video" && facts.video_codec.empty()) {
            facts.video_codec = s["codec_name"];
            facts.width = s["width"];
            facts.height = s["height"];
        } else if (s["codec_type"] == "audio" && facts.audio_codec.empty()) {
            facts.audio_codec = s["codec_name"];
        }
    }
    if (report->contains("format") && (*report)["format"].contains("duration")) {
        facts.duration = std::stod((*report)["format"]["duration"].get<std::string>());
    }
    return facts;
}

struct Event {
    std::string name;
    Json payload;
};

// Every event the hub sends, in order. `on_event` runs on the emitting thread before the event is
// recorded and may hold that thread (a job waits there) as long as it does not emit.
class EventLog {
public:
    explicit EventLog(EventHub& hub) : hub_(hub) {
        id_ = hub_.subscribe([this](const std::string& name, const std::string& payload) {
            auto parsed = json::parse_strict(payload);
            Event event{name, parsed ? *parsed : Json(payload)};
            std::function<void(const Event&)> hook;
            {
                std::lock_guard lock(mutex_);
                hook = on_event_;
            }
            if (hook) hook(event);
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
            changed_.notify_all();
        });
    }
    ~EventLog() { hub_.unsubscribe(id_); }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void set_hook(std::function<void(const Event&)> hook) {
        std::lock_guard lock(mutex_);
        on_event_ = std::move(hook);
    }

    std::vector<Event> all() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // Events whose payload carries this job id.
    std::vector<Event> of_job(const std::string& job_id) const {
        std::vector<Event> out;
        for (auto& e : all()) {
            if (e.payload.is_object() && e.payload.value("jobId", std::string()) == job_id) out.push_back(e);
        }
        return out;
    }

    // The job's first event named in `ends` (by default "video-processor-complete" or
    // "video-processor-error"). A generous bound keeps a broken job from hanging the run; it is
    // not a speed check.
    std::optional<Event> wait_end(const std::string& job_id,
                                  std::vector<std::string> ends = {"video-processor-complete", "video-processor-error"},
                                  std::chrono::seconds bound = std::chrono::seconds(600)) {
        std::unique_lock lock(mutex_);
        std::optional<Event> end;
        changed_.wait_for(lock, bound, [&] {
            for (const auto& e : events_) {
                if (std::find(ends.begin(), ends.end(), e.name) != ends.end() && e.payload.is_object() &&
                    e.payload.value("jobId", std::string()) == job_id) {
                    end = e;
                    return true;
                }
            }
            return false;
        });
        return end;
    }

private:
    EventHub& hub_;
    std::uint64_t id_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    std::function<void(const Event&)> on_event_;
};

// Copies `source` into the project's Original folder and appends its record (a file hash of its
// own, status "pending"), as an import does.
inline ImportedVideo add_imported_video(FileLocks& locks, const fs::path& project_folder, const fs::path& source) {
    ImportedVideo v;
    v.id = new_uuid_v4();
    v.originalFileName = source.filename().string();
    v.extension = "mp4";
    v.storedFileName = v.id + ".mp4";
    v.relativePath = "Original/" + v.storedFileName;
    const fs::path stored = project_folder / "Original" / v.storedFileName;
    fs::create_directories(stored.parent_path());
    fs::copy_file(source, stored, fs::copy_options::overwrite_existing);
    v.absolutePath = stored.string();
    v.fileHash = random_hex(32);
    v.fileSizeBytes = fs::file_size(stored);
    v.mimeType = "video/mp4";
    v.importedAt = now_rfc3339();
    v.processingStatus = "pending";
    auto saved = update_project(locks, project_folder, [&](ProjectConfig& p) -> Result<void> {
        p.videos.push_back(v);
        return {};
    });
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message);
    return v;
}

// One frame of a video at `seconds`, scaled to `size` in 8-bit grey.
inline std::string grey_frame(const fs::path& video, double seconds, const char* size = "54x96") {
    return run_tool("ffmpeg", {"-hide_banner", "-v", "error", "-ss", std::to_string(seconds), "-i", video.string(),
                               "-frames:v", "1", "-s", size, "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"})
        .out;
}

// Pixels of two such frames that differ by more than 40 levels (more than encoding noise).
inline std::size_t changed_pixels(const std::string& a, const std::string& b) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]))) > 40) ++changed;
    }
    return changed;
}

inline std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

struct ProjectRef {
    std::string id;
    fs::path folder;
};

// A new project made through the bridge's `projects_create`.
inline ProjectRef create_project_through(BridgeClient& client, const std::string& name) {
    auto reply = client.call("projects_create", Json{{"name", name}});
    EXPECT_TRUE(reply.ok()) << reply.body.dump();
    if (!reply.ok()) return {};
    return {reply.body["id"].get<std::string>(), fs::path(reply.body["path"].get<std::string>())};
}

class ProcessingFixture : public ::testing::Test {
protected:
    static constexpr const char* kToken = "processing-test-token-0123456789abcdef";

    void SetUp() override {
        auto port = bridge_.start(0);
        ASSERT_TRUE(port.has_value()) << port.error().message;
        port_ = *port;
        client_ = std::make_unique<BridgeClient>(*port, kToken);
    }
    void TearDown() override {
        // No job may outlive the application it reports to.
        for (const auto& job : started_) wait_unregistered(job);
        bridge_.stop();
    }

    BridgeReply call(const std::string& command, std::optional<Json> input = std::nullopt) {
        return client_->call(command, std::move(input));
    }
    // For a second connection (a call made while another waits).
    int client_port() const { return port_; }

    ProjectRef create_project(const std::string& name) { return create_project_through(*client_, name); }

    // Copies `source` into the project's Original folder and appends a "pending" record for it
    // through the store, as an import does. Returns the new video's id.
    std::string add_video(const ProjectRef& project, const fs::path& source, const std::string& original_name) {
        ImportedVideo v;
        v.id = new_uuid_v4();
        v.originalFileName = original_name;
        v.extension = source.extension().string().substr(1);
        v.storedFileName = v.id + "." + v.extension;
        v.relativePath = "Original/" + v.storedFileName;
        const fs::path stored = project.folder / "Original" / v.storedFileName;
        fs::create_directories(stored.parent_path());
        fs::copy_file(source, stored, fs::copy_options::overwrite_existing);
        v.absolutePath = stored.string();
        v.fileHash = "0";
        v.fileSizeBytes = fs::file_size(stored);
        v.mimeType = "video/mp4";
        v.importedAt = now_rfc3339();
        v.processingStatus = "pending";
        auto saved = update_project(app_.context().state.file_locks, project.folder, [&](ProjectConfig& p) -> Result<void> {
            p.videos.push_back(v);
            return {};
        });
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message);
        return v.id;
    }

    std::optional<ImportedVideo> stored_video(const ProjectRef& project, const std::string& video_id) {
        auto config = read_project_config(project_json_path(project.folder));
        EXPECT_TRUE(config.has_value());
        if (!config) return std::nullopt;
        for (const auto& v : config->videos) {
            if (v.id == video_id) return v;
        }
        return std::nullopt;
    }

    // Starts processing through the bridge and returns the job id (empty when refused).
    std::string start_processing(const ProjectRef& project, const std::string& video_id,
                                 std::optional<std::uint32_t> max_retries = std::nullopt,
                                 const std::string& command = "video_processor_process") {
        const std::string job = new_uuid_v4();
        Json input = {{"projectId", project.id}, {"videoId", video_id}, {"jobId", job}};
        if (max_retries) input["maxRetries"] = *max_retries;
        started_.push_back(job);
        auto reply = call(command, input);
        EXPECT_TRUE(reply.ok()) << reply.body.dump();
        EXPECT_EQ(reply.body, Json(job));
        return reply.ok() ? job : std::string();
    }

    // The job's last event, once its thread has also left the registry.
    Event finish(const std::string& job) {
        auto end = events_.wait_end(job);
        EXPECT_TRUE(end.has_value()) << "job " << job << " never ended";
        wait_unregistered(job);
        return end.value_or(Event{});
    }

    void wait_unregistered(const std::string& job) {
        // The terminal event is emitted inside the job's registration; leaving it is the thread's
        // last act, a moment later.
        for (int i = 0; i < 6000 && app_.context().state.processing_jobs.running(job); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(app_.context().state.processing_jobs.running(job));
    }

    std::vector<Event> progress_of(const std::string& job) {
        std::vector<Event> out;
        for (auto& e : events_.of_job(job)) {
            if (e.name == "video-processor-progress") out.push_back(e);
        }
        return out;
    }

    TempDir home_;
    EnvOverride env_{{{"HOME", home_.path().string()},
                      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                      {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
    Application app_{system_tools()};
    HttpBridge bridge_{app_.router(), app_.context(), app_.events(), {}, kToken};
    EventLog events_{app_.events()};
    int port_ = 0;
    std::unique_ptr<BridgeClient> client_;
    std::vector<std::string> started_;
};

}  // namespace vantora::testing::processing
