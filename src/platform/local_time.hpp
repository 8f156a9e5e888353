#pragma once
#include <chrono>

namespace vantora::platform {

// A calendar day in the user's own time zone.
struct LocalDate {
    int year = 1970;
    unsigned month = 1;  // 1–12
    unsigned day = 1;    // 1–31
};

// The day `t` falls on where the user is (the system's time zone setting).
LocalDate local_date(std::chrono::system_clock::time_point t);

}  // namespace vantora::platform
