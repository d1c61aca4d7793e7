/*
 * Keeps a list of device pointers in step with the shown items, so that a row number finds its
 * device.
 */
#include "app/window/device_list_box.h"

namespace tz::app {

void DeviceListBox::addDevice(const QString& name, device::HidDevice* device) {
    addItem(name);
    // Pads with nulls or trims, so the new pointer lands on the new item's row.
    devices_.resize(static_cast<std::size_t>(count() - 1));
    devices_.push_back(device);
}

device::HidDevice* DeviceListBox::deviceAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) {
        return nullptr;
    }
    return devices_[static_cast<std::size_t>(index)];
}

void DeviceListBox::clearDevices() {
    devices_.clear();
    clear();
}

}  // namespace tz::app
