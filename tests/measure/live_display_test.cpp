/*
 * Checks the calculations behind a live display without opening a window. One function turns a
 * measurement into the texts, bar positions and lamp states of a frame; it gets its inputs as
 * arguments. The other two work on tick counters that the caller keeps and passes in again at each
 * tick, so their result depends on the calls before. For that reason the tests of the counters
 * start from a fresh set and feed the ticks in order.
 */
#include "measure/live_display.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tz;
using measure::DisplayTicks;

namespace {

// The decimal separator comes first. The second one does not show up in the expected texts:
// 1234.57 has no mark between its thousands.
const numtext::Separators point{".", ","};

// The measurement is filled by position, so a change in the order of its fields would shift the
// meaning of the rows below. The first number holds the status bits, the second the value, the
// third the bar, the fourth the minimum and the sixth the volts.
struct FrameCase {
    const char* name;
    device::LiveMeasurement live;
    std::uint8_t decimals;
    const char* value;
    const char* minimum;
    int bar;
    const char* volts;
    int voltsBar;
    bool pk1, pk2, din1;
};

// The voltage bar has 100 steps per volt, cut to whole steps and held between 0 and 1000. The
// float 5.37f is about 5.3699999, which gives 536; multiplying in float would round up to 537. The
// other bar is cut towards zero but not held to a range, so 150 and -5 pass through. A value that
// is not a number gives 0 and 1e30 gives the largest int, because converting such floats to int
// directly is undefined.
TEST(DisplayFrame, TableOfMeasurements) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const FrameCase rows[] = {
        {"all zero before the first message", {}, 3, "0.000", "0.000", 0, "0.00", 0, false, false, false},
        {"5.37 V", {0, 0, 0, 0, 0, 5.37f, 1}, 3, "0.000", "0.000", 0, "5.40", 536, false, false, false},
        {"12 V", {0, 0, 0, 0, 0, 12.0f, 1}, 3, "0.000", "0.000", 0, "12.00", 1000, false, false, false},
        {"10 V", {0, 0, 0, 0, 0, 10.0f, 1}, 3, "0.000", "0.000", 0, "10.00", 1000, false, false, false},
        {"negative volts stay at 0",
         {0, 0, 0, 0, 0, -0.5f, 1},
         3,
         "0.000",
         "0.000",
         0,
         "-0.50",
         0,
         false,
         false,
         false},
        {"bar truncates", {0, 0, 63.8f, 0, 0, 0, 1}, 3, "0.000", "0.000", 63, "0.00", 0, false, false, false},
        {"bar above range", {0, 0, 150.0f, 0, 0, 0, 1}, 3, "0.000", "0.000", 150, "0.00", 0, false, false, false},
        {"bar below range", {0, 0, -5.0f, 0, 0, 0, 1}, 3, "0.000", "0.000", -5, "0.00", 0, false, false, false},
        {"bar not a number", {0, 0, nan, 0, 0, 0, 1}, 3, "0.000", "0.000", 0, "0.00", 0, false, false, false},
        {"bar huge",
         {0, 0, 1e30f, 0, 0, 0, 1},
         3,
         "0.000",
         "0.000",
         std::numeric_limits<int>::max(),
         "0.00",
         0,
         false,
         false,
         false},
        {"value with three decimals",
         {0, 1234.5678f, 0, -0.0004f, 0, 0, 1},
         3,
         "1234.570",
         "0.000",
         0,
         "0.00",
         0,
         false,
         false,
         false},
        {"no decimals rounds half away",
         {0, 12.5f, 0, -0.6f, 0, 0, 1},
         0,
         "13",
         "-1",
         0,
         "0.00",
         0,
         false,
         false,
         false},
        {"not a number shown as such", {0, nan, 0, -inf, 0, 0, 1}, 3, "NAN", "-INF", 0, "0.00", 0, false, false, false},
        {"status bits", {0x07, 0, 0, 0, 0, 0, 1}, 3, "0.000", "0.000", 0, "0.00", 0, true, true, true},
        {"trigger bit alone shows nothing",
         {0x08, 0, 0, 0, 0, 0, 1},
         3,
         "0.000",
         "0.000",
         0,
         "0.00",
         0,
         false,
         false,
         false},
        {"PK2 only", {0x02, 0, 0, 0, 0, 0, 1}, 3, "0.000", "0.000", 0, "0.00", 0, false, true, false},
    };
    // Texts are rounded before they are filled up with zeros: 1234.5678 with three decimals gives
    // 1234.570 and not 1234.568, and 5.37 V shows as 5.40. A small negative value loses its sign
    // when it rounds to zero, as -0.0004 does.
    for (const FrameCase& c : rows) {
        SCOPED_TRACE(c.name);
        const auto f = measure::ComputeDisplayFrame(c.live, c.decimals, point);
        EXPECT_EQ(f.value, c.value);
        EXPECT_EQ(f.minimum, c.minimum);
        EXPECT_EQ(f.barPosition, c.bar);
        EXPECT_EQ(f.outputVoltage, c.volts);
        EXPECT_EQ(f.voltagePosition, c.voltsBar);
        EXPECT_EQ(f.pk1On, c.pk1);
        EXPECT_EQ(f.pk2On, c.pk2);
        EXPECT_EQ(f.din1Lit, c.din1);
    }
}

TEST(DisplayFrame, CommaSeparatorAndEighteenDecimalsForAnUnselectedDecimalList) {
    device::LiveMeasurement live;
    live.CurrentValue = 2.5f;
    EXPECT_EQ(measure::ComputeDisplayFrame(live, 2, {",", "\u00a0"}).value, "2,50");
    // An unsigned byte turns -1 into 255, and the number of decimals is then held to 18.
    EXPECT_EQ(measure::ComputeDisplayFrame(live, 255, point).value, "2.500000000000000000");
}

// The counter starts again when a request is raised, so the gap is 51 ticks each time: 51, 102,
// 153. The next would come at 204, beyond this loop.
TEST(CloseRequest, RaisedOnTicks51And102AndEvery51stAfter) {
    DisplayTicks t;
    std::vector<int> raised;
    for (int tick = 1; tick <= 160; ++tick) {
        if (measure::CountTickForCloseRequest(t)) {
            raised.push_back(tick);
        }
        // The bound holds after each call, the raising one included, so the count is not left at
        // 51.
        EXPECT_LE(t.ticks, 50u);
    }
    EXPECT_EQ(raised, (std::vector<int>{51, 102, 153}));
}

// Ticks a lamp lit at tick 0 through the flash rule; returns the tick at which it went out (0: never
// within `ticks`).
int ticksUntilOff(DisplayTicks& t, int speedIndex, bool trigger, int ticks = 20) {
    bool lit = true;
    for (int tick = 1; tick <= ticks; ++tick) {
        // The returned state goes into the next call, as the rule counts only while the lamp is
        // lit. The counters belong to the caller, so a count from an earlier flash shortens this
        // one.
        lit = measure::ApplySaveLedFlashRule(t, lit, speedIndex, trigger);
        if (!lit) {
            return tick;
        }
    }
    return 0;
}

// Speed indexes 4 and 8 count as slow, while 3, 0 and -1 do not; trigger mode makes the lamp go
// out even at index 0. An expected 0 means that the lamp was still lit after 20 ticks, since the
// counting starts at 1.
TEST(SaveLedFlash, SlowSpeedsAndTriggerModeSwitchOffOnTheFifthLitTick) {
    struct Row {
        int speedIndex;
        bool trigger;
        int offAt;
    };
    const Row rows[] = {{4, false, 5}, {8, false, 5}, {0, true, 5}, {3, false, 0}, {0, false, 0}, {-1, false, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.speedIndex);
        // Each row needs new counters, or a count left by the row before would bring the
        // switch-off forward.
        DisplayTicks t;
        EXPECT_EQ(ticksUntilOff(t, r.speedIndex, r.trigger), r.offAt);
    }
}

TEST(SaveLedFlash, APartialCountCarriesOverAfterAChangeToAFastSpeed) {
    DisplayTicks t;
    bool lit = true;
    for (int i = 0; i < 3; ++i) {
        lit = measure::ApplySaveLedFlashRule(t, lit, 4, false);
    }
    ASSERT_TRUE(lit);
    lit = measure::ApplySaveLedFlashRule(t, lit, 0, false);  // fast: the count stands still
    EXPECT_TRUE(lit);
    EXPECT_EQ(t.saveLedTicks, 3);
    // Three ticks were counted before the fast speed, so two more make up the five.
    EXPECT_EQ(ticksUntilOff(t, 4, false), 2) << "the next flash at a slow speed ends sooner";
    bool unlit = measure::ApplySaveLedFlashRule(t, false, 4, false);
    EXPECT_FALSE(unlit);
    // With the count back at 0, the next flash at a slow speed gets its full five ticks.
    EXPECT_EQ(t.saveLedTicks, 0) << "an unlit lamp does not count";
}

}  // namespace
