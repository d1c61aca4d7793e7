#include "cli/meter_session.h"

#include "device/command_writer.h"
#include "device/discovery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tz::cli {

namespace {

// Two spellings of one device node (a symbolic link, "..", a missing "/dev/") name the same device.
std::string CanonicalPath(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return path;
    }
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

}  // namespace

MeterSession::MeterSession(device::HidBackend& backend, std::optional<std::string> devicePath,
                           QObject* parent)
    : QObject(parent), backend_(backend), devicePath_(std::move(devicePath)) {
    controller_ = new device::HidDeviceController(backend_, this);
    connect(controller_, &device::HidDeviceController::DeviceChange, this, &MeterSession::devicePass);
}

MeterSession::~MeterSession() {
    // The reader must stop (delivering what it has read) while the handlers it calls still exist.
    meterDevice_.reset();
}

void MeterSession::waitForFirstPass() {
    while (!passRun_) {
        QEventLoop loop;
        waiting_ = &loop;
        // The controller signals its first change from the event loop; the timer only guards the wait.
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        waiting_ = nullptr;
    }
}

int MeterSession::meterCount() const {
    return static_cast<int>(
        std::count_if(devices_.begin(), devices_.end(), [](const auto& d) { return d.isMeter; }));
}

bool MeterSession::matchesAskedPath(const std::string& path) const {
    return devicePath_ && (path == *devicePath_ || CanonicalPath(path) == CanonicalPath(*devicePath_));
}

void MeterSession::devicePass() {
    const LinkState before = state_;
    const std::optional<ListedDevice> meterBefore = meter_;

    // The meter in use stays claimed while it is plugged in: closing and opening it again would drop the
    // reports the system holds for it.
    std::optional<ListedDevice> kept;
    if (meterDevice_) {
        const auto present = backend_.enumerate();
        if (std::find(present.begin(), present.end(), meterDevice_->Info()) != present.end()) {
            kept = meter_;
        } else {
            meterDevice_.reset();
        }
    }

    devices_.clear();
    if (kept) {
        devices_.push_back(*kept);
    }
    std::optional<ListedDevice> claimed;
    bool notAMeter = false;
    controller_->setOnEnumerate([&](device::HidDevice* HidDev, int Idx) {
        ListedDevice entry{
            HidDev->Info().path,
            device::DeviceDisplayName(HidDev->GetProductName(), HidDev->VendorID(), HidDev->ProductID()),
            HidDev->VendorID(),
            HidDev->ProductID(),
            HidDev->HasReadWriteAccess(),
            false};
        entry.isMeter = entry.name == device::MeterProductName;
        devices_.push_back(entry);
        if (kept || claimed) {
            return true;
        }
        const bool wanted = devicePath_ ? matchesAskedPath(entry.path) : entry.isMeter;
        if (wanted && !entry.isMeter) {
            notAMeter = true;
        } else if (wanted && controller_->CheckOutByIndex(meterDevice_, Idx)) {
            claimed = entry;
        }
        return true;
    });
    controller_->Enumerate();
    controller_->setOnEnumerate(nullptr);

    if (kept) {
        state_ = LinkState::Connected;
    } else if (claimed) {
        meter_ = claimed;
        if (meterDevice_->HasReadWriteAccess()) {
            meterDevice_->SetDataEvent(
                [this](device::HidDevice*, std::uint8_t, std::span<const std::uint8_t> Data) { onData(Data); });
            state_ = LinkState::Connected;
        } else {
            meterDevice_.reset();
            state_ = LinkState::NoAccess;
        }
    } else {
        meter_.reset();
        state_ = devices_.empty() ? LinkState::NoHidDevice
                 : notAMeter      ? LinkState::NotAMeter
                                  : LinkState::MeterAbsent;
    }
    if (state_ != LinkState::Connected) {
        live_.DataLive = 0;
    }

    passRun_ = true;
    const bool sameMeter =
        meter_.has_value() == meterBefore.has_value() && (!meter_ || meter_->path == meterBefore->path);
    if (state_ != before || !sameMeter) {
        Q_EMIT stateChanged(state_);
    }
    wake();
}

void MeterSession::onData(std::span<const std::uint8_t> message) {
    if (message.empty()) {
        return;
    }
    if (message[0] == device::MsgMeasurement) {
        if (!device::DecodeMeasurement(message, live_)) {
            return;  // too short to hold the measurement
        }
        live_.DataLive = 1;
        if (onMeasurement_) {
            onMeasurement_(live_);
        }
        return;
    }
    if (messages_.size() >= MessageQueueCapacity) {
        messages_.pop_front();
    }
    messages_.emplace_back(message.begin(), message.end());
    if (message[0] == device::CmdReadConfig && onConfiguration_) {
        onConfiguration_(messages_.back());
    }
    wake();
}

void MeterSession::wake() {
    if (waiting_) {
        waiting_->quit();
    }
}

bool MeterSession::send(std::span<const std::uint8_t> command) {
    if (state_ != LinkState::Connected || !meterDevice_) {
        return false;
    }
    try {
        return device::WriteCommand(*meterDevice_, command);
    } catch (...) {
        return false;
    }
}

std::optional<MeterSession::Message> MeterSession::awaitMessage(std::uint8_t code,
                                                                std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        while (!messages_.empty()) {
            Message message = std::move(messages_.front());
            messages_.pop_front();
            if (message[0] == code) {
                return message;
            }
        }
        const auto left = timeout.count() - timer.elapsed();
        if (state_ != LinkState::Connected || left <= 0) {
            return std::nullopt;
        }
        QEventLoop loop;
        waiting_ = &loop;
        QTimer::singleShot(std::chrono::milliseconds(left), &loop, &QEventLoop::quit);
        loop.exec();
        waiting_ = nullptr;
    }
}

std::optional<MeterSession::Message> MeterSession::readConfiguration(std::chrono::milliseconds timeout) {
    discardMessages();
    const std::uint8_t request[] = {device::CmdReadConfig};
    if (!send(request)) {
        return std::nullopt;
    }
    auto message = awaitMessage(device::CmdReadConfig, timeout);
    if (message && message->size() < device::ConfigMessageLength) {
        return std::nullopt;  // too short to hold the configuration
    }
    return message;
}

}  // namespace tz::cli
