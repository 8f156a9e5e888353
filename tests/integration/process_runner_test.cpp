/*
 * Runs real child processes through run_process and checks what comes back. It covers draining
 * both output pipes at once, exit codes and signals, arguments passed without a shell, line
 * streaming on one or both streams, raw standard output chunks, the capture limit, cancelling a
 * whole process group, the working folder, closed input, environment overrides and start failures.
 * Most tests go through sh, which runs a script with /bin/sh -c on top of whatever request fields
 * the test has already set. The environment test changes this process's own environment and clears
 * its variables again before it ends.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace vantora::platform {
namespace {

// Sets only the program and its arguments, so the caller's streaming, cancel, env and capture
// settings pass through unchanged. A start failure is reported by the EXPECT; the empty
// ProcessResult returned then lets the remaining checks fail instead of dereferencing a missing
// value.
ProcessResult sh(const std::string& script, ProcessRequest request = {}) {
    request.program = "/bin/sh";
    request.args = {"-c", script};
    auto r = run_process(request);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r.value_or(ProcessResult{});
}

TEST(ProcessRunner, LargeOutputOnBothStreamsDoesNotStall) {
    // Far beyond a pipe's 64 KiB buffer on both streams, written in the order that deadlocks a
    // runner reading one stream to the end before the other.
    const auto r = sh("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o");
    EXPECT_TRUE(r.success());
    EXPECT_EQ(r.out.size(), 3000000u);
    EXPECT_EQ(r.err.size(), 3000000u);
    // find_first_not_of returning npos shows every byte is the letter written to that stream, so
    // nothing from the other stream was mixed in.
    EXPECT_EQ(r.out.find_first_not_of('o'), std::string::npos);
    EXPECT_EQ(r.err.find_first_not_of('e'), std::string::npos);
}

TEST(ProcessRunner, ExitCodesAndSignals) {
    for (int code : {0, 1, 7, 255}) {
        const auto r = sh("exit " + std::to_string(code));
        EXPECT_EQ(r.exit_code, code);
        EXPECT_EQ(r.term_signal, 0);
        EXPECT_EQ(r.success(), code == 0);
    }
    // The shell sends SIGTERM to itself, so the runner reports the signal with exit_code -1.
    // cancelled stays false because the runner did not stop it.
    const auto killed = sh("kill -TERM $$");
    EXPECT_EQ(killed.term_signal, SIGTERM);
    EXPECT_EQ(killed.exit_code, -1);
    EXPECT_FALSE(killed.success());
    EXPECT_FALSE(killed.cancelled);
}

TEST(ProcessRunner, ArgumentsReachTheChildVerbatim) {
    // No shell is involved, so "$HOME" and "; rm -rf /" arrive as plain text. printf takes "%s|"
    // as its format and repeats it for each of the seven remaining arguments; the empty one yields
    // a lone "|".
    const std::vector<std::string> args = {"%s|", "a b", "$HOME", "; rm -rf /", "\"quoted\"", "", "tab\there", "ünï"};
    auto r = run_process({.program = "/usr/bin/printf", .args = args});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->out, "a b|$HOME|; rm -rf /|\"quoted\"||tab\there|ünï|");
}

TEST(ProcessRunner, StreamsLinesOfOneStreamAndCapturesTheOther) {
    ProcessRequest request;
    std::vector<std::string> lines;
    request.stream_lines = OutputStream::Stdout;
    request.on_line = [&](std::string_view line) { lines.emplace_back(line); };
    // Traced: "first\r\n" gives "first" with the CR dropped, "\n\n" gives an empty line, byte 0xFF
    // becomes U+FFFD (EF BF BD), and "last" has no newline but is still delivered when the stream
    // ends. The 2 MB on standard error, far past a pipe buffer, shows the captured stream keeps
    // draining while the other is streamed.
    const auto r = sh("printf 'first\\r\\nsecond\\n\\nbad \\377 byte\\n'; head -c 2000000 /dev/zero >&2; printf 'last'",
                      request);
    EXPECT_TRUE(r.success());
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "bad \xEF\xBF\xBD byte", "last"}));
    // A streamed stream is handed to on_line only and is not captured as well.
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err.size(), 2000000u);
}

TEST(ProcessRunner, StreamsStandardError) {
    ProcessRequest request;
    std::vector<std::string> lines;
    request.stream_lines = OutputStream::Stderr;
    request.on_line = [&](std::string_view line) { lines.emplace_back(line); };
    const auto r = sh("echo out; echo 'frame=1' >&2; echo 'frame=2' >&2", request);
    EXPECT_EQ(lines, (std::vector<std::string>{"frame=1", "frame=2"}));
    EXPECT_EQ(r.out, "out\n");
}

TEST(ProcessRunner, StreamsLinesOfBothStreamsEachSplitOnItsOwn) {
    ProcessRequest request;
    std::vector<std::string> lines;
    request.stream_lines = OutputStream::Both;
    request.on_line = [&](std::string_view line) { lines.emplace_back(line); };
    // A half line on one stream must not be glued to a line of the other; the sleeps fix the order.
    const auto r = sh("printf 'out-a'; sleep 0.2; echo 'err-1' >&2; sleep 0.2; echo '-b'; printf 'err-tail' >&2", request);
    EXPECT_TRUE(r.success());
    // "out-a" waits in the stdout buffer until "-b\n" completes it, so "err-1" comes first, and
    // "err-tail" is flushed when its stream closes.
    EXPECT_EQ(lines, (std::vector<std::string>{"err-1", "out-a-b", "err-tail"}));
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.err.empty());
}

TEST(ProcessRunner, HandsStandardOutputOverRawWhileStreamingStandardErrorLines) {
    ProcessRequest request;
    std::string bytes;
    std::size_t chunks = 0;
    std::vector<std::string> lines;
    request.stream_lines = OutputStream::Stderr;
    request.on_line = [&](std::string_view line) { lines.emplace_back(line); };
    request.on_stdout_bytes = [&](std::string_view chunk) {
        bytes.append(chunk);
        ++chunks;
    };
    // Binary output (NUL bytes, CR LF that no line splitter may touch) far beyond a pipe's buffer,
    // with standard error lines between its parts.
    const auto r = sh("printf 'P5\\r\\n\\000\\377'; echo 'info 1' >&2; head -c 1000000 /dev/zero; echo 'info 2' >&2",
                      request);
    EXPECT_TRUE(r.success());
    // 6 header bytes plus one million zero bytes, with neither the CR LF nor the NULs altered.
    ASSERT_EQ(bytes.size(), 6u + 1000000u);
    // The length argument is needed because the literal holds a NUL that would otherwise end the
    // string.
    EXPECT_EQ(bytes.substr(0, 6), std::string("P5\r\n\0\xff", 6));
    EXPECT_EQ(bytes.find_first_not_of('\0', 6), std::string::npos);
    // More than one chunk shows the bytes are passed on as they are read, not once at the end.
    EXPECT_GT(chunks, 1u);
    EXPECT_EQ(lines, (std::vector<std::string>{"info 1", "info 2"}));
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.err.empty());
}

TEST(ProcessRunner, CaptureKeepsTheNewestBytesPastTheLimit) {
    ProcessRequest request;
    // With a limit of 10, the 26 letters leave only the last 10, "qrstuvwxyz".
    request.capture_limit = 10;
    const auto r = sh("printf 'abcdefghijklmnopqrstuvwxyz' >&2", request);
    EXPECT_EQ(r.err, "qrstuvwxyz");
}

// Running or sleeping; a killed orphan may linger as a zombie until some ancestor reaps it.
bool alive(int pid) {
    // Polls up to 50 times, 20 ms apart (about one second), and returns false as soon as the
    // process is gone or dead; true only if it stayed running the whole time.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string stat;
        try {
            stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
        } catch (const std::exception&) {
            // No /proc entry: the process has already been reaped.
            return false;
        }
        // The state letter follows ") " after the command name, which may itself contain ')',
        // hence rfind.
        const auto state = stat.substr(stat.rfind(')') + 2, 1);
        if (state == "Z" || state == "X") return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ProcessRunner, CancelKillsTheWholeProcessGroup) {
    testing::TempDir dir;
    std::atomic<bool> cancel{false};
    ProcessRequest request;
    request.cancel = &cancel;
    // The grandchild keeps the pipes open: only a kill of the whole group lets the run end.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    // The shell backgrounds a 60 s sleep, records its pid and waits for it; the canceller fires
    // after 300 ms.
    const auto r = sh("sleep 60 & echo $! > " + (dir / "grandchild").string() + "; wait", request);
    canceller.join();
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.term_signal, SIGKILL);
    EXPECT_FALSE(r.success());
    const auto grandchild = std::stoi(testing::read_file(dir / "grandchild"));
    EXPECT_FALSE(alive(grandchild)) << "grandchild still running";
}

TEST(ProcessRunner, CancelReachesAChildThatClosedItsStreams) {
    std::atomic<bool> cancel{false};
    ProcessRequest request;
    request.cancel = &cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    // exec points the shell's outputs at /dev/null, so its pipes close at once and end of file
    // cannot end the run; only the cancel can.
    const auto r = sh("exec >/dev/null 2>&1; sleep 60", request);
    canceller.join();
    EXPECT_TRUE(r.cancelled);
}

TEST(ProcessRunner, WorkingFolderAndClosedInput) {
    testing::TempDir dir;
    ProcessRequest request;
    request.working_dir = dir.path();
    // cat reads standard input; with input closed it ends at once and prints nothing, so the
    // output is just the folder and "done".
    const auto r = sh("pwd; cat; echo done", request);
    EXPECT_EQ(r.out, dir.path().string() + "\ndone\n");
}

TEST(ProcessRunner, EnvironmentOverridesReachOnlyTheChild) {
    ::setenv("VANTORA_RUNNER_KEPT", "kept", 1);
    ::setenv("VANTORA_RUNNER_REPLACED", "old", 1);
    ProcessRequest request;
    // The added value holds '=', which must reach the child whole.
    request.env = {{"VANTORA_RUNNER_REPLACED", "new value"}, {"VANTORA_RUNNER_ADDED", "a=b"}};
    const auto r = sh("env | grep '^VANTORA_RUNNER_' | sort", request);
    EXPECT_EQ(r.out, "VANTORA_RUNNER_ADDED=a=b\nVANTORA_RUNNER_KEPT=kept\nVANTORA_RUNNER_REPLACED=new value\n");
    // Overrides go to the child only; this process still sees its old values.
    EXPECT_STREQ(::getenv("VANTORA_RUNNER_REPLACED"), "old");
    EXPECT_EQ(::getenv("VANTORA_RUNNER_ADDED"), nullptr);
    // Without overrides the child sees this process's environment as it is.
    EXPECT_EQ(sh("printf %s \"$VANTORA_RUNNER_REPLACED\"").out, "old");
    ::unsetenv("VANTORA_RUNNER_KEPT");
    ::unsetenv("VANTORA_RUNNER_REPLACED");
}

TEST(ProcessRunner, StartFailuresCarryTheSystemText) {
    testing::TempDir dir;
    auto missing = run_process({.program = dir / "no-such-tool"});
    ASSERT_FALSE(missing.has_value());
    // The error text is the system's description of the start failure.
    EXPECT_EQ(missing.error(), "No such file or directory");

    testing::write_file(dir / "not-executable", "#!/bin/sh\n");
    auto denied = run_process({.program = dir / "not-executable"});
    ASSERT_FALSE(denied.has_value());
    // The file exists but lacks execute permission.
    EXPECT_EQ(denied.error(), "Permission denied");

    ProcessRequest bad_dir;
    bad_dir.program = "/bin/true";
    bad_dir.working_dir = dir / "missing-folder";
    // A missing working folder also stops the start; its text is not checked here.
    EXPECT_FALSE(run_process(bad_dir).has_value());
}

}  // namespace
}  // namespace vantora::platform
