#pragma once

#include "device/protocol.h"
#include "numtext/number_text.h"

#include <cstdint>
#include <string>

namespace tz::measure {

// What the Measurements page shows for one measurement.
struct DisplayFrame {
    bool pk1On = false;
    bool pk2On = false;
    bool din1Lit = false;
    std::string value;          // LED_display
    std::string minimum;        // MinVal
    std::string maximum;        // MaxVal
    int barPosition = 0;        // ProgressBarVal, before the bar clamps it into 0..100
    std::string outputVoltage;  // Label_Vout
    int voltagePosition = 0;    // Progress_Vout, 0..1000
};

// Significant digits of the measured values and of the output voltage.
inline constexpr int ValueDigits = 6;
inline constexpr int VoltageDigits = 2;
inline constexpr int VoltageDecimals = 2;
inline constexpr int VoltageBarMaximum = 1000;

[[nodiscard]] DisplayFrame ComputeDisplayFrame(const device::LiveMeasurement& live, std::uint8_t decimalPlaces,
                                               const numtext::Separators& separators);

// The bar position of a value: truncated toward zero; values beyond what an int holds (and NaN) are
// brought into range first, since the bar clamps them anyway.
[[nodiscard]] int TruncatedPosition(long double value);

// The tick counters of the display refresh, both zero at start.
struct DisplayTicks {
    std::uint32_t ticks = 0;        // since LogCloseRequest was last raised, 0..50 between ticks
    std::uint8_t saveLedTicks = 0;  // ticks for which the flash rule found LED_data_save lit
};

// Ticks after which the log file is closed (every 5.1 s at 100 ms).
inline constexpr std::uint32_t CloseRequestTicks = 51;

// Counts one tick; true on the tick that raises the close request of the log file.
[[nodiscard]] bool CountTickForCloseRequest(DisplayTicks& state);

// The flash rule of LED_data_save: returns whether the lamp stays lit. At the speeds "1 / s." and
// slower (index above 3) and in trigger mode the fifth tick that finds it lit switches it off.
[[nodiscard]] bool ApplySaveLedFlashRule(DisplayTicks& state, bool lit, int speedIndex, bool triggerMode);

}  // namespace tz::measure
