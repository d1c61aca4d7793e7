#pragma once

#include "device/hid_backend.h"
#include "device/linux/hidraw_support.h"

#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace tz::device {

// Which netlink group the hot-plug monitor listens to.
enum class HotplugSource {
    // Events that udevd passes on once its rules have run, so the node's permissions are already set
    // when the program opens it. The normal choice.
    Udev,
    // The kernel's own events, before udevd; for systems without udevd (a bare test VM).
    Kernel,
};

struct LinuxHidBackendOptions {
    HotplugSource hotplugSource = HotplugSource::Udev;
    std::filesystem::path sysfsRoot{DefaultSysfsRoot};
};

// A hot-plug burst (a device with several interfaces, an unplug and a replug in quick succession) makes
// one change.
inline constexpr std::chrono::milliseconds DeviceChangeSettleTime{100};

// HID devices through hidapi's hidraw back end, with device arrival and removal from a libudev monitor.
// Lives on the user-interface thread.
class LinuxHidBackend final : public HidBackend {
    Q_OBJECT
public:
    explicit LinuxHidBackend(LinuxHidBackendOptions options = {}, QObject* parent = nullptr);
    ~LinuxHidBackend() override;

    LinuxHidBackend(const LinuxHidBackend&) = delete;
    LinuxHidBackend& operator=(const LinuxHidBackend&) = delete;

    [[nodiscard]] std::vector<HidDeviceInfo> enumerate() override;
    [[nodiscard]] std::unique_ptr<HidConnection> open(const HidDeviceInfo& info) override;

    // Whether device arrivals and removals are noticed; without a monitor the backend still lists and
    // opens devices.
    [[nodiscard]] bool watchesHotplug() const { return notifier_ != nullptr; }

private:
    struct UdevDeleter {
        void operator()(udev* context) const;
    };
    struct MonitorDeleter {
        void operator()(udev_monitor* monitor) const;
    };

    void startMonitor(HotplugSource source);
    void drainMonitor();

    LinuxHidBackendOptions options_;
    QTimer settleTimer_{this};
    // Destroyed in reverse order: the notifier, which watches the monitor's socket, goes first.
    std::unique_ptr<udev, UdevDeleter> udev_;
    std::unique_ptr<udev_monitor, MonitorDeleter> monitor_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tz::device
