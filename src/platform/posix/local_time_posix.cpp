/*
 * Converts a time point to the calendar date in the process's local time zone, and returns a
 * default LocalDate when that conversion fails.
 */
#include <ctime>

#include "platform/local_time.hpp"

namespace vantora::platform {

LocalDate local_date(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr) return {};
    return {parts.tm_year + 1900, static_cast<unsigned>(parts.tm_mon + 1), static_cast<unsigned>(parts.tm_mday)};
}

}  // namespace vantora::platform
