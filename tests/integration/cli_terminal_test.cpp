// vantora-desktop shorts on a real terminal (tmux): the progress bars draw in place and finish on
// one line each, a pipe gets plain lines only, and Ctrl+C during transcription cancels the job:
// status 130 long before the transcription could have ended, no child left, no partial file.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "integration/cli_support.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json::Json;
using testing::cli::Home;
using testing::cli::InstalledApp;

// A tmux server of the test's own with one 100x40 window running `run.sh` in the home folder.
// The script runs the program with standard error to err.log, writes its exit status to
// "status" and then keeps the window (and so the screen) until the server ends.
class Terminal {
public:
    Terminal(const InstalledApp& app, const Home& home, const std::vector<std::string>& args) : home_(home) {
        std::string command = "exec /usr/bin/env";
        for (const auto& a : home.env_args()) command += " '" + a + "'";
        command += " '" + app.bin().string() + "'";
        for (const auto& a : args) command += " '" + a + "'";
        // The script catches Ctrl+C itself only to go on to the status line; the program gets it too.
        testing::write_script(home / "run.sh", "trap ':' INT\n(" + command + ") 2> err.log\n"
                                               "echo $? > status.tmp && mv status.tmp status\n"
                                               "exec sleep 3600\n");
        socket_ = (home / "tmux.sock").string();
        tmux({"-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "40", "-s", "cli", "-c",
              home.path().string(), "exec ./run.sh"});
    }
    ~Terminal() { tmux({"kill-server"}); }

    // What the window shows now, line by line, trailing blanks dropped.
    std::vector<std::string> screen() {
        const auto shown = tmux({"capture-pane", "-p", "-t", "cli"});
        std::vector<std::string> lines;
        std::size_t pos = 0;
        while (pos < shown.size()) {
            auto end = shown.find('\n', pos);
            if (end == std::string::npos) end = shown.size();
            std::string line = shown.substr(pos, end - pos);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            pos = end + 1;
        }
        return lines;
    }
    void press(const std::string& keys) { tmux({"send-keys", "-t", "cli", keys}); }

    // The program's exit status once it has ended, or none after `bound`.
    std::optional<int> wait_end(std::chrono::seconds bound) {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(home_ / "status")) return std::stoi(testing::read_file(home_ / "status"));
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }
    std::string err() const { return testing::read_file(home_ / "err.log"); }

private:
    std::string tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"-S", socket_});
        auto r = platform::run_process({.program = "/usr/bin/tmux", .args = args});
        EXPECT_TRUE(r && r->success()) << "tmux " << args[2] << ": " << (r ? r->err : r.error());
        return r ? r->out : "";
    }
    const Home& home_;
    std::string socket_;
};

std::vector<std::string> lines_with(const std::vector<std::string>& lines, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& l : lines) {
        if (l.find(text) != std::string::npos) found.push_back(l);
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

class CliTerminal : public ::testing::Test {
protected:
    InstalledApp app_;
    Home home_;
};

TEST_F(CliTerminal, ProgressBarsDrawInPlaceAndFinishOnOneLineEach) {
    // Two shorts; speech heard at a twentieth of real time, so the bars are seen moving.
    testing::cli::make_talk(home_ / "talk.mp4", 65);
    app_.hear({{"realtime_factor", 0.05}});
    Terminal terminal(app_, home_, {"shorts", "talk.mp4", "--out", "out"});

    // While the job runs, a bar shows a share below 100 % with the time left.
    const std::regex moving(R"(Transcribing speech +\[[=> ]+\] +[0-9]{1,2}%  [0-9]+:[0-9]{2} left)");
    bool seen_moving = false;
    std::optional<int> status;
    for (int i = 0; i < 3000 && !status; ++i) {
        for (const auto& line : terminal.screen()) seen_moving = seen_moving || std::regex_search(line, moving);
        status = terminal.wait_end(0s);
        std::this_thread::sleep_for(20ms);
    }
    if (!status) status = terminal.wait_end(120s);
    ASSERT_EQ(status, 0) << terminal.err();
    EXPECT_TRUE(seen_moving) << "no moving transcription bar was seen";

    const auto screen = terminal.screen();
    // Each task on exactly one line, finished.
    for (const std::string task : {"Importing talk.mp4", "Transcribing speech", "Short 1/2", "Short 2/2"}) {
        const auto lines = lines_with(screen, task + " ");
        ASSERT_EQ(lines.size(), 1u) << task << " on " << lines.size() << " lines:\n" << joined(screen);
        EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"(\[=+\] 100%  done in [0-9]+:[0-9]{2}$)")))
            << lines[0];
        EXPECT_LE(lines[0].size(), 99u);
    }
    // Then where the shorts are.
    EXPECT_EQ(lines_with(screen, "2 shorts in " + (home_ / "out").string() + " (project \"talk\"):").size(), 1u)
        << joined(screen);
    EXPECT_EQ(lines_with(screen, "short_001_30s.mp4").size(), 1u) << joined(screen);
    EXPECT_EQ(lines_with(screen, "short_002_30s.mp4").size(), 1u) << joined(screen);
}

TEST_F(CliTerminal, APipeGetsPlainLinesOnly) {
    // Shorter than one window: one short of its whole length.
    testing::cli::make_talk(home_ / "talk.mp4", 12);
    const auto run = testing::cli::run_cli(app_, home_, {"shorts", "talk.mp4", "--out", "out"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    for (const std::string task : {"Importing talk.mp4", "Transcribing speech", "Short 1/1"}) {
        EXPECT_NE(run.out.find(task + ": started\n"), std::string::npos) << task << "\n" << run.out;
        EXPECT_TRUE(std::regex_search(run.out, std::regex(task + R"(: done in [0-9]+:[0-9]{2}\n)"))) << task << "\n"
                                                                                                     << run.out;
    }
    EXPECT_NE(run.out.find("1 short in "), std::string::npos) << run.out;
}

TEST_F(CliTerminal, CtrlCDuringTranscriptionCancelsTheJobCleanly) {
    // The language is told at once; the 65 s of speech would then take over three minutes to hear.
    testing::cli::make_talk(home_ / "talk.mp4", 65);
    const fs::path calls = home_ / "whisper_calls.jsonl";
    app_.hear({{"realtime_factor", {{"en", 3.0}}}, {"calls", calls.string()}});
    Terminal terminal(app_, home_, {"shorts", "talk.mp4", "--out", "out"});

    // Until the bar is up and the speech tool is hearing the first chunk.
    const auto until = std::chrono::steady_clock::now() + 120s;
    bool hearing = false;
    while (!hearing && std::chrono::steady_clock::now() < until) {
        hearing = !lines_with(terminal.screen(), "Transcribing speech").empty() && fs::exists(calls) &&
                  testing::read_file(calls).find("transcribe_chunk_0.wav") != std::string::npos &&
                  !testing::cli::processes_mentioning(app_.dir().string() + "/models").empty();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(hearing) << joined(terminal.screen()) << terminal.err();
    ASSERT_EQ(testing::cli::files_named(home_.workspace(), {"transcribe_chunk_"}).size(), 1u);

    const auto pressed = std::chrono::steady_clock::now();
    terminal.press("C-c");
    const auto status = terminal.wait_end(60s);
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    ASSERT_TRUE(status.has_value()) << "still running a minute after Ctrl+C";
    EXPECT_EQ(*status, 130) << terminal.err();
    EXPECT_NE(terminal.err().find("Cancelled.\n"), std::string::npos) << terminal.err();
    // Well before the transcription's own end (minutes away): the job was stopped, not waited for.
    EXPECT_LT(took, 20.0);
    std::cout << "[ figures  ] Ctrl+C to exit: " << took << " s" << std::endl;

    // No tool the job started is left: neither the speech tool nor an FFmpeg.
    EXPECT_EQ(testing::cli::processes_mentioning(app_.dir().string()), std::vector<std::string>{});
    EXPECT_EQ(testing::cli::processes_mentioning(home_.path().string() + "/Documents"), std::vector<std::string>{});
    // Nothing half-made: no chunk audio, no partial render or copy, no short, nothing in out/.
    EXPECT_EQ(testing::cli::files_named(home_.workspace(), {".partial", "transcribe_chunk_", ".tmp", "short_"}),
              std::vector<fs::path>{});
    EXPECT_TRUE(!fs::exists(home_ / "out") || fs::is_empty(home_ / "out"));
}

}  // namespace
}  // namespace vantora
