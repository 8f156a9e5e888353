#pragma once

namespace vantora::platform {

// Processor time used so far, in seconds (user + system): by this process's own threads, and by
// its child processes that have ended and been waited for (each with its own waited-for
// children). Differences of two readings measure work independently of how busy the machine is.
struct CpuTimes {
    double self = 0;
    double children = 0;
};

CpuTimes cpu_times();

}  // namespace vantora::platform
