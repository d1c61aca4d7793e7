#include "platform/local_time.h"

#include "time_zone.h"

#include <gtest/gtest.h>

namespace tz::platform {
namespace {

// The local fields and the UTC offset of moments in winter and in summer time, the offset being what the
// published timestamps carry ("+01:00").
TEST(LocalTime, FieldsAndOffsetFollowTheTimeZoneAcrossSummerTime) {
    struct Case {
        std::time_t moment;
        int year, month, day, hour, minute;
        long offset;
    };
    const Case cases[] = {
        {1767225600, 2026, 1, 1, 1, 0, 3600},    // 2026-01-01 00:00 UTC
        {1783857600, 2026, 7, 12, 14, 0, 7200},  // 2026-07-12 12:00 UTC
        {951782399, 2000, 2, 29, 0, 59, 3600},   // 2000-02-28 23:59:59 UTC, a leap day locally
    };
    test::UseCentralEuropeanTime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        const LocalTime local = LocalTimeOf(c.moment);
        EXPECT_EQ(local.fields.tm_year + 1900, c.year);
        EXPECT_EQ(local.fields.tm_mon + 1, c.month);
        EXPECT_EQ(local.fields.tm_mday, c.day);
        EXPECT_EQ(local.fields.tm_hour, c.hour);
        EXPECT_EQ(local.fields.tm_min, c.minute);
        EXPECT_EQ(local.utcOffsetSeconds, c.offset);
    }
    test::UseSystemTimeZone();
}

}  // namespace
}  // namespace tz::platform
