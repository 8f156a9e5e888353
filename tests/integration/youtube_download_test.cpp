// YouTube import through the loopback bridge with a stand-in yt-dlp (tests/fakes/yt_dlp_fake.cpp)
// placed first in the search order, real FFmpeg on the search path, real files; and one run of
// Debian's real yt-dlp with our exact arguments against a loopback HTTP server serving a
// generated MP4 through its generic extractor.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "bridge/http_bridge.hpp"
#include "integration/projects_bridge_client.hpp"
#include "lib/application.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "services/youtube/youtube_rules.hpp"
#include "services/youtube/youtube_service.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::BridgeClient;
using testing::BridgeReply;
using testing::EnvOverride;
using testing::TempDir;
using testing::write_file;

constexpr const char* kToken = "youtube-download-test-token-0123456789";
constexpr const char* kId = "dQw4w9WgXcQ";
// Every address the tests accept normalizes to this canonical form, and it is the form expected in
// the recorded yt-dlp argument lists.
constexpr const char* kCanonical = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

// A 2-second 160x120 H.264/AAC MP4 made with the real FFmpeg.
void make_mp4(const fs::path& path) {
    // Two lavfi inputs, a test pattern and a 440 Hz tone, are encoded together; "-t 2" caps the
    // length, "-shortest" ends at the shorter stream, and "-y" overwrites an existing output.
    auto r = platform::run_process(
        {.program = "/usr/bin/ffmpeg",
         .args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=15", "-f",
                  "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v", "libx264", "-preset",
                  "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path.string()}});
    // An ASSERT in a void helper returns only from this helper, so a caller such as SetUpTestSuite
    // goes on after a fatal failure.
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_TRUE(r->success()) << r->err;
}

// Names go through a std::set, so the result is sorted and comparable with a literal vector; with
// the error_code overload, a missing folder yields an empty list instead of throwing.
std::vector<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return {names.begin(), names.end()};
}

// Each progress event of one job as (percent, message), in arrival order.
class ProgressRecorder {
public:
    // The callback runs on whatever thread publishes the event, hence the lock; every other event
    // name is ignored, and each payload is expected to be valid JSON because the parse result is
    // dereferenced.
    explicit ProgressRecorder(EventHub& hub) : hub_(hub) {
        id_ = hub_.subscribe([this](const std::string& name, const std::string& payload) {
            if (name != "youtube-download-progress") return;
            std::lock_guard lock(mutex_);
            payloads_.push_back(*json::parse_strict(payload));
        });
    }
    // Unsubscribing here keeps the hub from calling a callback that captures a destroyed this.
    ~ProgressRecorder() { hub_.unsubscribe(id_); }
    // A copy is returned under the lock, so callers can iterate while new events keep arriving.
    std::vector<Json> payloads() {
        std::lock_guard lock(mutex_);
        return payloads_;
    }
    // Keeps arrival order and drops events of other jobs, so concurrent jobs can be checked
    // separately.
    std::vector<double> percents(const std::string& job) {
        std::vector<double> out;
        for (const auto& p : payloads()) {
            if (p["jobId"] == job) out.push_back(p["progressPercent"].get<double>());
        }
        return out;
    }

private:
    EventHub& hub_;
    std::uint64_t id_ = 0;
    std::mutex mutex_;
    std::vector<Json> payloads_;
};

class YoutubeDownload : public ::testing::Test {
protected:
    // The MP4 is made once for the whole suite and shared read-only, so FFmpeg runs once rather
    // than once per test.
    static void SetUpTestSuite() {
        media_ = new TempDir();
        make_mp4(media_->path() / "source.mp4");
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

    // The order matters: the tool is copied before anything can look for it, the bridge must be up
    // before the client calls, and the project must exist before its Temp folder is known.
    void SetUp() override {
        // The stand-in stands where an installed copy keeps its bundled tools: found before any
        // yt-dlp on the search path, where FFmpeg is taken from.
        fs::create_directories(app_dir_ / "binaries");
        // The scenario file is written separately, so overwriting only replaces the executable.
        fs::copy_file(VANTORA_FAKE_YTDLP, fake(), fs::copy_options::overwrite_existing);
        // Port 0 lets the bridge pick any free port, which is then handed to the client.
        auto port = bridge_.start(0);
        ASSERT_TRUE(port.has_value()) << port.error().message;
        port_ = *port;
        client_ = std::make_unique<BridgeClient>(port_, kToken);
        // Creating a project yields its folder; downloads for that project land in its Temp
        // subfolder.
        const BridgeReply created = call("projects_create", Json{{"name", "Downloads"}});
        ASSERT_TRUE(created.ok()) << created.body.dump();
        project_id_ = created.body["id"].get<std::string>();
        temp_ = fs::path(created.body["path"].get<std::string>()) / "Temp";
        // A default scenario gives every test a source and a call log even if it never calls
        // scenario itself.
        scenario({});
    }
    // The bridge is stopped before members are destroyed, so no request reaches a half-destroyed
    // Application.
    void TearDown() override { bridge_.stop(); }

    fs::path fake() const { return app_dir_ / "binaries" / "yt-dlp"; }
    fs::path calls_file() const { return app_dir_.path() / "calls.jsonl"; }
    // The stand-in's instructions for its next runs; the source video and a call log always.
    void scenario(Json j) {
        if (!j.contains("source")) j["source"] = (media_->path() / "source.mp4").string();
        j["calls"] = calls_file().string();
        write_file(fake().string() + ".scenario.json", j.dump());
    }
    // Each log line is one run's argument list as a JSON array; if the log does not exist, the
    // stream fails and the result is empty, which the failure table reads as zero runs.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> out;
        std::ifstream in(calls_file());
        for (std::string line; std::getline(in, line);) out.push_back(json::parse_strict(line)->get<std::vector<std::string>>());
        return out;
    }
    BridgeReply call(const std::string& command, std::optional<Json> input = std::nullopt) {
        return client_->call(command, std::move(input));
    }
    // The default job id matches the one the progress checks filter on.
    BridgeReply download(const std::string& url, const std::string& job = "job-1") {
        return call("youtube_download", Json{{"url", url}, {"projectId", project_id_}, {"jobId", job}});
    }

    // The resource dir is the temporary app dir, so binaries/yt-dlp is found there; the source dir
    // does not exist; the real search path is kept so FFmpeg is still found.
    static ToolSearchRoots roots_for(const fs::path& app_dir) {
        ToolSearchRoots roots;
        roots.resource_dir = app_dir;
        roots.source_dir = "/nonexistent/src";
        roots.search_path = platform::search_path_dirs();
        return roots;
    }

    static inline TempDir* media_ = nullptr;
    // Members initialize in declaration order: both temp dirs exist before env_ overrides HOME and
    // XDG, and env_ is in place before app_ reads its settings.
    TempDir home_;
    TempDir app_dir_;
    EnvOverride env_{{{"HOME", home_.path().string()},
                      {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                      {"XDG_DATA_HOME", (home_ / ".local" / "share").string()}}};
    // With model_download left empty, the Application is built with no model download.
    Application app_{roots_for(app_dir_.path()), ApplicationOptions{.model_download = std::nullopt}};
    // The bridge serves the Application's router, context and events, and checks the same token
    // the client sends.
    HttpBridge bridge_{app_.router(), app_.context(), app_.events(), {}, kToken};
    // Declared after app_, the recorder subscribes before any download and is destroyed first,
    // while the hub still exists.
    ProgressRecorder progress_{app_.events()};
    int port_ = 0;
    std::unique_ptr<BridgeClient> client_;
    std::string project_id_;
    fs::path temp_;
};

TEST_F(YoutubeDownload, AddressChecksThroughTheBridge) {
    // The last form has no scheme and trailing characters after the id; the expected reply keeps
    // only the first eleven id characters.
    const char* same_video[] = {"https://youtu.be/dQw4w9WgXcQ", "https://www.youtube.com/shorts/dQw4w9WgXcQ",
                                "https://www.youtube.com/embed/dQw4w9WgXcQ", "www.youtube.com/watch?v=dQw4w9WgXcQXYZ"};
    for (const char* url : same_video) {
        const auto reply = call("youtube_validate_url", Json{{"url", url}});
        ASSERT_TRUE(reply.ok()) << reply.body.dump();
        // The compact text is compared, so key order and explicit null fields are part of what is
        // checked.
        EXPECT_EQ(json::write_compact(reply.body),
                  std::string(R"({"valid":true,"videoId":"dQw4w9WgXcQ","normalizedUrl":")") + kCanonical +
                      R"(","errorMessage":null})")
            << url;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"https://youtu.be/dQw4w9WgXc", "Enter a valid YouTube video URL."},
        {"    ", "URL cannot be empty."},
    };
    for (const auto& [url, message] : refused) {
        const auto reply = call("youtube_validate_url", Json{{"url", url}});
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(json::write_compact(reply.body),
                  std::string(R"({"valid":false,"videoId":null,"normalizedUrl":null,"errorMessage":")") + message + "\"}");
    }
}

TEST_F(YoutubeDownload, DownloadsRenamesAfterTheTitleAndReportsProgressInOrder) {
    // Each stream the tool writes reports these percents; no "streams" key is given, so the tool's
    // default of two streams applies, as the progress sequence below shows.
    scenario({{"title", "AC/DC: Live?"}, {"percents", {0, 42.0, 100}}});
    const auto reply = download("https://youtu.be/dQw4w9WgXcQ?t=3");
    ASSERT_TRUE(reply.ok()) << reply.body.dump();

    // Each of '/', ':' and '?' becomes '-', and the space is kept: "AC/DC: Live?" gives "AC-DC-
    // Live-.mp4".
    const auto expected_path = temp_ / "AC-DC- Live-.mp4";
    // The size equals the source's because the tool writes a copy of the source as the merged
    // file.
    EXPECT_EQ(json::write_compact(reply.body),
              json::write_compact(Json{{"filePath", expected_path.string()},
                                       {"fileName", "AC-DC- Live-.mp4"},
                                       {"fileSizeBytes", fs::file_size(media_->path() / "source.mp4")},
                                       {"title", "AC/DC: Live?"}}));
    // The merged file was moved; the stream files were deleted by the tool.
    EXPECT_EQ(names_in(temp_), std::vector<std::string>{"AC-DC- Live-.mp4"});
    EXPECT_EQ(testing::read_file(expected_path), testing::read_file(media_->path() / "source.mp4"));

    // The exact argument lists, with the canonical address and FFmpeg's folder.
    const std::string ffmpeg_dir = fs::path(*find_tool_executable("ffmpeg", roots_for(app_dir_.path()))).parent_path().string();
    const std::string tmpl = (temp_ / "youtube_%(id)s.%(ext)s").string();
    // Two runs in order, the title query and then the download, both with the canonical address
    // even though a short link with "?t=3" was given.
    EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{youtube::title_args(ffmpeg_dir, kCanonical),
                                                              youtube::download_args(ffmpeg_dir, tmpl, kCanonical)}));

    // 5, 10, 15, then each stream's 0 → 100 % mapped to 15 → 90, 92 merging, 95 done.
    EXPECT_EQ(progress_.percents("job-1"), (std::vector<double>{5, 10, 15, 15, 46.5, 90, 15, 46.5, 90, 92, 95}));
    std::vector<std::string> messages;
    for (const auto& p : progress_.payloads()) {
        EXPECT_EQ(p["phase"], "downloading");
        std::vector<std::string> keys;
        for (const auto& [key, value] : p.items()) keys.push_back(key);
        // Key order is checked as well as the key set.
        EXPECT_EQ(keys, (std::vector<std::string>{"jobId", "phase", "progressPercent", "message"}));
        messages.push_back(p["message"].get<std::string>());
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Connecting to YouTube…", "Fetching video info…",
                                                  "Downloading video (best quality, up to 4K)…", "Downloading… 0.0%",
                                                  "Downloading… 42.0%", "Downloading… 100.0%", "Downloading… 0.0%",
                                                  "Downloading… 42.0%", "Downloading… 100.0%", "Merging video…",
                                                  "Download complete"}));
}

TEST_F(YoutubeDownload, ProgressOnStandardErrorCountsToo) {
    // With one stream and output on stderr, 50 % maps to 15 + 37.5 = 52.5, and no 92 merging step
    // appears.
    scenario({{"streams", 1}, {"percents", {50}}, {"progress_stream", "stderr"}});
    ASSERT_TRUE(download(kCanonical, "job-err").ok());
    EXPECT_EQ(progress_.percents("job-err"), (std::vector<double>{5, 10, 15, 52.5, 95}));
}

TEST_F(YoutubeDownload, FailedTitleQueryWithoutErrorTextStillDownloads) {
    // The title query exits with 1 but its error text is only whitespace, so the download goes on
    // with the fallback title.
    scenario({{"title_exit", 1}, {"title_stderr", "  \n"}, {"streams", 1}});
    const auto reply = download(kCanonical);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(reply.body["title"], "YouTube Video");
    EXPECT_EQ(reply.body["fileName"], "YouTube Video.mp4");
    EXPECT_TRUE(fs::is_regular_file(temp_ / "YouTube Video.mp4"));
}

TEST_F(YoutubeDownload, FailuresAndTheirTexts) {
    struct Case {
        const char* name;
        Json scenario;
        std::string url;
        std::string code, message;
        // Counted from the call log: a refused title query stops after one run, a failed download
        // after two, and a rejected address starts none.
        std::size_t runs;  // yt-dlp runs made
    };
    const Case cases[] = {
        {"title query refused", {{"title_exit", 1}, {"title_stderr", "ERROR: [youtube] dQw4w9WgXcQ: Private video\n"}},
         kCanonical, "YTDLP_FAILED", "Could not read YouTube video info: ERROR: [youtube] dQw4w9WgXcQ: Private video", 1},
        {"two error lines", {{"errors", {"ERROR: first problem", "ERROR: second problem"}}}, kCanonical, "YTDLP_FAILED",
         "YouTube download failed: ERROR: first problem ERROR: second problem", 2},
        {"failure without error lines", {{"errors", Json::array()}, {"exit", 2}}, kCanonical, "YTDLP_FAILED",
         "YouTube download failed: Unknown yt-dlp error.", 2},
        {"success without a file", {{"write", false}}, kCanonical, "YTDLP_FAILED",
         "Downloaded file not found in Temp folder.", 2},
        {"not an address", {}, "https://vimeo.com/1234", "INVALID_YOUTUBE_URL", "Enter a valid YouTube video URL.", 0},
        {"spaces only", {}, "   ", "INVALID_YOUTUBE_URL", "URL cannot be empty.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log makes each case count only its own runs.
        fs::remove(calls_file());
        scenario(c.scenario);
        const auto reply = download(c.url);
        // Every failure in the table, whether the tool's or the address check's, returns status
        // 400.
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.code(), c.code);
        EXPECT_EQ(reply.message(), c.message);
        EXPECT_EQ(calls().size(), c.runs);
    }
    // An unknown project id is rejected with its own code.
    const auto unknown = call("youtube_download", Json{{"url", kCanonical}, {"projectId", "nope"}, {"jobId", "j"}});
    EXPECT_EQ(unknown.code(), "PROJECT_NOT_FOUND");
}

TEST_F(YoutubeDownload, KeepsTheDownloadedNameWhenTheTitleNameIsTaken) {
    // A folder under the title's name: neither rename nor copy can put the file there.
    write_file(temp_ / "Taken.mp4" / "inside.txt", "x");
    scenario({{"title", "Taken"}, {"streams", 1}});
    const auto reply = download(kCanonical);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    // The path stays at the template name "youtube_" + id + ".mp4", while fileName still reports
    // the title's name.
    EXPECT_EQ(reply.body["filePath"], (temp_ / "youtube_dQw4w9WgXcQ.mp4").string());
    EXPECT_EQ(reply.body["fileName"], "Taken.mp4");
    EXPECT_TRUE(fs::is_regular_file(temp_ / "youtube_dQw4w9WgXcQ.mp4"));
}

TEST_F(YoutubeDownload, TakesItsOwnFileNotTheNewestInTemp) {
    // Another download's file in the same folder, written after this one's.
    write_file(temp_ / "other.mp4", "another download");
    // The other file's time is set an hour ahead, so picking the newest file in Temp would pick
    // the wrong one.
    fs::last_write_time(temp_ / "other.mp4", fs::file_time_type::clock::now() + std::chrono::hours(1));
    scenario({{"title", "Mine"}, {"streams", 1}});
    const auto reply = download(kCanonical);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(reply.body["filePath"], (temp_ / "Mine.mp4").string());
    EXPECT_EQ(testing::read_file(temp_ / "Mine.mp4"), testing::read_file(media_->path() / "source.mp4"));
    EXPECT_EQ(testing::read_file(temp_ / "other.mp4"), "another download");
    EXPECT_EQ(names_in(temp_), (std::vector<std::string>{"Mine.mp4", "other.mp4"}));
}

TEST_F(YoutubeDownload, ShutdownStopsARunningDownloadAndItsTool) {
    scenario({{"streams", 1}, {"percents", {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}}, {"delay_ms", 400}});
    // The download call blocks until it ends, so it runs on another thread with its own client.
    auto pending = std::async(std::launch::async, [&] {
        BridgeClient other(port_, kToken);
        return other.call("youtube_download", Json{{"url", kCanonical}, {"projectId", project_id_}, {"jobId", "slow"}});
    });
    // Wait until the tool reports its first percentage: it is running.
    for (int i = 0; i < 300 && progress_.percents("slow").size() < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(progress_.percents("slow").size(), 4u);
    // shut_down returns true here when it finishes within the 10 s limit.
    ASSERT_TRUE(app_.shut_down(std::chrono::seconds(10)));
    const auto reply = pending.get();
    EXPECT_EQ(reply.code(), "YTDLP_FAILED");
    EXPECT_EQ(reply.message(), "YouTube download failed: The download was stopped because Vantora is closing.");
    // Killed long before its last line (4 s of progress): no 95 %, no file.
    EXPECT_LT(progress_.percents("slow").size(), 8u);
    EXPECT_TRUE(names_in(temp_).empty());
    // A closing application starts no new download.
    const auto refused = download(kCanonical, "late");
    // After shutdown a new request still gets a reply, with the task-failure prefix instead of a
    // started download.
    EXPECT_EQ(refused.code(), "YTDLP_FAILED");
    EXPECT_TRUE(refused.message().starts_with("YouTube download task failed: ")) << refused.message();
}

TEST_F(YoutubeDownload, NoYtDlpAnywhere) {
    ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/checkout/src";
    // The search path holds only the empty home folder, and resource_dir is left at its default.
    roots.search_path = {home_.path()};
    auto found = youtube::locate_ytdlp(roots);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().code, "YTDLP_NOT_FOUND");
    EXPECT_EQ(found.error().message, "yt-dlp not found. Place yt-dlp in src/binaries/.");
    // A search path entry counts only as a file, and only after every bundled place.
    write_file(home_ / "yt-dlp", "#!/bin/sh\n");
    EXPECT_EQ(youtube::locate_ytdlp(roots), home_ / "yt-dlp");
    roots.resource_dir = app_dir_.path();
    // Once a resource dir with binaries/yt-dlp is set, the bundled copy wins over the search path
    // entry.
    EXPECT_EQ(youtube::locate_ytdlp(roots), fake());
}

// Debian's yt-dlp (the `yt-dlp` package) against a loopback HTTP server: the generic extractor
// takes the file, so our argument list, the line reading and the file search meet the real tool.
TEST(YoutubeRealTool, DownloadsFromLoopbackWithOurArguments) {
    const fs::path ytdlp = "/usr/bin/yt-dlp";
    // Skips rather than fails on machines without the tool.
    if (!fs::exists(ytdlp)) GTEST_SKIP() << "yt-dlp is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    const fs::path source = dir / "clip.mp4";
    make_mp4(source);
    const std::string bytes = testing::read_file(source);

    httplib::Server server;
    server.Get("/media/clip.mp4", [&](const httplib::Request&, httplib::Response& res) {
        // Each request gets the whole file, and the library handles byte ranges.
        res.set_content(bytes, "video/mp4");  // httplib answers Range requests from this too
    });
    // Binds to any free loopback port; a port of 0 or below means binding failed.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });
    // The socket already listens after binding; connections wait until the loop accepts them.

    const fs::path temp = dir / "Temp";
    fs::create_directories(temp);
    std::vector<std::pair<double, std::string>> seen;
    // Default roots hold no search folders, since the tool path and FFmpeg's folder are given
    // directly.
    const ToolSearchRoots roots;
    // The generic extractor names the video after the file.
    const youtube::DownloadSetup setup{
        .ytdlp = ytdlp, .ffmpeg_dir = "/usr/bin", .temp_dir = temp, .video_id = "clip", .roots = &roots};
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/media/clip.mp4";
    auto result = youtube::download_to_folder(setup, url, [&](double percent, std::string_view message) {
        seen.emplace_back(percent, std::string(message));
    });
    // Stopping and joining come before any ASSERT, so an early return cannot leave a joinable
    // std::thread, whose destructor would terminate the program.
    server.stop();
    serving.join();

    ASSERT_TRUE(result.has_value()) << result.error().code << ": " << result.error().message;
    EXPECT_EQ(result->title, "clip");
    EXPECT_EQ(result->fileName, "clip.mp4");
    EXPECT_EQ(result->filePath, (temp / "clip.mp4").string());
    EXPECT_EQ(result->fileSizeBytes, bytes.size());
    EXPECT_EQ(testing::read_file(temp / "clip.mp4"), bytes);
    EXPECT_EQ(names_in(temp), std::vector<std::string>{"clip.mp4"});

    // The tool's own percentage lines were read: its last one says 100 %, mapped to 90.
    ASSERT_GE(seen.size(), 5u);
    // The first three events are the fixed 5, 10 and 15 steps; index 2 holds the 15.
    EXPECT_EQ(seen.front(), (std::pair<double, std::string>{5, "Connecting to YouTube…"}));
    EXPECT_EQ(seen[2].first, 15);
    // Only events between the fixed opening steps and the final one are counted, and each must lie
    // in the 15–90 band.
    const auto from_tool = std::count_if(seen.begin() + 3, seen.end() - 1, [](const auto& s) {
        return s.first >= 15 && s.first <= 90 && s.second.starts_with("Downloading… ");
    });
    EXPECT_GE(from_tool, 1) << "no progress line of yt-dlp was recognised";
    // One stream, so no 92 merging step comes between the tool's last line at 90 and completion at
    // 95.
    EXPECT_EQ(seen[seen.size() - 2], (std::pair<double, std::string>{90, "Downloading… 100.0%"}));
    EXPECT_EQ(seen.back(), (std::pair<double, std::string>{95, "Download complete"}));
}

}  // namespace
}  // namespace vantora
