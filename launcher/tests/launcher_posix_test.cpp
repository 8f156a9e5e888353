// Runs the built launcher as a renamed copy in a scratch folder whose path has
// spaces and non-ASCII characters, in front of the test child or real FFmpeg.

#include "arg_lists.hpp"
#include "child_report.hpp"
#include "process_runner.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using hushtest::ChildReport;
using hushtest::RunOptions;
using hushtest::RunResult;
using hushtest::run_process;

namespace {

// Fixture giving each test a fresh temporary root holding a tools folder whose name has spaces and
// a non-ASCII letter, plus a separate working directory, so path handling in the launcher is
// exercised on every run.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place inside the string's buffer and creates the
        // directory, which is why pattern is passed as mutable data and then reused as the root.
        std::string pattern = (fs::temp_directory_path() / "hushlaunch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ / "tools dossier ü";
        // cwd_ differs from dir_ so tests can tell that the launcher finds its target beside
        // itself and not in the working directory.
        cwd_ = root_ / "work dir";
        fs::create_directories(dir_);
        fs::create_directories(cwd_);
    }
    void TearDown() override {
        std::error_code ignored;
        // Errors are swallowed so a failed cleanup never turns a passing test into a failure.
        fs::remove_all(root_, ignored);
    }

    // Copies a built program into the tools folder under a chosen name and makes it
    // owner-executable; copy_file throws if that name already exists, so each name can be placed
    // once per test.
    std::string place(const char* source, const std::string& name) {
        const fs::path to = dir_ / name;
        fs::copy_file(source, to);
        fs::permissions(to, fs::perms::owner_all);
        return to.string();
    }
    std::string place_launcher(const std::string& name) { return place(HUSHLAUNCH_EXE, name); }
    std::string place_child(const std::string& name) { return place(HUSHLAUNCH_TEST_CHILD, name); }

    // Runs launcher with args after it as argv; without a working directory in options it uses
    // cwd_, so the child's reported cwd is predictable.
    RunResult run(const std::string& launcher, const std::vector<std::string>& args,
                  RunOptions options = {}) {
        std::vector<std::string> argv = {launcher};
        argv.insert(argv.end(), args.begin(), args.end());
        if (options.cwd.empty()) options.cwd = cwd_.string();
        return run_process(argv, options);
    }

    fs::path root_, dir_, cwd_;
};

// Parses the test child's report from stdout; a parse failure records a non-fatal failure and
// returns a default report, so the caller's later expectations still run.
ChildReport parsed(const RunResult& result) {
    ChildReport report;
    EXPECT_TRUE(hushtest::parse_report(result.out, report)) << "child output: " << result.out;
    return report;
}

// Walks PATH entries split on ':' and returns the first executable name found, or empty. The
// condition start <= size lets the last entry be checked, and empty entries are skipped: PATH
// "/a::/b" checks /a/name, skips the empty entry, then checks /b/name.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        // find gives npos when no ':' remains, and min clamps that to the string's end.
        const auto end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

TEST_F(Launcher, RunsRealFfmpegAndReturnsItsOutputAndStatus) {
    const std::string ffmpeg = find_on_path("ffmpeg");
    ASSERT_FALSE(ffmpeg.empty()) << "FFmpeg is missing: install the Debian package ffmpeg";
    const std::string launcher = place_launcher("ffmpeg");
    // The launcher copy is named ffmpeg, so it looks for ffmpeg-real in its own folder; this
    // symlink points that name at the real FFmpeg.
    fs::create_symlink(ffmpeg, dir_ / "ffmpeg-real");

    const RunResult direct = run(ffmpeg, {"-version"});
    const RunResult via = run(launcher, {"-version"});
    EXPECT_EQ(via.out.rfind("ffmpeg version ", 0), 0u) << via.out;
    EXPECT_EQ(via.out, direct.out);
    EXPECT_EQ(via.exit_code, 0);

    // A failing run: FFmpeg's own error text and non-zero status come through.
    const std::vector<std::string> bad = {"-hide_banner", "-i", (root_ / "no such.mp4").string()};
    const RunResult direct_bad = run(ffmpeg, bad);
    const RunResult via_bad = run(launcher, bad);
    // The direct run must really fail, or matching statuses and error text would show nothing
    // about how failures come through.
    EXPECT_NE(direct_bad.exit_code, 0);
    EXPECT_EQ(via_bad.exit_code, direct_bad.exit_code);
    EXPECT_EQ(via_bad.err, direct_bad.err);
    EXPECT_NE(via_bad.err.find("no such.mp4"), std::string::npos) << via_bad.err;
}

// For each argument list in the shared table, the child must report its own path as argv[0]
// followed by the arguments exactly, the working directory unchanged, and an empty stderr.
TEST_F(Launcher, PassesArgumentListsUnchanged) {
    const std::string launcher = place_launcher("tool");
    const std::string target = place_child("tool-real");
    for (const auto& args : hushtest::argument_lists()) {
        const RunResult result = run(launcher, args);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        const ChildReport report = parsed(result);
        // The argv[0] the child sees is the target's full path, not the launcher's name.
        std::vector<std::string> expected = {target};
        expected.insert(expected.end(), args.begin(), args.end());
        EXPECT_EQ(report.args, expected);
        EXPECT_EQ(report.self, target);
        EXPECT_EQ(report.cwd, cwd_.string());
        EXPECT_EQ(result.err, "");
    }
}

// The target name is the launcher's stem plus "-real" with the last extension kept, so "tool.exe"
// maps to "tool-real.exe" and "yt-dlp" simply gains the suffix. Each case places its own pair of
// names in the same folder.
TEST_F(Launcher, FindsTargetByStemAndKeepsExtension) {
    const struct {
        const char* launcher;
        const char* target;
    } cases[] = {
        {"tool", "tool-real"},
        {"tool.exe", "tool-real.exe"},
        {"tool.x64", "tool-real.x64"},
        {"yt-dlp", "yt-dlp-real"},
        {"outil été", "outil été-real"},
    };
    for (const auto& c : cases) {
        const std::string target = place_child(c.target);
        const RunResult result = run(place_launcher(c.launcher), {"x"});
        EXPECT_EQ(result.exit_code, 0) << c.launcher;
        EXPECT_EQ(parsed(result).self, target) << c.launcher;
    }
}

TEST_F(Launcher, ReturnsChildExitStatus) {
    const std::string launcher = place_launcher("tool");
    place_child("tool-real");
    // The child picks its exit code from HUSHCHILD_EXIT; 0 and 255 cover both ends of the range an
    // exit status can carry.
    for (int code : {0, 1, 3, 42, 127, 255}) {
        const RunResult result = run(launcher, {}, {{}, {{"HUSHCHILD_EXIT", std::to_string(code)}}, {}});
        EXPECT_EQ(result.exit_code, code);
    }
}

// Shell convention: a tool killed by signal N is reported as 128 + N.
TEST_F(Launcher, ReportsSignalDeathAs128PlusSignal) {
    const std::string launcher = place_launcher("tool");
    place_child("tool-real");
    for (int sig : {SIGKILL, SIGSEGV, SIGTERM, SIGABRT}) {
        const RunResult result =
            run(launcher, {}, {{}, {{"HUSHCHILD_SIGNAL", std::to_string(sig)}}, {}});
        // A zero term_signal means the launcher exited normally, turning the child's signal into a
        // status instead of dying from it.
        EXPECT_EQ(result.term_signal, 0) << "the launcher itself must not die";
        EXPECT_EQ(result.exit_code, 128 + sig) << "signal " << sig;
    }
}

// Text fed to the launcher's stdin must reach the child, which echoes it into its report, and the
// child's stderr text must reach the launcher's stderr unchanged.
TEST_F(Launcher, SharesStdinStdoutAndStderrWithChild) {
    const std::string launcher = place_launcher("tool");
    place_child("tool-real");
    const RunResult result = run(launcher, {"a"},
                                 {{},
                                  {{"HUSHCHILD_ECHO_STDIN", "1"}, {"HUSHCHILD_STDERR", "warn ü\n"}},
                                  "line one\nline two ü\n"});
    EXPECT_EQ(result.exit_code, 0);
    const ChildReport report = parsed(result);
    EXPECT_TRUE(report.has_stdin);
    EXPECT_EQ(report.stdin_text, "line one\nline two ü\n");
    EXPECT_EQ(result.err, "warn ü\n");
}

TEST_F(Launcher, TerminatingLauncherTerminatesChild) {
    const std::string launcher = place_launcher("tool");
    place_child("tool-real");
    // start_process and finish_process are used separately so the launcher can be signalled while
    // the child blocks.
    hushtest::Started process = hushtest::start_process(
        {launcher}, {cwd_.string(), {{"HUSHCHILD_BLOCK", "1"}}, {}});
    // The child has written its report, so it is running; wait for that.
    char first = 0;
    // The first byte on stdout shows the child is running; a SIGTERM sent sooner could reach the
    // launcher before any child exists.
    ASSERT_EQ(read(process.out_fd, &first, 1), 1);
    ASSERT_EQ(kill(process.pid, SIGTERM), 0);
    const RunResult result = hushtest::finish_process(process);
    EXPECT_EQ(result.term_signal, 0);
    // The launcher survives and reports 128 + SIGTERM, which shows the signal was passed on to the
    // child and ended it.
    EXPECT_EQ(result.exit_code, 128 + SIGTERM);
}

// One way for the target to be unusable: a label for messages, the launcher's file name, and a
// step that sets up the folder.
struct FailureCase {
    const char* what;
    const char* launcher;
    std::function<void(const fs::path& dir)> prepare;
};

// In each case the launcher must exit with status 1 and write nothing to either stream. All cases
// share dir_, so each uses its own file names.
TEST_F(Launcher, ExitsOneSilentlyWhenTargetCannotRun) {
    const FailureCase cases[] = {
        {"no target at all", "lonely", [](const fs::path&) {}},
        {"only a target for another name", "other",
         [](const fs::path& dir) { fs::copy_file(HUSHLAUNCH_TEST_CHILD, dir / "tool-real"); }},
        {"target is a folder", "folder",
         [](const fs::path& dir) { fs::create_directory(dir / "folder-real"); }},
        {"target is a dangling symlink", "dangling",
         [](const fs::path& dir) { fs::create_symlink(dir / "gone", dir / "dangling-real"); }},
        {"target is not executable", "plain",
         [](const fs::path& dir) {
             fs::copy_file(HUSHLAUNCH_TEST_CHILD, dir / "plain-real");
             fs::permissions(dir / "plain-real", fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"target is not a program", "text",
         [](const fs::path& dir) {
             std::ofstream(dir / "text-real") << "just text\n";
             fs::permissions(dir / "text-real", fs::perms::owner_all);
         }},
        // A symlink resolves to the launcher's own name, "hushlaunch", whose
        // "hushlaunch-real" does not exist: deploy copies, not links.
        {"launcher reached through a symlink", "linked",
         [](const fs::path& dir) {
             fs::copy_file(HUSHLAUNCH_TEST_CHILD, dir / "linked-real");
             fs::copy_file(HUSHLAUNCH_EXE, dir / "hushlaunch");
             fs::create_symlink(dir / "hushlaunch", dir / "linked");
         }},
    };
    for (const auto& c : cases) {
        c.prepare(dir_);
        const fs::path launcher = dir_ / c.launcher;
        // prepare runs first, so a case that made the launcher name itself keeps it;
        // symlink_status counts that symlink as existing without following it.
        if (!fs::exists(fs::symlink_status(launcher))) place_launcher(c.launcher);
        // Stdin text is supplied so the silent failure is checked with input present as well.
        const RunResult result = run(launcher.string(), {"arg"}, {{}, {}, "ignored input"});
        EXPECT_EQ(result.exit_code, 1) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err, "") << c.what;
    }
}

}  // namespace
