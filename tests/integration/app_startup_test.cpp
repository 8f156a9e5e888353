/*
 * Starts the built desktop program as a child process with only HOME and PATH set, reads the
 * address it announces on its first standard-output line, and drives its HTTP IPC commands with
 * the token in that address. RunningApp's constructor blocks until that line arrives or the
 * program exits, call() posts one command, and stop() comes last because it raises the cancel flag
 * and waits for the run to end. The tests check how the ffmpeg status is reported when the tool is
 * missing at start and appears later, or is present from the start.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <future>

#include "json/json.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;

// The real program, started in a clean environment whose search path is a folder the test controls.
class RunningApp {
public:
    RunningApp(const testing::TempDir& home, std::vector<std::string> program_args) {
        // A model already in the user's data folder keeps the start-up from downloading one.
        testing::write_file(home / ".local" / "share" / "Vantora" / "models" / "ggml-small-q5_1.bin", "ggml");
        // env -i drops the inherited environment, so the program sees only this HOME and a PATH
        // whose single folder is the test's bin directory, where each test links whichever tools
        // it wants found.
        std::vector<std::string> args = {"-i", "HOME=" + home.path().string(), "PATH=" + (home / "bin").string(),
                                         VANTORA_DESKTOP_BIN};
        args.insert(args.end(), program_args.begin(), program_args.end());
        // The run happens on its own thread so the constructor can wait on the promise while the
        // child keeps running; the lambda captures this, so the object must outlive the future.
        run_ = std::async(std::launch::async, [this, args] {
            platform::ProcessRequest request;
            request.program = "/usr/bin/env";
            request.args = args;
            request.stream_lines = platform::OutputStream::Stdout;
            request.on_line = [this](std::string_view line) {
                // Only the first standard-output line is kept, since a promise can be set just
                // once; later lines are ignored.
                if (!announced_) {
                    announced_ = true;
                    url_.set_value(std::string(line));
                }
            };
            request.cancel = &stop_;
            auto r = platform::run_process(request);
            // If the program exits before printing anything, the empty string unblocks the
            // constructor, which then leaves port at 0 and token empty.
            if (!announced_) url_.set_value("");
            return r;
        });
        url = url_.get_future().get();
        if (url.empty()) return;
        const auto colon = url.rfind(':');
        port = std::stoi(url.substr(colon + 1));
        token = url.substr(url.find("token=") + 6);
    }

    // Ends the program and returns what it wrote on standard error.
    std::string stop() {
        stop_ = true;
        auto r = run_.get();
        // Gives the child's standard error when it ran, or run_process's error text when it could
        // not be run.
        return r ? r->err : r.error();
    }

    json::Json call(const std::string& command) {
        httplib::Client client("127.0.0.1", port);
        // Every command is a POST to /ipc/<name> with an empty JSON object as body and the
        // announced token in the X-Vantora-Token header.
        auto r = client.Post(("/ipc/" + command).c_str(), {{"X-Vantora-Token", token}}, "{}", "application/json");
        EXPECT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        return json::parse_strict(r->body).value();
    }

    std::string url;
    int port = 0;
    std::string token;

private:
    std::atomic<bool> stop_{false};
    bool announced_ = false;
    std::promise<std::string> url_;
    std::future<std::expected<platform::ProcessResult, std::string>> run_;
};

TEST(AppStartup, WithoutFfmpegItStillServesAndLaterChecksSeeANewlyInstalledTool) {
    testing::TempDir home;
    fs::create_directories(home / "bin");
    // Port 0 is passed in; the real port is read back from the announced URL.
    RunningApp app(home, {"--serve", "--port", "0"});
    ASSERT_TRUE(app.url.starts_with("http://127.0.0.1:")) << app.url;
    EXPECT_EQ(app.token.size(), 64u);

    const auto at_start = app.call("ffmpeg_get_status");
    EXPECT_EQ(at_start["available"], false);
    EXPECT_EQ(at_start["errorCode"], "FFMPEG_NOT_FOUND");
    EXPECT_EQ(at_start["errorMessage"], "Bundled ffmpeg was not found. Place ffmpeg in src/binaries/.");
    EXPECT_TRUE(at_start["binaries"].is_null());

    // The tools appear only after start-up: the refresh and verify commands must find them, while
    // ffmpeg_get_status still returns exactly the start-up answer.
    fs::create_symlink("/usr/bin/ffmpeg", home / "bin" / "ffmpeg");
    fs::create_symlink("/usr/bin/ffprobe", home / "bin" / "ffprobe");
    for (const char* fresh : {"ffmpeg_refresh_status", "ffmpeg_verify"}) {
        const auto now = app.call(fresh);
        EXPECT_EQ(now["available"], true) << fresh;
        EXPECT_EQ(now["binaries"]["ffmpegPath"], (home / "bin" / "ffmpeg").string());
    }
    EXPECT_EQ(app.call("ffmpeg_get_status"), at_start);

    const auto err = app.stop();
    EXPECT_NE(err.find("[Vantora] FFmpeg unavailable: Bundled ffmpeg was not found. Place ffmpeg in src/binaries/.\n"),
              std::string::npos)
        << err;
}

TEST(AppStartup, WithFfmpegTheSetUpLineSaysVerified) {
    testing::TempDir home;
    fs::create_directories(home / "bin");
    fs::create_symlink("/usr/bin/ffmpeg", home / "bin" / "ffmpeg");
    fs::create_symlink("/usr/bin/ffprobe", home / "bin" / "ffprobe");
    // No display in this environment: a plain start serves instead of opening a window.
    RunningApp app(home, {});
    ASSERT_TRUE(app.url.starts_with("http://127.0.0.1:")) << app.url;
    EXPECT_EQ(app.call("ffmpeg_get_status")["available"], true);
    const auto err = app.stop();
    EXPECT_NE(err.find("[Vantora] FFmpeg binaries verified.\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace vantora
