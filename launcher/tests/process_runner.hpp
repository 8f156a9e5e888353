#pragma once

// Starts a program directly (no shell) with chosen environment additions,
// working directory and stdin, and collects everything it writes.

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace hushtest {

struct RunOptions {
    std::string cwd;  // empty: the caller's
    std::vector<std::pair<std::string, std::string>> env;  // added or replaced
    std::string stdin_text;
};

struct RunResult {
    int exit_code = -1;    // -1 when killed by a signal
    int term_signal = 0;
    std::string out;
    std::string err;
};

struct Started {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
};

Started start_process(const std::vector<std::string>& argv, const RunOptions& options = {});
// Reads both streams to their end, then reaps the process.
RunResult finish_process(Started& process);
RunResult run_process(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace hushtest
