#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tz::device {

// The meter's HID product string; only a device named exactly so (letter case and blanks included) is
// taken for the meter.
inline constexpr std::string_view MeterProductName = "TZ480-K";

// A device's name in the device list: its product string, or "Device VID=%04X PID=%04X" when it has none.
[[nodiscard]] std::string DeviceDisplayName(std::string_view productName, std::uint16_t vendorId,
                                            std::uint16_t productId);

}  // namespace tz::device
