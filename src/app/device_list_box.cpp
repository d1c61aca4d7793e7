#include "app/device_list_box.h"

namespace tz::app {

DeviceListBox::~DeviceListBox() { releaseDevices(); }

void DeviceListBox::addDevice(const QString& name, std::unique_ptr<device::HidDevice> device) {
    addItem(name);
    devices_.resize(static_cast<std::size_t>(count() - 1));
    devices_.push_back(std::move(device));
}

device::HidDevice* DeviceListBox::deviceAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= devices_.size()) {
        return nullptr;
    }
    return devices_[static_cast<std::size_t>(index)].get();
}

void DeviceListBox::releaseDevices() {
    for (auto& entry : devices_) {
        // Taken out of the entry before it dies: a report its reader still hands over while it stops
        // must find the list consistent.
        auto device = std::move(entry);
        device.reset();
    }
}

void DeviceListBox::clearDevices() {
    releaseDevices();
    devices_.clear();
    clear();
}

}  // namespace tz::app
