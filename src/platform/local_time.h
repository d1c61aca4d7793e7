#pragma once

// The PC's local calendar time, as the system's time-zone rules give it.

#include <ctime>

namespace tz::platform {

struct LocalTime {
    std::tm fields{};           // tm_year from 1900, tm_mon from 0, as <ctime> has them
    long utcOffsetSeconds = 0;  // local time minus UTC at that moment (daylight saving included)
};

// The local time of a moment given in seconds since 1970 (UTC).
[[nodiscard]] LocalTime LocalTimeOf(std::time_t moment);

}  // namespace tz::platform
