#pragma once

#include "acquisition/log_line.h"

namespace tz::acquisition {

// The PC's local date and time, with milliseconds, read once.
[[nodiscard]] ClockReading ReadLocalClock();

}  // namespace tz::acquisition
