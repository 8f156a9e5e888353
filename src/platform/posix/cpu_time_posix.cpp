/*
 * Reports the CPU seconds, user plus system, used by this process and by its children that have
 * been waited for, as getrusage gives them.
 */
#include <sys/resource.h>

#include "platform/cpu_time.hpp"

namespace vantora::platform {

namespace {

double total_seconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        // tv_usec counts microseconds, so 1 s and 250000 µs give 1.25 seconds.
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

CpuTimes cpu_times() {
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return {total_seconds(self), total_seconds(children)};
}

}  // namespace vantora::platform
