#pragma once

namespace tz::test {

// Central European time for the process: UTC+1 in winter, UTC+2 in summer (July).
void UseCentralEuropeanTime();
// Back to the system's own time zone.
void UseSystemTimeZone();

}  // namespace tz::test
