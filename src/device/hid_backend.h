#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tz::device {

// One HID device as the system lists it.
struct HidDeviceInfo {
    std::string path;         // the backend's identity of the device (a hidraw node, a simulated id)
    std::string productName;  // HID product string in UTF-8, empty when the device has none
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Tells two pluggings apart that the system gave the same path (a hidraw node number reused at once);
    // for example the device's sysfs path, whose HID instance number grows with every plugging.
    std::string instanceId;

    friend bool operator==(const HidDeviceInfo&, const HidDeviceInfo&) = default;
};

// Report lengths of a device; both count the report ID byte in front.
struct HidReportLengths {
    std::size_t input = 0;
    std::size_t output = 0;
};

// Reads a device's input reports. Used on one thread only: the reader thread of that device.
class HidReportReader {
public:
    virtual ~HidReportReader() = default;
    // What read() returns when the device has left the system (unplugged, its node removed).
    static constexpr int DeviceGone = -2;

    // Waits up to timeoutMs for one whole input report and copies it, report ID in byte 0.
    // Returns the number of bytes (> 0), 0 when nothing came in time, DeviceGone when the device has
    // left, -1 when it failed otherwise. The reader is not used again after a negative result.
    [[nodiscard]] virtual int read(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
};

// An opened device. Used on the user-interface thread only; the reader it hands out goes to another.
class HidConnection {
public:
    virtual ~HidConnection() = default;
    // Whether the device could be opened for reading and writing; without it no report moves.
    [[nodiscard]] virtual bool hasReadWriteAccess() const = 0;
    // The input and output report lengths, or nothing when the device does not tell them.
    [[nodiscard]] virtual std::optional<HidReportLengths> reportLengths() = 0;
    // Writes one whole output report (report ID in byte 0), synchronously.
    [[nodiscard]] virtual bool writeReport(std::span<const std::uint8_t> report) = 0;
    // A reader of its own for the device's reader thread; nullptr without read and write access.
    [[nodiscard]] virtual std::unique_ptr<HidReportReader> openReader() = 0;
};

// The platform's HID layer: lists devices, opens them, and tells when devices come and go.
class HidBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HidBackend() override = default;

    [[nodiscard]] virtual std::vector<HidDeviceInfo> enumerate() = 0;
    // nullptr when the device cannot be opened at all; a connection without read and write access when
    // it can only be opened for its strings and attributes.
    [[nodiscard]] virtual std::unique_ptr<HidConnection> open(const HidDeviceInfo& info) = 0;

    // A reader found its device gone: devicesChanged follows as if the system had announced the
    // removal, even where it announces nothing (no udev daemon, a container). Called on the
    // user-interface thread; the signal never comes from inside this call. A backend that folds bursts
    // folds this request in with the system's own events.
    virtual void deviceGone() { QMetaObject::invokeMethod(this, &HidBackend::devicesChanged, Qt::QueuedConnection); }

Q_SIGNALS:
    // Something changed in the system's HID devices (bursts are coalesced by the backend).
    void devicesChanged();
};

}  // namespace tz::device
