/*
 * Runs device passes that list the HID devices, claim those the policy asks for and choose the
 * meter in use. A pass sets aside a meter it may keep, releases the rest, and lets the enumeration
 * callback fill devices_ and claims_ in step before SelectMeter judges the finished list. Both
 * vectors share their indexes and selection_ points into them, so the three have to change
 * together.
 */
#include "device/meter_link.h"

#include "device/command_writer.h"
#include "device/discovery.h"
#include "device/protocol.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tz::device {

namespace {

// Two spellings of one device node (a symbolic link, "..", a missing "/dev/") name the same device.
std::string CanonicalPath(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return path;
    }
    std::error_code error;
    // Also resolves a path whose last parts do not exist, such as an unplugged device; on an error
    // the spelling itself is compared.
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

}  // namespace

LinkPolicy LinkPolicy::Window() {
    LinkPolicy policy;
    policy.claimEveryDevice = true;
    policy.lastMeterWins = true;
    return policy;
}

LinkPolicy LinkPolicy::CommandLine(std::optional<std::string> devicePath) {
    LinkPolicy policy;
    policy.keepMeterAcrossPasses = true;
    policy.releaseMeterWithoutAccess = true;
    policy.devicePath = std::move(devicePath);
    return policy;
}

bool SameDevicePath(const std::string& a, const std::string& b) {
    return a == b || CanonicalPath(a) == CanonicalPath(b);
}

bool ClaimsDevice(const ListedDevice& device, const LinkPolicy& policy, bool holdsMeter) {
    if (policy.claimEveryDevice) {
        return true;
    }
    // Once a meter is held, a second one is left alone; without a path in the policy, the first
    // meter that can be claimed is taken.
    return !holdsMeter && device.isMeter && (!policy.devicePath || SameDevicePath(device.path, *policy.devicePath));
}

LinkSelection SelectMeter(std::span<const ListedDevice> devices, const LinkPolicy& policy) {
    LinkSelection selection;
    if (devices.empty()) {
        selection.state = LinkState::NoHidDevice;
        return selection;
    }
    const auto usable = [](const ListedDevice& d) { return d.isMeter && d.claimed; };
    // This branch does not look at devicePath. With usable meters at 1 and 3, meters becomes {1,
    // 3} and meter becomes 3.
    if (policy.lastMeterWins) {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (usable(devices[i])) {
                selection.meters.push_back(i);
            }
        }
    } else {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const ListedDevice& d = devices[i];
            if (policy.devicePath && !SameDevicePath(d.path, *policy.devicePath)) {
                continue;
            }
            // Only a named path can end in NotAMeter; without one, other devices are simply passed
            // over. A named meter whose claim failed is not usable and ends as MeterAbsent.
            if (policy.devicePath && !d.isMeter) {
                selection.state = LinkState::NotAMeter;
                return selection;
            }
            if (usable(d)) {
                selection.meters.push_back(i);
                break;
            }
        }
    }
    if (selection.meters.empty()) {
        selection.state = LinkState::MeterAbsent;
        return selection;
    }
    selection.meter = selection.meters.back();
    selection.state = devices[*selection.meter].readWriteAccess ? LinkState::Connected : LinkState::NoAccess;
    return selection;
}

bool RequestConfiguration(HidDevice& meter) {
    const std::uint8_t request[] = {CmdReadConfig};
    try {
        return WriteCommand(meter, request);
    } catch (...) {
        return false;  // a failing link goes no further than here
    }
}

MeterLink::MeterLink(HidBackend& backend, HidDeviceController& controller, LinkPolicy policy)
    : backend_(backend), controller_(controller), policy_(std::move(policy)) {}

MeterLink::~MeterLink() {
    release();
}

void MeterLink::release() {
    for (auto& entry : claims_) {
        // Taken out of its entry before it dies: a report its reader still hands over while it stops
        // must find the list consistent.
        auto device = std::move(entry);
        device.reset();
    }
    claims_.clear();
    devices_.clear();
    selection_ = LinkSelection{};
}

const LinkSelection& MeterLink::pass() {
    // The command line's meter stays claimed while it is plugged in: closing and opening it again would
    // drop the reports the system holds for it.
    std::unique_ptr<HidDevice> kept;
    ListedDevice keptEntry;
    // Needs the selection and claims of the previous pass, so it has to run before release()
    // clears them. The meter counts as still plugged in when a fresh enumeration holds an equal
    // Info().
    if (policy_.keepMeterAcrossPasses && meterDevice()) {
        const auto present = backend_.enumerate();
        if (std::find(present.begin(), present.end(), meterDevice()->Info()) != present.end()) {
            // The entry is carried over as it was, so its name and access flag are not read again.
            keptEntry = devices_[*selection_.meter];
            kept = std::move(claims_[*selection_.meter]);
        }
    }
    release();
    keptMeter_ = kept != nullptr;
    bool holdsMeter = keptMeter_;
    if (kept) {
        // The kept meter takes index 0, ahead of all enumerated devices, so SelectMeter comes to
        // it first.
        devices_.push_back(keptEntry);
        claims_.push_back(std::move(kept));
        if (onListed_) {
            onListed_(devices_.back(), claims_.back().get());
        }
    }

    controller_.setOnEnumerate([&](HidDevice* HidDev, int Idx) {
        // Described before the claim: claiming hands the enumerated object's connection over and ends it.
        ListedDevice entry{HidDev->Info().path,
                           DeviceDisplayName(HidDev->GetProductName(), HidDev->VendorID(), HidDev->ProductID()),
                           HidDev->VendorID(),
                           HidDev->ProductID(),
                           HidDev->HasReadWriteAccess(),
                           false,
                           false};
        entry.isMeter = entry.name == MeterProductName;
        std::unique_ptr<HidDevice> claim;
        if (ClaimsDevice(entry, policy_, holdsMeter)) {
            (void)controller_.CheckOutByIndex(claim, Idx);
        }
        // The claim pointer alone tells whether the claim worked; the call's own result is
        // ignored.
        entry.claimed = claim != nullptr;
        // A failed claim leaves this false, so a later meter in the same pass can still be
        // claimed.
        holdsMeter = holdsMeter || (entry.claimed && entry.isMeter);
        devices_.push_back(std::move(entry));
        claims_.push_back(std::move(claim));
        if (onListed_) {
            // The entry reference holds only during the call, as the next push_back may move the
            // list; the device pointer lasts as long as its claim.
            onListed_(devices_.back(), claims_.back().get());
        }
        return true;
    });
    controller_.Enumerate();
    // The callback refers to local variables of this pass, so it must not stay installed after the
    // return.
    controller_.setOnEnumerate(nullptr);

    selection_ = SelectMeter(devices_, policy_);
    // Only the claim goes: state and index remain, so meter() still describes the device while
    // meterDevice() returns null. With no device held, the next pass keeps nothing and claims
    // afresh.
    if (policy_.releaseMeterWithoutAccess && selection_.state == LinkState::NoAccess) {
        claims_[*selection_.meter].reset();
        devices_[*selection_.meter].claimed = false;
    }
    return selection_;
}

HidDevice* MeterLink::claim(std::size_t index) const {
    return index < claims_.size() ? claims_[index].get() : nullptr;
}

HidDevice* MeterLink::meterDevice() const {
    return selection_.meter ? claim(*selection_.meter) : nullptr;
}

std::optional<ListedDevice> MeterLink::meter() const {
    if (!selection_.meter) {
        return std::nullopt;
    }
    // Returns a copy, which stays valid when a later pass rebuilds the list.
    return devices_[*selection_.meter];
}

}  // namespace tz::device
