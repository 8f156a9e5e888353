#pragma once
// The built program run as a user runs it from a terminal: a link of vantora-desktop in a folder of
// its own (the "installed" program, with the stand-in speech tool and model, and the stand-in
// yt-dlp, where it looks first), a fresh home folder per test, real FFmpeg on media made here.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "integration/processing_support.hpp"
#include "integration/projects_bridge_client.hpp"
#include "json/json.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace vantora::testing::cli {

namespace fs = std::filesystem;
using json::Json;

// What the stand-in speech tool hears, stretch after stretch.
inline const std::vector<std::string> kPhrases = {"hello world", "this is our test", "shorts appear here",
                                                  "one more phrase"};

// A plain grey picture (so burned captions are the only bright pixels of a short) at 320x180, 5 fps,
// with a spoken phrase every 10 s from 3 s on; AAC audio. Made with real FFmpeg and espeak-ng.
inline void make_talk(const fs::path& out, int seconds, bool moving_picture = false) {
    TempDir words;
    const int phrases = (seconds - 3 + 9) / 10;
    const std::string picture = moving_picture ? "testsrc2=size=320x180:rate=5" : "color=c=gray:size=320x180:rate=5";
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     picture + ":duration=" + std::to_string(seconds), "-f", "lavfi", "-i",
                                     "anullsrc=r=22050:cl=mono:d=" + std::to_string(seconds)};
    std::string graph;
    std::string mix = "[1:a]";
    for (int i = 0; i < phrases; ++i) {
        const fs::path wav = words / ("phrase_" + std::to_string(i) + ".wav");
        processing::run_tool("espeak-ng", {"-w", wav.string(), kPhrases[i % kPhrases.size()]});
        args.insert(args.end(), {"-i", wav.string()});
        graph += "[" + std::to_string(i + 2) + ":a]adelay=" + std::to_string((3 + 10 * i) * 1000) + ":all=1[p" +
                 std::to_string(i) + "];";
        mix += "[p" + std::to_string(i) + "]";
    }
    graph += mix + "amix=inputs=" + std::to_string(phrases + 1) + ":duration=first:normalize=0[a]";
    args.insert(args.end(), {"-filter_complex", graph, "-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-preset",
                             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-t", std::to_string(seconds),
                             out.string()});
    processing::run_tool("ffmpeg", args);
}

// The program "installed" in a folder of its own beside the build (a hard link, so nothing large is
// copied), with binaries/whisper/whisper-cli and binaries/yt-dlp the stand-ins, models/ggml-base.bin
// a model the stand-in accepts, and the face model the build ships.
class InstalledApp {
public:
    InstalledApp() : dir_(fs::path(VANTORA_DESKTOP_BIN).parent_path() / "tests") {
        bin_ = dir_ / "vantora-desktop";
        std::error_code ec;
        fs::create_hard_link(VANTORA_DESKTOP_BIN, bin_, ec);
        if (ec) fs::copy_file(VANTORA_DESKTOP_BIN, bin_);
        fs::create_directories(dir_ / "binaries" / "whisper");
        fs::create_symlink(VANTORA_FAKE_WHISPER_CLI, dir_ / "binaries" / "whisper" / "whisper-cli");
        fs::create_symlink(VANTORA_FAKE_YTDLP, dir_ / "binaries" / "yt-dlp");
        fs::create_directories(dir_ / "models");
        fs::copy_file(VANTORA_FACE_MODEL, dir_ / "models" / fs::path(VANTORA_FACE_MODEL).filename());
        write_file(dir_ / "models" / "ggml-base.bin", std::string("lmgg") + std::string(60, '\0'));
        hear({});
    }

    const fs::path& bin() const { return bin_; }
    const fs::path& dir() const { return dir_.path(); }

    // What the speech tool hears (kPhrases unless `extra` says otherwise), e.g. {"realtime_factor", 2}.
    void hear(Json extra) {
        Json script = {{"heard", {{"auto", kPhrases}, {"en", kPhrases}}}, {"detected", "en"}};
        for (auto& [key, value] : extra.items()) script[key] = value;
        write_file(dir_ / "models" / "ggml-base.bin.heard.json", script.dump());
    }
    // What the stand-in yt-dlp does next.
    void youtube(const Json& scenario) { write_file(dir_ / "binaries" / "yt-dlp.scenario.json", scenario.dump()); }

private:
    TempDir dir_;
    fs::path bin_;
};

// A user's home for one test: Documents/Vantora is its workspace.
class Home {
public:
    const fs::path& path() const { return dir_.path(); }
    fs::path operator/(std::string_view child) const { return dir_ / child; }
    fs::path workspace() const { return dir_ / "Documents" / "Vantora"; }

    // The environment the program runs in: nothing of the test's own but the system's tools.
    std::vector<std::string> env_args() const {
        return {"-i",
                "HOME=" + path().string(),
                "XDG_CONFIG_HOME=" + (dir_ / ".config").string(),
                "XDG_DATA_HOME=" + (dir_ / ".local" / "share").string(),
                "XDG_CACHE_HOME=" + (dir_ / ".cache").string(),
                "PATH=/usr/bin:/bin",
                "ASAN_OPTIONS=detect_leaks=0"};
    }

private:
    TempDir dir_;
};

struct Run {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end with standard output and error captured (so not a terminal).
inline Run run_cli(const InstalledApp& app, const Home& home, std::vector<std::string> args,
                   const std::optional<fs::path>& cwd = std::nullopt) {
    std::vector<std::string> all = home.env_args();
    all.push_back(app.bin().string());
    all.insert(all.end(), args.begin(), args.end());
    auto result = platform::run_process({.program = "/usr/bin/env", .args = all, .working_dir = cwd.value_or(home.path())});
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
    if (!result) return {};
    return {result->exit_code, result->out, result->err};
}

// The same program serving its bridge in the same home, as the window would show the workspace.
class ServedApp {
public:
    ServedApp(const InstalledApp& app, const Home& home) {
        std::vector<std::string> args = home.env_args();
        args.insert(args.end(), {app.bin().string(), "--serve", "--port", "0"});
        run_ = std::thread([this, args] {
            auto r = platform::run_process({.program = "/usr/bin/env",
                                            .args = args,
                                            .stream_lines = platform::OutputStream::Stdout,
                                            .on_line =
                                                [this](std::string_view line) {
                                                    std::lock_guard lock(mutex_);
                                                    if (url_.empty()) url_ = line;
                                                    changed_.notify_all();
                                                },
                                            .cancel = &stop_});
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !url_.empty() || ended_; });
        if (url_.empty()) return;
        const auto colon = url_.rfind(':');
        client_.emplace(std::stoi(url_.substr(colon + 1)), url_.substr(url_.find("token=") + 6));
    }
    ~ServedApp() {
        stop_ = true;
        run_.join();
    }

    bool up() const { return client_.has_value(); }
    BridgeReply call(const std::string& command, std::optional<Json> input = std::nullopt) {
        return client_->call(command, std::move(input));
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string url_;
    bool ended_ = false;
    std::optional<BridgeClient> client_;
    std::thread run_;
};

// Bright pixels (luma above 230) in the frame at `seconds` of a video: what white captions add to
// a grey picture.
inline std::size_t bright_pixels(const fs::path& video, double seconds) {
    auto frame = platform::run_process({.program = "/usr/bin/ffmpeg",
                                        .args = {"-hide_banner", "-loglevel", "error", "-ss", std::to_string(seconds),
                                                 "-i", video.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                                 "gray", "-"}});
    EXPECT_TRUE(frame && frame->success()) << video;
    if (!frame) return 0;
    std::size_t n = 0;
    for (const unsigned char c : frame->out) n += c > 230;
    return n;
}

// Processes whose command line mentions `needle` (other than this test program).
inline std::vector<std::string> processes_mentioning(const std::string& needle) {
    std::vector<std::string> found;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), {});
        for (char& c : cmdline) {
            if (c == '\0') c = ' ';
        }
        if (cmdline.find(needle) != std::string::npos) found.push_back(pid + ": " + cmdline);
    }
    return found;
}

// Every file below `folder` whose name contains one of `marks`.
inline std::vector<fs::path> files_named(const fs::path& folder, const std::vector<std::string>& marks) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const auto& m : marks) {
            if (name.find(m) != std::string::npos) found.push_back(it->path());
        }
    }
    return found;
}

}  // namespace vantora::testing::cli
