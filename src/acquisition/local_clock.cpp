/*
 * Splits a system clock moment into whole seconds, which the platform layer converts to local
 * calendar fields, and a remainder that supplies the milliseconds.
 */
#include "acquisition/local_clock.h"

#include "platform/local_time.h"

#include <cstdint>

namespace tz::acquisition {

ClockReading ReadLocalClock() {
    return LocalClockAt(std::chrono::system_clock::now());
}

ClockReading LocalClockAt(std::chrono::system_clock::time_point moment) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
    // Floor division, so that a moment before 1970 still has its milliseconds in 0..999.
    std::int64_t seconds = sinceEpoch / 1'000'000'000;
    std::int64_t nanoseconds = sinceEpoch % 1'000'000'000;
    // Division truncates toward zero, so 1 ms before the epoch gives 0 s and -1,000,000 ns; this
    // turns it into -1 s and 999,000,000 ns, hence 999 ms.
    if (nanoseconds < 0) {
        --seconds;
        nanoseconds += 1'000'000'000;
    }
    const std::tm local = platform::LocalTimeOf(static_cast<std::time_t>(seconds)).fields;
    return ClockReading{local.tm_year + 1900,
                        local.tm_mon + 1,
                        local.tm_mday,
                        local.tm_hour,
                        local.tm_min,
                        local.tm_sec,
                        static_cast<int>(nanoseconds / 1'000'000)};
}

}  // namespace tz::acquisition
