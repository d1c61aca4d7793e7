#include "acquisition/scheduler.h"

namespace tz::acquisition {

namespace {
// The next record number; after 2^31 - 1 records (eight months at 100 a second) it wraps around as a
// 32-bit counter does, instead of overflowing.
void CountRecord(AcquisitionState& state) {
    state.RecordCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.RecordCounter) + 1U);
}
}  // namespace

RecordKind ScheduleRecord(AcquisitionState& state, const TickInput& input) {
    if (!input.acquisitionOn) {
        state.AcqSampleCount = 0;
        return RecordKind::None;
    }
    ++state.AcqSampleCount;

    const bool hasThreshold = input.speedIndex >= 0 && input.speedIndex < static_cast<int>(SpeedThresholds.size());
    if (hasThreshold && !input.triggerMode &&
        state.AcqSampleCount >= SpeedThresholds[static_cast<std::size_t>(input.speedIndex)]) {
        // A rate record leaves PrevTriggerBit alone: an edge on this message is seen on the next one that
        // runs the trigger test.
        state.AcqSampleCount = 0;
        CountRecord(state);
        return RecordKind::Rate;
    }

    const bool trigger = (input.statusBits & TriggerBit) != 0;
    const bool risingEdge = trigger && !state.PrevTriggerBit;
    state.PrevTriggerBit = trigger;
    if (risingEdge) {
        CountRecord(state);
        return RecordKind::Trigger;
    }
    return RecordKind::None;
}

}  // namespace tz::acquisition
