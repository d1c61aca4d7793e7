#pragma once

#include "acquisition/log_line.h"

#include <chrono>

namespace tz::acquisition {

// The PC's local date and time, with milliseconds, read once.
[[nodiscard]] ClockReading ReadLocalClock();

// The PC's local date and time of a moment taken earlier (a report's arrival).
[[nodiscard]] ClockReading LocalClockAt(std::chrono::system_clock::time_point moment);

}  // namespace tz::acquisition
