/*
 * Gives the caller ownership of a new LinuxHidBackend, seen as a HidBackend.
 */
#include "device/system_hid_backend.h"

#include "device/linux/linux_hid_backend.h"

namespace tz::device {

std::unique_ptr<HidBackend> MakeSystemHidBackend() {
    return std::make_unique<LinuxHidBackend>();
}

}  // namespace tz::device
