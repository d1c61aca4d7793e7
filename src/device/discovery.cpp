/*
 * Names a device for display, falling back to its ids in hex when the product string is empty.
 */
#include "device/discovery.h"

#include <cstdio>

namespace tz::device {

std::string DeviceDisplayName(std::string_view productName, std::uint16_t vendorId, std::uint16_t productId) {
    if (!productName.empty()) {
        return std::string(productName);
    }
    // The longest text is 24 characters plus the terminator.
    char name[32];
    std::snprintf(name, sizeof name, "Device VID=%04X PID=%04X", static_cast<unsigned>(vendorId),
                  static_cast<unsigned>(productId));
    return name;
}

}  // namespace tz::device
