#include "time_zone.h"

#include <cstdlib>
#include <ctime>

namespace tz::test {

// The C runtime's TZ: standard name, hours west of UTC, summer-time name (its own rules put July in
// summer time).
void UseCentralEuropeanTime() {
    ::_putenv_s("TZ", "CET-1CEST");
    ::_tzset();
}

void UseSystemTimeZone() {
    ::_putenv_s("TZ", "");
    ::_tzset();
}

}  // namespace tz::test
