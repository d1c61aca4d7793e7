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
    // With the Udev source: the folder where the kernel makes device nodes. Its hidraw nodes are watched
    // for arrivals and removals that count only while no udev daemon runs, since then no "udev" event
    // comes. Empty: not watched.
    std::filesystem::path nodeDir{"/dev"};
    // Tells whether a udev daemon runs (see udevDaemonRunning).
    std::filesystem::path udevControlSocket{DefaultUdevControlSocket};
};

// A hot-plug burst (a device with several interfaces, an unplug and a replug in quick succession) makes
// one change.
inline constexpr std::chrono::milliseconds DeviceChangeSettleTime{100};

// HID devices through hidapi's hidraw back end, with device arrival and removal from a libudev monitor,
// from a watch on the device nodes while no udev daemon runs, and from readers that find their device
// gone. Lives on the user-interface thread.
class LinuxHidBackend final : public HidBackend {
    Q_OBJECT
public:
    explicit LinuxHidBackend(LinuxHidBackendOptions options = {}, QObject* parent = nullptr);
    ~LinuxHidBackend() override;

    LinuxHidBackend(const LinuxHidBackend&) = delete;
    LinuxHidBackend& operator=(const LinuxHidBackend&) = delete;

    [[nodiscard]] std::vector<HidDeviceInfo> enumerate() override;
    [[nodiscard]] std::unique_ptr<HidConnection> open(const HidDeviceInfo& info) override;
    void deviceGone() override;

    // Whether device arrivals and removals are noticed; without a monitor the backend still lists and
    // opens devices.
    [[nodiscard]] bool watchesHotplug() const { return notifier_ != nullptr; }
    // Whether the hidraw nodes are watched for the time without a udev daemon.
    [[nodiscard]] bool watchesNodes() const { return nodeNotifier_ != nullptr; }

private:
    struct UdevDeleter {
        void operator()(udev* context) const;
    };
    struct MonitorDeleter {
        void operator()(udev_monitor* monitor) const;
    };

    void startMonitor(HotplugSource source);
    void drainMonitor();
    void startNodeWatch();
    void drainNodeWatch();

    LinuxHidBackendOptions options_;
    QTimer settleTimer_{this};
    // Destroyed in reverse order: the notifier, which watches the monitor's socket, goes first.
    std::unique_ptr<udev, UdevDeleter> udev_;
    std::unique_ptr<udev_monitor, MonitorDeleter> monitor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int nodeWatchFd_ = -1;  // inotify
    std::unique_ptr<QSocketNotifier> nodeNotifier_;
};

}  // namespace tz::device
