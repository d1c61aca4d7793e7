#pragma once

#include "device/hid_device_controller.h"

#include <QListWidget>

#include <vector>

namespace tz::app {

// The window's hidden device list: one item per HID device of the last pass, each with the device object
// the meter link claimed for it (or none when the claim failed). The link owns the claims.
class DeviceListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    void addDevice(const QString& name, device::HidDevice* device);
    [[nodiscard]] device::HidDevice* deviceAt(int index) const;
    // Removes the items and forgets their devices.
    void clearDevices();

private:
    std::vector<device::HidDevice*> devices_;
};

}  // namespace tz::app
