#pragma once

#include "device/hid_device_controller.h"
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

// One HID device as the last device pass found it.
struct ListedDevice {
    std::string path;
    std::string name;  // the product string, or "Device VID=%04X PID=%04X"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool readWriteAccess = false;
    bool isMeter = false;  // named exactly "TZ480-K"
};

enum class LinkState {
    Searching,    // before the first device pass
    NoHidDevice,  // no HID device at all
    MeterAbsent,  // HID devices, but no meter (or none at the path asked for)
    NotAMeter,    // the device at the path asked for is not a meter
    NoAccess,     // the meter, without read and write access
    Connected,    // the meter, with read and write access, its reports coming in
};

// The link to one meter without a window: finds the meter among the HID devices as the window does (by its
// product string, with a pass at start and whenever devices come and go), claims it, takes its reports on
// the event loop, sends commands and waits for answers. By default the first meter is used; a path picks
// one of several. When the meter comes back after being unplugged, it is taken up again.
class MeterSession : public QObject {
    Q_OBJECT
public:
    using Message = std::vector<std::uint8_t>;  // message bytes, code first
    using MeasurementHandler = std::function<void(const device::LiveMeasurement&)>;

    // Messages other than measurements kept for a waiting caller; older ones make room.
    static constexpr std::size_t MessageQueueCapacity = 64;

    MeterSession(device::HidBackend& backend, std::optional<std::string> devicePath,
                 QObject* parent = nullptr);
    ~MeterSession() override;

    // Runs the event loop until the first device pass has run.
    void waitForFirstPass();

    [[nodiscard]] LinkState state() const { return state_; }
    [[nodiscard]] const std::vector<ListedDevice>& devices() const { return devices_; }
    // The meter in use (also one without access); nothing when there is none.
    [[nodiscard]] std::optional<ListedDevice> meter() const { return meter_; }
    // How many devices named as the meter the last pass found.
    [[nodiscard]] int meterCount() const;
    [[nodiscard]] const std::optional<std::string>& devicePath() const { return devicePath_; }

    // Called for every measurement message, on the event loop, after live() has taken it.
    void setMeasurementHandler(MeasurementHandler handler) { onMeasurement_ = std::move(handler); }
    [[nodiscard]] const device::LiveMeasurement& live() const { return live_; }
    // Called for every configuration message (which a waiting caller still receives).
    void setConfigurationHandler(std::function<void(const Message&)> handler) {
        onConfiguration_ = std::move(handler);
    }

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
    bool matchesAskedPath(const std::string& path) const;
    void onData(std::span<const std::uint8_t> message);
    void wake();

    device::HidBackend& backend_;
    std::optional<std::string> devicePath_;
    device::HidDeviceController* controller_ = nullptr;
    std::unique_ptr<device::HidDevice> meterDevice_;
    std::optional<ListedDevice> meter_;
    std::vector<ListedDevice> devices_;
    LinkState state_ = LinkState::Searching;
    bool passRun_ = false;
    device::LiveMeasurement live_;
    MeasurementHandler onMeasurement_;
    std::function<void(const Message&)> onConfiguration_;
    std::deque<Message> messages_;
    QEventLoop* waiting_ = nullptr;
};

}  // namespace tz::cli
