/*
 * Sends one command as a single output report, framed to the length the device gives; nothing is
 * written when framing fails.
 */
#include "device/command_writer.h"

#include "device/protocol.h"

namespace tz::device {

bool WriteCommand(HidDevice& device, std::span<const std::uint8_t> command) {
    const auto caps = device.GetCaps();
    const auto report = FrameOutputReport(command, caps ? std::optional(caps->output) : std::nullopt);
    return report && device.WriteFile(*report);
}

}  // namespace tz::device
