#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"

namespace vantora::platform {

enum class OutputStream { Stdout, Stderr, Both };

// One hidden child process: no shell, no console, its own process group, standard input closed.
struct ProcessRequest {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> working_dir;
    // Variables set (or replaced) in the child's environment on top of this process's own;
    // the parent's environment is never changed.
    std::vector<std::pair<std::string, std::string>> env;

    // When set, that stream is read line by line (8 KiB buffered) and each complete line is passed,
    // without its "\n" or "\r\n" and decoded as UTF-8 with replacement, to on_line on the runner's
    // thread. A final line without a newline is passed too. That stream is then not captured.
    // With Both, lines of the two streams reach on_line in the order they are read, each stream
    // split on its own.
    std::optional<OutputStream> stream_lines;
    std::function<void(std::string_view line)> on_line;

    // When set, standard output is neither captured nor split into lines: every chunk read from it
    // is passed as it comes, in order, to on_stdout_bytes on the runner's thread (binary output such
    // as raw pictures, of any length). Standard error is handled as above.
    std::function<void(std::string_view bytes)> on_stdout_bytes;

    // Polled while the child runs; once true the whole process group is killed.
    const std::atomic<bool>* cancel = nullptr;

    // Captured bytes kept per stream; past this only the newest bytes are kept.
    std::size_t capture_limit = 64 * 1024 * 1024;
};

struct ProcessResult {
    // Exit code when the child exited normally; -1 when it was ended by a signal.
    int exit_code = -1;
    // The signal that ended it, 0 when it exited.
    int term_signal = 0;
    // True when the runner killed it because `cancel` was set.
    bool cancelled = false;
    // Raw bytes; decode with decode_utf8_lossy where text is wanted.
    std::string out;
    std::string err;

    bool success() const { return term_signal == 0 && exit_code == 0 && !cancelled; }
};

// Starts the child and waits for it. Both pipes are drained concurrently, so a child that writes
// a lot to either stream never stalls. Fails only when the child cannot be started; the error's
// message is the system's own text ("No such file or directory"), for callers to put behind
// their context. Safe to call from any thread.
std::expected<ProcessResult, std::string> run_process(const ProcessRequest& request);

}  // namespace vantora::platform
