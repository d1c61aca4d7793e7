/*
 * Turns one live measurement into the texts, lamp states and bar positions of a display frame, and
 * keeps the tick counts behind two timed actions. Texts are rounded while bar positions are
 * truncated, so the two can differ for the same value. The tick functions keep their state in the
 * caller's DisplayTicks, each using its own counter.
 */
#include "measure/live_display.h"

#include <cmath>
#include <limits>

namespace tz::measure {

namespace {
constexpr int FastestSlowSpeedIndex = 3;  // indices above it are "1 / s." and slower
constexpr std::uint8_t FlashTicks = 4;    // the lamp goes out when the count passes this
}  // namespace

int TruncatedPosition(long double value) {
    // NaN fails both range comparisons below and would reach the cast to int, which is undefined
    // for it.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr auto lowest = static_cast<long double>(std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<long double>(std::numeric_limits<int>::max());
    if (value <= lowest) {
        return std::numeric_limits<int>::min();
    }
    if (value >= highest) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);  // truncation toward zero
}

DisplayFrame ComputeDisplayFrame(const device::LiveMeasurement& live, std::uint8_t decimalPlaces,
                                 const numtext::Separators& separators) {
    DisplayFrame f;
    f.pk1On = (live.StatusBits & device::StatusPK1) != 0;
    f.pk2On = (live.StatusBits & device::StatusPK2) != 0;
    f.din1Lit = (live.StatusBits & device::StatusDIN1) != 0;
    f.value = numtext::FixedText(live.CurrentValue, ValueDigits, decimalPlaces, separators);
    f.minimum = numtext::FixedText(live.MinValue, ValueDigits, decimalPlaces, separators);
    f.maximum = numtext::FixedText(live.MaxValue, ValueDigits, decimalPlaces, separators);
    f.barPosition = TruncatedPosition(live.BarValue);
    // Two significant digits limit this text more than the two decimals do: 5.37 V reads "5.40",
    // while the bar below stands at 536.
    f.outputVoltage = numtext::FixedText(live.OutputVoltage, VoltageDigits, VoltageDecimals, separators);
    // The voltage in hundredths of a volt, formed in extended precision and truncated: 5.37 V as a single
    // (a little below 5.37) gives 536.
    const long double hundredths = 0.1L * static_cast<long double>(live.OutputVoltage) * 1000.0L;
    const int position = TruncatedPosition(hundredths);
    f.voltagePosition = position >= VoltageBarMaximum ? VoltageBarMaximum : position < 0 ? 0 : position;
    return f;
}

bool CountTickForCloseRequest(DisplayTicks& state) {
    if (++state.ticks >= CloseRequestTicks) {
        state.ticks = 0;
        return true;
    }
    return false;
}

bool ApplySaveLedFlashRule(DisplayTicks& state, bool lit, int speedIndex, bool triggerMode) {
    // Returning here leaves the counter as it is, so the lit ticks need not be consecutive: three
    // before a dark spell and two after it make five.
    if (!lit || !(speedIndex > FastestSlowSpeedIndex || triggerMode)) {
        return lit;
    }
    if (++state.saveLedTicks > FlashTicks) {
        state.saveLedTicks = 0;
        return false;
    }
    return true;
}

}  // namespace tz::measure
