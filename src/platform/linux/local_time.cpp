/*
 * Converts with localtime_r and takes the UTC offset from the tm_gmtoff it fills.
 */
#include "platform/local_time.h"

namespace tz::platform {

LocalTime LocalTimeOf(std::time_t moment) {
    LocalTime local;
    localtime_r(&moment, &local.fields);
    local.utcOffsetSeconds = local.fields.tm_gmtoff;
    return local;
}

}  // namespace tz::platform
