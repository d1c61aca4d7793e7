#pragma once

#include "device/hid_device_controller.h"

#include <QListWidget>

#include <memory>
#include <vector>

namespace tz::app {

// The window's hidden device list: one item per HID device of the last pass, each owning the device
// object claimed for it (or none when the claim failed).
class DeviceListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    ~DeviceListBox() override;

    void addDevice(const QString& name, std::unique_ptr<device::HidDevice> device);
    [[nodiscard]] device::HidDevice* deviceAt(int index) const;
    // Destroys the device objects, first to last; the items stay.
    void releaseDevices();
    // Destroys the device objects and removes the items.
    void clearDevices();

private:
    std::vector<std::unique_ptr<device::HidDevice>> devices_;
};

}  // namespace tz::app
