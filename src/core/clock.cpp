/*
 * Formats nanosecond time points as UTC text; split, shared by both formatters, floors to whole
 * days to get the calendar date and the time since midnight.
 */
#include "core/clock.hpp"

#include <fmt/format.h>

namespace vantora {

namespace {

struct Civil {
    std::chrono::year_month_day date;
    std::chrono::hh_mm_ss<std::chrono::nanoseconds> time;
};

Civil split(TimePoint t) {
    // floor keeps the time of day non-negative for instants before the epoch, where truncation
    // would not.
    const auto day = std::chrono::floor<std::chrono::days>(t);
    return {std::chrono::year_month_day{day}, std::chrono::hh_mm_ss{t - day}};
}

}  // namespace

std::string format_rfc3339(TimePoint t) {
    const auto [date, time] = split(t);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                  time.hours().count(), time.minutes().count(), time.seconds().count());
    const auto nanos = time.subseconds().count();
    // Chooses the shortest exact fraction: 120000000 ns divides by 1000000 and prints .120, while
    // 123000 ns divides only by 1000 and prints .000123.
    if (nanos == 0) {
        // whole second: no fraction
    } else if (nanos % 1'000'000 == 0) {
        out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
        out += fmt::format(".{:06}", nanos / 1'000);
    } else {
        out += fmt::format(".{:09}", nanos);
    }
    out += "+00:00";
    return out;
}

std::string format_stamp(TimePoint t) {
    const auto [date, time] = split(t);
    return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

// time_point_cast truncates if the system clock ticks finer than nanoseconds.
TimePoint now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

}  // namespace vantora
