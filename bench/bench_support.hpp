#pragma once
// Small helpers shared by the benchmark programs: timing and running the plain-script side.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cpu_time.hpp"
#include "platform/process.hpp"

namespace vantora::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time (this process and its finished children) since construction: unlike wall time,
// it does not depend on what else the machine is doing.
class CpuClock {
public:
    CpuClock() : start_(platform::cpu_times()) {}
    double elapsed() const {
        const auto now = platform::cpu_times();
        return (now.self - start_.self) + (now.children - start_.children);
    }

private:
    platform::CpuTimes start_;
};

// One argument for /bin/sh, single-quoted.
inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string command_line(const std::string& program, const std::vector<std::string>& args) {
    std::string line = quoted(program);
    for (const auto& a : args) line += " " + quoted(a);
    return line;
}

// Runs a tool to its end; false (with its error output on stderr) when it fails.
inline bool run(const std::string& program, const std::vector<std::string>& args) {
    auto result = platform::run_process({.program = program, .args = args});
    if (!result || !result->success()) {
        std::fprintf(stderr, "%s failed: %s\n", program.c_str(), result ? result->err.c_str() : result.error().c_str());
        return false;
    }
    return true;
}

}  // namespace vantora::bench
