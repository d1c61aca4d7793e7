#pragma once

#include "device/hid_backend.h"
#include "device/report_reader.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tz::device {

class HidDeviceController;

// One HID device as the controller hands it out. A claimed device belongs to whoever checked it out;
// destroying it stops its reader, closes it and hands it back to the controller.
class HidDevice {
public:
    // The data event: report ID (byte 0 of the input report) and the bytes behind it.
    using DataEvent = std::function<void(HidDevice* HidDev, std::uint8_t ReportID, std::span<const std::uint8_t> Data)>;

    HidDevice(HidDeviceController* controller, HidDeviceInfo info, std::unique_ptr<HidConnection> connection);
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    [[nodiscard]] const HidDeviceInfo& Info() const { return info_; }
    // The HID product string, empty when the device has none.
    [[nodiscard]] const std::string& GetProductName() const { return info_.productName; }
    [[nodiscard]] std::uint16_t VendorID() const { return info_.vendorId; }
    [[nodiscard]] std::uint16_t ProductID() const { return info_.productId; }
    // Whether the device could be opened for reading and writing when it was last opened.
    [[nodiscard]] bool HasReadWriteAccess() const;
    // The report lengths (both counting the report ID byte); nothing when the device cannot tell.
    [[nodiscard]] std::optional<HidReportLengths> GetCaps();
    // Writes one whole output report synchronously.
    [[nodiscard]] bool WriteFile(std::span<const std::uint8_t> report);
    // With a handler: installs it and, on a device with read and write access, starts the reader.
    // Without one: removes it, stops the reader and waits for it.
    void SetDataEvent(DataEvent handler);
    [[nodiscard]] bool IsReading() const { return reader_ != nullptr; }
    // When the report being handed to the data event came in (the reader stamps it as it reads it); the
    // handler reads it there, since reports may wait in the reader's queue while the program is busy.
    [[nodiscard]] const ReportArrival& Arrival() const { return arrival_; }
    // Reports lost since the device was claimed because its reader's queue was full.
    [[nodiscard]] std::uint64_t LostReports() const;
    // Reports its reader has read, and those whose hand-over has returned (or that were lost); for tests.
    [[nodiscard]] std::uint64_t ReportsRead() const { return reader_ ? reader_->reportsRead() : 0; }
    [[nodiscard]] std::uint64_t ReportsHandedOver() const { return reader_ ? reader_->reportsHandedOver() : 0; }

private:
    friend class HidDeviceController;
    QPointer<HidDeviceController> controller_;
    HidDeviceInfo info_;
    std::unique_ptr<HidConnection> connection_;
    DataEvent dataEvent_;
    std::unique_ptr<ReportReaderThread> reader_;
    ReportArrival arrival_;
    std::uint64_t lostByEarlierReaders_ = 0;
};

// Keeps the list of plugged HID devices, enumerates them, lets them be claimed, and signals
// DeviceChange once after it is created and whenever devices arrive or leave.
class HidDeviceController : public QObject {
    Q_OBJECT
public:
    // Called for every plugged device during Enumerate; returning false ends the enumeration.
    using EnumerateEvent = std::function<bool(HidDevice* HidDev, int Idx)>;

    explicit HidDeviceController(HidBackend& backend, QObject* parent = nullptr);
    ~HidDeviceController() override;

    void setOnEnumerate(EnumerateEvent handler) { onEnumerate_ = std::move(handler); }

    // Calls the enumerate event for every plugged device that can be opened, in list order: the devices
    // found at start in the system's order, later arrivals behind them.
    void Enumerate();
    // Claims the device at Idx. False (and no object) when it is already claimed, out of range, or
    // cannot be opened.
    [[nodiscard]] bool CheckOutByIndex(std::unique_ptr<HidDevice>& HidDev, int Idx);
    [[nodiscard]] int Count() const { return static_cast<int>(devices_.size()); }

Q_SIGNALS:
    // Devices arrived or left (and once after creation). Never emitted while a handler of it runs: a
    // change noticed meanwhile is signalled again right after it returns.
    void DeviceChange();

private:
    friend class HidDevice;
    struct Slot {
        HidDeviceInfo info;
        std::unique_ptr<HidDevice> unclaimed;
        bool checkedOut = false;
    };

    void refreshDeviceList();
    void signalDeviceChange();
    void checkIn(const HidDeviceInfo& info);
    // A claimed device's reader found the device gone.
    void deviceGone();
    [[nodiscard]] Slot* slotFor(const HidDeviceInfo& info);

    HidBackend& backend_;
    QPointer<HidBackend> backendAlive_;
    std::vector<Slot> devices_;
    EnumerateEvent onEnumerate_;
    bool signalling_ = false;
    bool changePending_ = false;
};

}  // namespace tz::device
