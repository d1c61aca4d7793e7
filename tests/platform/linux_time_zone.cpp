/*
 * Sets or clears TZ for the process, then has tzset apply it.
 */
#include "time_zone.h"

#include <cstdlib>
#include <ctime>

namespace tz::test {

void UseCentralEuropeanTime() {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
}

void UseSystemTimeZone() {
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace tz::test
