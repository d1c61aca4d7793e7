#include "device/linux/linux_hid_backend.h"

#include <hidapi.h>
#include <libudev.h>

#include <QSocketNotifier>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tz::device {

namespace {

// More events than this in one go are left for the notifier's next round, so a flood of uevents
// cannot hold the user-interface thread.
constexpr int MaxEventsPerDrain = 256;

constexpr const char* HidrawSubsystem = "hidraw";

struct HidHandleCloser {
    void operator()(hid_device* handle) const { hid_close(handle); }
};
using HidHandle = std::unique_ptr<hid_device, HidHandleCloser>;

bool nodeExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// hidapi 0.13.1 mishandles a file that opens but is no hidraw device: it writes its error message into
// the handle it has just freed. Every hidraw node is a character device, so nothing else is handed to it.
bool isCharacterDevice(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// hidraw hands out unnumbered reports without a report ID; the program always finds one in byte 0, so
// a 0 goes in front of them as the HID layer of Windows puts it.
class LinuxHidReader final : public HidReportReader {
public:
    LinuxHidReader(HidHandle handle, std::string path, bool prependReportId)
        : handle_(std::move(handle)), path_(std::move(path)), prependReportId_(prependReportId) {}

    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        const std::size_t idBytes = prependReportId_ ? 1 : 0;
        if (buffer.size() <= idBytes) {
            return -1;
        }
        // hidapi fails a read on a hang-up without setting errno: 0 then tells that case apart.
        errno = 0;
        const int got = hid_read_timeout(handle_.get(), buffer.data() + idBytes, buffer.size() - idBytes, timeoutMs);
        if (got < 0) {
            const int error = errno;
            switch (classifyReadFailure(error, nodeExists(path_))) {
                case ReadFailure::Retry:
                    return 0;
                case ReadFailure::Gone:
                    return DeviceGone;
                case ReadFailure::Failed:
                    break;
            }
            return -1;
        }
        if (got == 0) {
            return 0;
        }
        if (prependReportId_) {
            buffer[0] = 0;
        }
        return got + static_cast<int>(idBytes);
    }

private:
    HidHandle handle_;
    std::string path_;
    bool prependReportId_;
};

// The connection's own handle is written on the user-interface thread only; each reader opens a handle
// of its own, because hidapi 0.13 keeps one error string per handle and a read and a write on one
// handle from two threads would both replace it.
class LinuxHidConnection final : public HidConnection {
public:
    LinuxHidConnection(std::string path, HidHandle handle, std::filesystem::path sysfsRoot)
        : path_(std::move(path)), handle_(std::move(handle)), sysfsRoot_(std::move(sysfsRoot)) {}

    bool hasReadWriteAccess() const override { return handle_ != nullptr; }

    std::optional<HidReportLengths> reportLengths() override {
        const ParsedDescriptor* parsed = descriptor();
        if (parsed == nullptr) {
            return std::nullopt;
        }
        return reportLengthsFor(*parsed, parsed->usesReportIds ? MeterReportId : 0);
    }

    bool writeReport(std::span<const std::uint8_t> report) override {
        if (!handle_ || report.empty()) {
            return false;
        }
        const int written = hid_write(handle_.get(), report.data(), report.size());
        return written >= 0 && static_cast<std::size_t>(written) == report.size();
    }

    std::unique_ptr<HidReportReader> openReader() override {
        if (!handle_) {
            return nullptr;
        }
        HidHandle readerHandle(hid_open_path(path_.c_str()));
        if (!readerHandle) {
            return nullptr;
        }
        // Without a readable descriptor the device is taken to number its reports, as the meter does.
        const ParsedDescriptor* parsed = descriptor();
        const bool unnumbered = parsed != nullptr && !parsed->usesReportIds;
        return std::make_unique<LinuxHidReader>(std::move(readerHandle), path_, unnumbered);
    }

private:
    // The descriptor does not change while the device is plugged in: read it once per connection.
    const ParsedDescriptor* descriptor() {
        if (!descriptorRead_) {
            descriptor_ = readReportDescriptor(path_, sysfsRoot_);
            descriptorRead_ = true;
        }
        return descriptor_ ? &*descriptor_ : nullptr;
    }

    std::string path_;
    HidHandle handle_;
    std::filesystem::path sysfsRoot_;
    bool descriptorRead_ = false;
    std::optional<ParsedDescriptor> descriptor_;
};

}  // namespace

void LinuxHidBackend::UdevDeleter::operator()(udev* context) const {
    udev_unref(context);
}

void LinuxHidBackend::MonitorDeleter::operator()(udev_monitor* monitor) const {
    udev_monitor_unref(monitor);
}

LinuxHidBackend::LinuxHidBackend(LinuxHidBackendOptions options, QObject* parent)
    : HidBackend(parent), options_(std::move(options)) {
    // hidapi initialises itself on first use as well; doing it here keeps that off any other thread.
    hid_init();

    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(DeviceChangeSettleTime);
    connect(&settleTimer_, &QTimer::timeout, this, &HidBackend::devicesChanged);

    startMonitor(options_.hotplugSource);
    // The kernel's own events need no watch of the nodes: they come without udevd anyway.
    if (options_.hotplugSource == HotplugSource::Udev) {
        startNodeWatch();
    }
}

LinuxHidBackend::~LinuxHidBackend() {
    nodeNotifier_.reset();
    if (nodeWatchFd_ >= 0) {
        ::close(nodeWatchFd_);
    }
    notifier_.reset();
    monitor_.reset();
    udev_.reset();
    hid_exit();
}

void LinuxHidBackend::startMonitor(HotplugSource source) {
    udev_.reset(udev_new());
    if (!udev_) {
        return;
    }
    const char* group = source == HotplugSource::Udev ? "udev" : "kernel";
    monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), group));
    if (!monitor_) {
        return;
    }
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), HidrawSubsystem, nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_.get()) < 0) {
        monitor_.reset();
        return;
    }
    const int fd = udev_monitor_get_fd(monitor_.get());
    if (fd < 0) {
        monitor_.reset();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &LinuxHidBackend::drainMonitor);
}

void LinuxHidBackend::drainMonitor() {
    bool deviceSetChanged = false;
    for (int i = 0; i < MaxEventsPerDrain; ++i) {
        // The monitor's socket does not block: no event pending gives nullptr.
        udev_device* device = udev_monitor_receive_device(monitor_.get());
        if (device == nullptr) {
            break;
        }
        deviceSetChanged = deviceSetChanged || changesDeviceSet(udev_device_get_action(device));
        udev_device_unref(device);
    }
    if (deviceSetChanged) {
        settleTimer_.start();
    }
}

// Without a udev daemon nothing is sent to the "udev" group, and the device nodes come and go with the
// kernel's devtmpfs alone: a watch on their folder sees that. It is kept all the time and its events
// are weighed when they come, so that a daemon started or stopped while the program runs is followed.
// With a daemon running they are left to its own event, which comes once its rules have set the node's
// permissions.
void LinuxHidBackend::startNodeWatch() {
    if (options_.nodeDir.empty()) {
        return;
    }
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (::inotify_add_watch(fd, options_.nodeDir.c_str(),
                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        ::close(fd);
        return;
    }
    nodeWatchFd_ = fd;
    nodeNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(nodeNotifier_.get(), &QSocketNotifier::activated, this, &LinuxHidBackend::drainNodeWatch);
}

void LinuxHidBackend::drainNodeWatch() {
    bool hidrawChanged = false;
    alignas(inotify_event) char buffer[4096];
    for (int round = 0; round < MaxEventsPerDrain; ++round) {
        const ssize_t got = ::read(nodeWatchFd_, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // EAGAIN: nothing more pending
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            if (at + static_cast<ssize_t>(sizeof(inotify_event) + event.len) > got) {
                break;  // the kernel hands out whole events only
            }
            const char* name = buffer + at + sizeof(inotify_event);
            // An overflowing queue has lost events: any of them may have been a hidraw node.
            if ((event.mask & IN_Q_OVERFLOW) != 0 ||
                (event.len > 0 && isHidrawNodeName(std::string_view(name, ::strnlen(name, event.len))))) {
                hidrawChanged = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    if (hidrawChanged && !udevDaemonRunning(options_.udevControlSocket)) {
        settleTimer_.start();
    }
}

void LinuxHidBackend::deviceGone() {
    // Folded with the removal events that usually come along, into one pass.
    settleTimer_.start();
}

std::vector<HidDeviceInfo> LinuxHidBackend::enumerate() {
    hid_device_info* devices = hid_enumerate(0, 0);
    std::vector<HidDeviceInfo> list = deviceListFrom(devices);
    hid_free_enumeration(devices);
    for (HidDeviceInfo& device : list) {
        device.instanceId = hidInstanceOf(device.path, options_.sysfsRoot);
    }
    return list;
}

std::unique_ptr<HidConnection> LinuxHidBackend::open(const HidDeviceInfo& info) {
    HidHandle handle;
    if (isCharacterDevice(info.path)) {
        handle.reset(hid_open_path(info.path.c_str()));
    }
    if (!handle && !nodeExists(info.path)) {
        return nullptr;
    }
    return std::make_unique<LinuxHidConnection>(info.path, std::move(handle), options_.sysfsRoot);
}

}  // namespace tz::device
