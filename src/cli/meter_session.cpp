/*
 * Runs the link to one meter on the Qt event loop. A device change leads to a pass of the link,
 * which may claim a meter and route its reports into onData; measurements update live_ and go to
 * their handler, while other messages are queued for a caller that waits. The waiting methods run
 * a local event loop, published in waiting_ so that wake() can end it, and check their own
 * condition again after every wake-up.
 */
#include "cli/meter_session.h"

#include "device/command_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace tz::cli {

// The controller is made before the link that uses it. As a child of the session it is deleted by
// QObject's destructor, after link_ is gone.
MeterSession::MeterSession(device::HidBackend& backend, std::optional<std::string> devicePath, QObject* parent)
    : QObject(parent),
      controller_(new device::HidDeviceController(backend, this)),
      link_(backend, *controller_, device::LinkPolicy::CommandLine(std::move(devicePath))) {
    connect(controller_, &device::HidDeviceController::DeviceChange, this, &MeterSession::devicePass);
}

MeterSession::~MeterSession() {
    // The reader must stop (delivering what it has read) while the handlers it calls still exist.
    link_.release();
}

void MeterSession::waitForFirstPass() {
    while (!passRun_) {
        QEventLoop loop;
        waiting_ = &loop;
        // The controller signals its first change from the event loop; the timer only guards the wait.
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        // Cleared before the local loop is destroyed, or a later wake() would call into a dead
        // object.
        waiting_ = nullptr;
    }
}

int MeterSession::meterCount() const {
    const auto& listed = devices();
    return static_cast<int>(std::count_if(listed.begin(), listed.end(), [](const auto& d) { return d.isMeter; }));
}

void MeterSession::devicePass() {
    const LinkState before = state_;
    const std::optional<ListedDevice> meterBefore = meter();

    state_ = link_.pass().state;
    // A meter kept from an earlier pass still has its handler; only a newly claimed one needs it
    // set.
    if (state_ == LinkState::Connected && !link_.keptMeter()) {
        link_.meterDevice()->SetDataEvent(
            [this](device::HidDevice* HidDev, std::uint8_t, std::span<const std::uint8_t> Data) {
                arrival_ = HidDev->Arrival();
                onData(Data);
            });
    }
    if (state_ != LinkState::Connected) {
        live_.DataLive = 0;
    }

    passRun_ = true;
    const std::optional<ListedDevice> meterNow = meter();
    // Compares paths too: going from one meter to another within a single pass leaves the state at
    // Connected, yet listeners must hear of it.
    const bool sameMeter =
        meterNow.has_value() == meterBefore.has_value() && (!meterNow || meterNow->path == meterBefore->path);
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
    // Queued first, so a waiting caller gets the message as well. The handler receives a reference
    // into the queue, valid only until that entry is removed.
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
    device::HidDevice* meter = link_.meterDevice();
    if (state_ != LinkState::Connected || !meter) {
        return false;
    }
    try {
        return device::WriteCommand(*meter, command);
    } catch (...) {
        return false;
    }
}

// The queue is searched before the link and the time are checked, so an answer already received is
// returned even when the meter has just gone. The timeout covers the whole wait: with 3000 ms, an
// unrelated message after 1200 ms leaves 1800 ms for the next turn.
std::optional<MeterSession::Message> MeterSession::awaitMessage(std::uint8_t code, std::chrono::milliseconds timeout) {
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
    if (state_ != LinkState::Connected || !link_.meterDevice() || !device::RequestConfiguration(*link_.meterDevice())) {
        return std::nullopt;
    }
    auto message = awaitMessage(device::CmdReadConfig, timeout);
    if (message && message->size() < device::ConfigMessageLength) {
        return std::nullopt;  // too short to hold the configuration
    }
    return message;
}

}  // namespace tz::cli
