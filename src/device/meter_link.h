#pragma once

#include "device/hid_device_controller.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tz::device {

// One HID device as the last device pass found it.
struct ListedDevice {
    std::string path;
    std::string name;  // the product string, or "Device VID=%04X PID=%04X"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool readWriteAccess = false;
    bool isMeter = false;  // named exactly "TZ480-K"
    bool claimed = false;  // this pass holds a claim on it (or kept the one it had)
};

enum class LinkState {
    Searching,    // before the first device pass
    NoHidDevice,  // no HID device at all
    MeterAbsent,  // HID devices, but no meter (or none at the path asked for, or its claim failed)
    NotAMeter,    // the device at the path asked for is not a meter
    NoAccess,     // the meter, without read and write access
    Connected,    // the meter, with read and write access
};

// How a program finds and holds its meter. The window and the command line differ on purpose:
// - The window lists every HID device in its device list and claims each one, and on every device change
//   it releases them all and claims them afresh; each meter of the list is taken up in turn, so the last
//   one wins (the earlier ones keep delivering their reports). That is what the window's device-change
//   handler is meant to do, and it is kept.
// - The command line must not lose a report between passes (a log or a watch runs for hours while other
//   devices come and go), so it keeps its meter claimed while it stays plugged in. It claims nothing else,
//   takes the first meter or the device at the path the user named, and says so when that device is not a
//   meter, so that a wrong --device is not mistaken for an unplugged meter. A meter it cannot write to is
//   let go at once: the command line has no use for it, and the next pass tries it afresh.
struct LinkPolicy {
    bool claimEveryDevice = false;
    bool keepMeterAcrossPasses = false;
    bool releaseMeterWithoutAccess = false;
    bool lastMeterWins = false;
    std::optional<std::string> devicePath;  // only the device here may be the meter

    [[nodiscard]] static LinkPolicy Window();
    [[nodiscard]] static LinkPolicy CommandLine(std::optional<std::string> devicePath);
};

// What a device pass found under a policy.
struct LinkSelection {
    LinkState state = LinkState::Searching;
    // The claimed meters taken up, in list order; the last is the one in use.
    std::vector<std::size_t> meters;
    // The meter in use, also one without access; nothing when there is none.
    std::optional<std::size_t> meter;
};

// Whether `a` and `b` name the same device node (a symbolic link, "..", a doubled "/" are seen through).
[[nodiscard]] bool SameDevicePath(const std::string& a, const std::string& b);

// Whether a pass under `policy` claims `device`, given whether it already holds a meter.
[[nodiscard]] bool ClaimsDevice(const ListedDevice& device, const LinkPolicy& policy, bool holdsMeter);

// Which device of a pass's list is the meter, and the outcome, under `policy`. Pure: the list says what was
// found and claimed.
[[nodiscard]] LinkSelection SelectMeter(std::span<const ListedDevice> devices, const LinkPolicy& policy);

// Asks the meter for its configuration message. False when the write failed.
[[nodiscard]] bool RequestConfiguration(HidDevice& meter);

// Finds the meter among the HID devices by its product string, claims what the policy claims, follows the
// devices as they come and go (the caller runs pass() on each DeviceChange of the controller) and releases
// the claims. The caller installs its data handler on the meter and sends its commands.
class MeterLink {
public:
    // Called for every device a pass lists, with its claim (null when not claimed or the claim failed).
    using ListedEvent = std::function<void(const ListedDevice& device, HidDevice* claim)>;

    MeterLink(HidBackend& backend, HidDeviceController& controller, LinkPolicy policy);
    ~MeterLink();
    MeterLink(const MeterLink&) = delete;
    MeterLink& operator=(const MeterLink&) = delete;

    void setOnListed(ListedEvent handler) { onListed_ = std::move(handler); }

    // One device pass: releases what the policy does not keep, enumerates, claims and selects.
    const LinkSelection& pass();
    // Destroys every claim, first to last, and forgets the list.
    void release();

    [[nodiscard]] const LinkPolicy& policy() const { return policy_; }
    [[nodiscard]] const LinkSelection& selection() const { return selection_; }
    [[nodiscard]] const std::vector<ListedDevice>& devices() const { return devices_; }
    // The claim on the device at `index` of the last pass; null when there is none.
    [[nodiscard]] HidDevice* claim(std::size_t index) const;
    // The claimed meter in use; null when there is none.
    [[nodiscard]] HidDevice* meterDevice() const;
    // The meter in use as listed (also one without access); nothing when there is none.
    [[nodiscard]] std::optional<ListedDevice> meter() const;
    // Whether the last pass kept the meter claimed from the pass before (its data handler stays).
    [[nodiscard]] bool keptMeter() const { return keptMeter_; }

private:
    HidBackend& backend_;
    HidDeviceController& controller_;
    LinkPolicy policy_;
    ListedEvent onListed_;
    std::vector<ListedDevice> devices_;
    std::vector<std::unique_ptr<HidDevice>> claims_;  // beside devices_
    LinkSelection selection_;
    bool keptMeter_ = false;
};

}  // namespace tz::device
