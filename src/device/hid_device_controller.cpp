/*
 * Keeps a list of HID devices in step with the backend and lends each to one holder at a time.
 * Enumerate opens the devices nobody holds and shows them to a callback; CheckOutByIndex moves
 * such a connection into a HidDevice the caller owns, whose destructor frees the slot again.
 * SetDataEvent starts the reader of a device, and a reader that finds its device gone reports it
 * through the controller to the backend.
 */
#include "device/hid_device_controller.h"

#include <QTimer>

#include <algorithm>

namespace tz::device {

HidDevice::HidDevice(HidDeviceController* controller, HidDeviceInfo info, std::unique_ptr<HidConnection> connection)
    : controller_(controller), info_(std::move(info)), connection_(std::move(connection)) {}

HidDevice::~HidDevice() {
    reader_.reset();  // stops and joins before the connection closes
    connection_.reset();
    // Devices made by Enumerate have no controller, so destroying them leaves the slot's flag
    // alone.
    if (controller_) {
        controller_->checkIn(info_);
    }
}

bool HidDevice::HasReadWriteAccess() const {
    return connection_ && connection_->hasReadWriteAccess();
}

std::optional<HidReportLengths> HidDevice::GetCaps() {
    if (!connection_) {
        return std::nullopt;
    }
    return connection_->reportLengths();
}

bool HidDevice::WriteFile(std::span<const std::uint8_t> report) {
    return connection_ && connection_->hasReadWriteAccess() && connection_->writeReport(report);
}

std::uint64_t HidDevice::LostReports() const {
    // Adds the readers already stopped, so the total does not fall when the handler is removed.
    return lostByEarlierReaders_ + (reader_ ? reader_->lostReports() : 0);
}

void HidDevice::SetDataEvent(DataEvent handler) {
    if (!handler) {
        if (reader_) {
            auto reader = std::move(reader_);
            reader->stop();
            // Read after the stop, so that losses up to that moment are counted.
            lostByEarlierReaders_ += reader->lostReports();
        }
        dataEvent_ = nullptr;
        return;
    }
    dataEvent_ = std::move(handler);
    // A running reader is kept when the handler is replaced, since its callback looks up
    // dataEvent_ for each report. Without access the handler is stored but no reader starts.
    if (reader_ || !HasReadWriteAccess()) {
        return;
    }
    auto input = connection_->openReader();
    if (!input) {
        return;
    }
    reader_ = std::make_unique<ReportReaderThread>(
        std::move(input),
        [this](std::span<const std::uint8_t> report, const ReportArrival& arrival) {
            arrival_ = arrival;
            if (dataEvent_ && !report.empty()) {
                // The report ID in byte 0 is passed apart from the data.
                dataEvent_(this, report[0], report.subspan(1));
            }
        },
        [this] {
            if (controller_) {
                controller_->deviceGone();
            }
        });
}

HidDeviceController::HidDeviceController(HidBackend& backend, QObject* parent)
    : QObject(parent), backend_(backend), backendAlive_(&backend) {
    for (auto& info : backend_.enumerate()) {
        devices_.push_back(Slot{std::move(info), nullptr, false});
    }
    connect(&backend_, &HidBackend::devicesChanged, this, &HidDeviceController::refreshDeviceList);
    // The first pass runs once the event loop does, after the window is up.
    QTimer::singleShot(0, this, &HidDeviceController::signalDeviceChange);
}

HidDeviceController::~HidDeviceController() = default;

HidDeviceController::Slot* HidDeviceController::slotFor(const HidDeviceInfo& info) {
    // Compares the whole info, instanceId included, so a device plugged in again on the same path
    // does not match its old slot.
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Slot& s) { return s.info == info; });
    return it == devices_.end() ? nullptr : &*it;
}

void HidDeviceController::refreshDeviceList() {
    const auto present = backend_.enumerate();
    const auto isPresent = [&](const Slot& s) {
        return std::find(present.begin(), present.end(), s.info) != present.end();
    };
    // Slots that stay keep their checkedOut flag, but their indexes may shift, so an index from
    // before this call may mean another device.
    const auto removed = std::remove_if(devices_.begin(), devices_.end(), [&](const Slot& s) { return !isPresent(s); });
    bool changed = removed != devices_.end();
    devices_.erase(removed, devices_.end());
    for (const auto& info : present) {
        if (!slotFor(info)) {
            devices_.push_back(Slot{info, nullptr, false});
            changed = true;
        }
    }
    if (changed) {
        signalDeviceChange();
    }
}

void HidDeviceController::signalDeviceChange() {
    // A handler of DeviceChange may lead back here. The nested call only leaves a mark, and the
    // outer loop emits once more however many marks were made.
    if (signalling_) {
        changePending_ = true;
        return;
    }
    // Clears the flag even when a handler throws; otherwise later changes would never be
    // signalled.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{signalling_};
    signalling_ = true;
    do {
        changePending_ = false;
        Q_EMIT DeviceChange();
    } while (changePending_);
}

void HidDeviceController::Enumerate() {
    for (int idx = 0; idx < Count(); ++idx) {
        Slot& slot = devices_[static_cast<std::size_t>(idx)];
        if (slot.checkedOut) {
            continue;  // still held by whoever claimed it
        }
        // Opened afresh, so that the access flag tells what this pass found.
        slot.unclaimed.reset();
        auto connection = backend_.open(slot.info);
        if (!connection) {
            continue;  // cannot be opened at all: left out
        }
        slot.unclaimed = std::make_unique<HidDevice>(nullptr, slot.info, std::move(connection));
        // The index is the one CheckOutByIndex takes. Returning false ends the pass, and later
        // slots keep what an earlier pass opened.
        if (onEnumerate_ && !onEnumerate_(slot.unclaimed.get(), idx)) {
            break;
        }
    }
}

bool HidDeviceController::CheckOutByIndex(std::unique_ptr<HidDevice>& HidDev, int Idx) {
    // Releasing the caller's old device first frees its slot, so the same index can be checked out
    // again. After a failure the pointer is empty.
    HidDev.reset();
    if (Idx < 0 || Idx >= Count()) {
        return false;
    }
    Slot& slot = devices_[static_cast<std::size_t>(Idx)];
    if (slot.checkedOut) {
        return false;
    }
    std::unique_ptr<HidConnection> connection;
    if (slot.unclaimed) {
        // Hand over the connection that the enumeration opened, with its access flag.
        connection = std::move(slot.unclaimed->connection_);
        slot.unclaimed.reset();
    } else {
        connection = backend_.open(slot.info);
    }
    if (!connection) {
        return false;
    }
    HidDev = std::make_unique<HidDevice>(this, slot.info, std::move(connection));
    // Set only once the device exists, so the failures above leave the slot free.
    slot.checkedOut = true;
    return true;
}

void HidDeviceController::deviceGone() {
    // The pass that follows drops the device from the list and tells whoever claimed it. A device
    // released late, after the backend has gone (when the program ends), has nobody left to ask.
    if (backendAlive_) {
        backendAlive_->deviceGone();
    }
}

void HidDeviceController::checkIn(const HidDeviceInfo& info) {
    // A device that has left the list has no slot any more, and there is nothing to free.
    if (Slot* slot = slotFor(info)) {
        slot->checkedOut = false;
    }
}

}  // namespace tz::device
