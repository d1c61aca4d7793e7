#pragma once

#include "device/hid_backend.h"

#include <QTimer>

#include <chrono>
#include <memory>

namespace tz::device {

// A burst of device notices (a device with several interfaces, an unplug and a replug in quick
// succession) makes one change.
inline constexpr std::chrono::milliseconds WindowsDeviceChangeSettleTime{100};

// HID devices through hidapi's Windows backend; arrivals and removals of HID interfaces come as
// WM_DEVICECHANGE to a message-only window of the user-interface thread (registered with
// RegisterDeviceNotification), whose messages Qt's event loop dispatches in both programs. Lives on the
// user-interface thread.
class WindowsHidBackend final : public HidBackend {
    Q_OBJECT
public:
    explicit WindowsHidBackend(QObject* parent = nullptr);
    ~WindowsHidBackend() override;

    WindowsHidBackend(const WindowsHidBackend&) = delete;
    WindowsHidBackend& operator=(const WindowsHidBackend&) = delete;

    [[nodiscard]] std::vector<HidDeviceInfo> enumerate() override;
    [[nodiscard]] std::unique_ptr<HidConnection> open(const HidDeviceInfo& info) override;
    void deviceGone() override;

    // Whether device arrivals and removals are noticed; without it the backend still lists and opens
    // devices.
    [[nodiscard]] bool watchesHotplug() const { return notification_ != nullptr; }

    // A device notice came (called from the window procedure).
    void noticeDeviceChange();

private:
    void startNotices();

    QTimer settleTimer_{this};
    void* window_ = nullptr;        // HWND of the message-only window
    void* notification_ = nullptr;  // HDEVNOTIFY
};

}  // namespace tz::device
