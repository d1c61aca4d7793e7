// One input report's message bytes (code first, any length, any code) through the dispatch the window
// uses for every report the meter sends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "device/protocol.h"

namespace {

// Compares bit patterns rather than floats, so a NaN carried in the message still matches itself.
// The bytes at p are taken as little-endian: 00 00 80 3F matches 1.0f.
bool SameBits(float a, const std::uint8_t* p) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &a, sizeof bits);
    return bits == (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                    static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz::device;
    const std::span message(data, size);
    // Nonzero starting values, so that a message which merely cleared them would show in the
    // comparisons below.
    const LiveMeasurement before{.StatusBits = 0xA5, .CurrentValue = 1.0f, .DataLive = 7};
    LiveMeasurement live = before;
    const IncomingMessage incoming = InterpretMessage(message, live);
    switch (incoming.kind) {
        case MessageKind::Measurement:
            // The length test comes first, so a shorter message aborts before the fixed offsets
            // are read. DataLive is compared with its earlier value, not with the message:
            // decoding must leave it at 7.
            if (size < MeasurementMessageLength || data[0] != MsgMeasurement || live.StatusBits != data[1] ||
                !SameBits(live.CurrentValue, data + 2) || !SameBits(live.BarValue, data + 10) ||
                !SameBits(live.MinValue, data + 14) || !SameBits(live.MaxValue, data + 18) ||
                !SameBits(live.OutputVoltage, data + 22) || live.DataLive != before.DataLive) {
                std::abort();
            }
            // Leaves before the comparison after the switch, which would abort on the values a
            // measurement has rightly changed.
            return 0;
        case MessageKind::Acknowledgement:
            if (size == 0 || incoming.acknowledgement.textKey.empty() || !AcknowledgementFor(data[0])) {
                std::abort();
            }
            break;
        case MessageKind::Configuration:
            if (size == 0 || data[0] != CmdReadConfig) {
                std::abort();
            }
            break;
        case MessageKind::Ignored:
            break;
    }
    // Only a measurement may change the live values.
    if (std::memcmp(&live, &before, sizeof live) != 0) {
        std::abort();
    }
    return 0;
}
