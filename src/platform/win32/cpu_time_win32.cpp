#include <windows.h>

#include "platform/cpu_time.hpp"

namespace vantora::platform {

namespace {

double seconds(const FILETIME& t) {
    const ULARGE_INTEGER ticks{{t.dwLowDateTime, t.dwHighDateTime}};
    return static_cast<double>(ticks.QuadPart) / 1e7;  // 100-nanosecond units
}

}  // namespace

// Windows keeps no total for ended children outside a job object, so `children` stays 0 here;
// the figures that use it (benchmarks) run on Linux.
CpuTimes cpu_times() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return {};
    return {seconds(kernel) + seconds(user), 0};
}

}  // namespace vantora::platform
