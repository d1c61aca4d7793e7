#pragma once

#include "device/hid_device_controller.h"
#include "device/meter_link.h"
#include "device/protocol.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QEventLoop;

namespace tz::cli {

// The device list and the outcome of a pass are the meter link's, shared with the window.
using ListedDevice = device::ListedDevice;
using LinkState = device::LinkState;

// The link to one meter without a window: the meter link under the command line's policy (the first meter,
// or the one at a path; kept claimed across passes), with a pass at start and whenever devices come and go.
// It takes the meter's reports on the event loop, sends commands and waits for answers. When the meter
// comes back after being unplugged, it is taken up again.
class MeterSession : public QObject {
    Q_OBJECT
public:
    using Message = std::vector<std::uint8_t>;  // message bytes, code first
    using MeasurementHandler = std::function<void(const device::LiveMeasurement&)>;

    // Messages other than measurements kept for a waiting caller; older ones make room.
    static constexpr std::size_t MessageQueueCapacity = 64;

    MeterSession(device::HidBackend& backend, std::optional<std::string> devicePath, QObject* parent = nullptr);
    ~MeterSession() override;

    // Runs the event loop until the first device pass has run.
    void waitForFirstPass();

    [[nodiscard]] LinkState state() const { return state_; }
    [[nodiscard]] const std::vector<ListedDevice>& devices() const { return link_.devices(); }
    // The meter in use (also one without access); nothing when there is none.
    [[nodiscard]] std::optional<ListedDevice> meter() const { return link_.meter(); }
    // How many devices named as the meter the last pass found.
    [[nodiscard]] int meterCount() const;
    [[nodiscard]] const std::optional<std::string>& devicePath() const { return link_.policy().devicePath; }

    // Called for every measurement message, on the event loop, after live() has taken it.
    void setMeasurementHandler(MeasurementHandler handler) { onMeasurement_ = std::move(handler); }
    [[nodiscard]] const device::LiveMeasurement& live() const { return live_; }
    // When the message being handled came in (its reader stamps it as it reads it).
    [[nodiscard]] const device::ReportArrival& arrival() const { return arrival_; }
    // Messages of the meter claimed now that its reader had to drop because they were not taken in time.
    [[nodiscard]] std::uint64_t lostReports() const {
        return link_.meterDevice() ? link_.meterDevice()->LostReports() : 0;
    }
    // Called for every configuration message (which a waiting caller still receives).
    void setConfigurationHandler(std::function<void(const Message&)> handler) { onConfiguration_ = std::move(handler); }

    // Writes one command (code first) to the meter. False when not connected or the write failed.
    [[nodiscard]] bool send(std::span<const std::uint8_t> command);
    // Runs the event loop until a message with `code` comes (messages before it are dropped), the meter
    // goes away, or the time is up.
    [[nodiscard]] std::optional<Message> awaitMessage(std::uint8_t code, std::chrono::milliseconds timeout);
    // Forgets the messages received so far, so that the next wait sees only answers to what follows.
    void discardMessages() { messages_.clear(); }
    // Asks for the configuration and waits for it.
    [[nodiscard]] std::optional<Message> readConfiguration(std::chrono::milliseconds timeout);

Q_SIGNALS:
    // The result of a device pass differs from the one before.
    void stateChanged(tz::cli::LinkState state);

private:
    void devicePass();
    void onData(std::span<const std::uint8_t> message);
    void wake();

    device::HidDeviceController* controller_ = nullptr;
    device::MeterLink link_;
    LinkState state_ = LinkState::Searching;
    bool passRun_ = false;
    device::LiveMeasurement live_;
    device::ReportArrival arrival_;
    MeasurementHandler onMeasurement_;
    std::function<void(const Message&)> onConfiguration_;
    std::deque<Message> messages_;
    QEventLoop* waiting_ = nullptr;
};

}  // namespace tz::cli
