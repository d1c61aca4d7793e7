#include "acquisition/local_clock.h"

#include <ctime>

namespace tz::acquisition {

namespace {

ClockReading Reading(const timespec& moment) {
    tm local{};
    localtime_r(&moment.tv_sec, &local);
    return ClockReading{local.tm_year + 1900,
                        local.tm_mon + 1,
                        local.tm_mday,
                        local.tm_hour,
                        local.tm_min,
                        local.tm_sec,
                        static_cast<int>(moment.tv_nsec / 1'000'000)};
}

}  // namespace

ClockReading ReadLocalClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Reading(now);
}

ClockReading LocalClockAt(std::chrono::system_clock::time_point moment) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
    // Floor division, so that a moment before 1970 still has its milliseconds in 0..999.
    std::int64_t seconds = sinceEpoch / 1'000'000'000;
    std::int64_t nanoseconds = sinceEpoch % 1'000'000'000;
    if (nanoseconds < 0) {
        --seconds;
        nanoseconds += 1'000'000'000;
    }
    return Reading(timespec{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)});
}

}  // namespace tz::acquisition
