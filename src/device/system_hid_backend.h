#pragma once

#include "device/hid_backend.h"

#include <memory>

namespace tz::device {

// The HID backend of the system the program runs on: hidraw with udev hot-plug on Linux, hidapi's
// Windows backend with device-change notices on Windows.
[[nodiscard]] std::unique_ptr<HidBackend> MakeSystemHidBackend();

}  // namespace tz::device
