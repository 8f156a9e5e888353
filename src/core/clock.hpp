#pragma once
#include <chrono>
#include <string>

namespace vantora {

using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// RFC 3339 in UTC with the offset written "+00:00"; the fraction has the fewest of 0, 3, 6 or 9
// digits that still shows the time exactly:
//   10:04:05.000000000 → "2025-03-01T10:04:05+00:00", 10:04:05.120 → "…T10:04:05.120+00:00",
//   10:04:05.000123 → "…T10:04:05.000123+00:00", 10:04:05.000000001 → "…T10:04:05.000000001+00:00".
std::string format_rfc3339(TimePoint t);
// "%Y%m%d_%H%M%S" in UTC, e.g. "20250301_100405".
std::string format_stamp(TimePoint t);

TimePoint now();
inline std::string now_rfc3339() { return format_rfc3339(now()); }
inline std::string now_stamp() { return format_stamp(now()); }

}  // namespace vantora
