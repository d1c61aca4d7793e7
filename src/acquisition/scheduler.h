#pragma once

#include "acquisition/acquisition_state.h"

#include <array>
#include <cstdint>

namespace tz::acquisition {

// Measurement messages per rate record for each item of the speed list, on the basis of 100 messages a
// second: "100 / s." (every message) down to "1 / h.". Index 0 is 0, not 1: the count is never below it.
inline constexpr std::array<std::uint32_t, 9> SpeedThresholds{0, 2, 5, 10, 100, 600, 6000, 36000, 360000};

// Bit 3 of the measurement's status byte: the meter's trigger input.
inline constexpr std::uint8_t TriggerBit = 0x08;

// What one measurement message brings to the decision.
struct TickInput {
    bool acquisitionOn = false;  // Checkbox_Acquistion
    int speedIndex = 0;          // ComboBox_AcquistionTime; -1 when nothing is selected
    bool triggerMode = false;    // Checkbox_DIN
    std::uint8_t statusBits = 0;
};

enum class RecordKind : std::uint8_t {
    None,
    Rate,     // the count reached the threshold of the selected speed
    Trigger,  // a rising edge of the trigger bit
};

// Decides, for one measurement message, whether a record is written, and advances the counters:
// AcqSampleCount and PrevTriggerBit as the decision needs, and RecordCounter by one for each record, so
// that it holds the new record's number afterwards. It never resets RecordCounter.
//
// A speed index outside the list (only a settings file can name one) has no threshold: it makes no rate
// records, while the trigger test still runs on every message.
[[nodiscard]] RecordKind ScheduleRecord(AcquisitionState& state, const TickInput& input);

}  // namespace tz::acquisition
