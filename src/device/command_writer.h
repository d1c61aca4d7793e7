#pragma once

#include "device/hid_device_controller.h"

#include <cstdint>
#include <span>

namespace tz::device {

// Frames one command (code first) at the device's output report length and writes it as one report.
// False when the device does not tell its output report length, the length cannot hold the command, or
// the write fails. A failure raised by the device's layer is passed on to the caller.
[[nodiscard]] bool WriteCommand(HidDevice& device, std::span<const std::uint8_t> command);

}  // namespace tz::device
