#include "platform/local_time.h"

#include <ctime>

namespace tz::platform {

LocalTime LocalTimeOf(std::time_t moment) {
    LocalTime local;
    localtime_s(&local.fields, &moment);
    // Windows' tm has no UTC offset: the difference of the local fields read as UTC and the moment itself.
    std::tm asUtc = local.fields;
    asUtc.tm_isdst = 0;
    const std::time_t localAsUtc = _mkgmtime(&asUtc);
    local.utcOffsetSeconds = localAsUtc == static_cast<std::time_t>(-1) ? 0 : static_cast<long>(localAsUtc - moment);
    return local;
}

}  // namespace tz::platform
