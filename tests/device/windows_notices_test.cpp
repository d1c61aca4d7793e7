// Arrivals and removals of HID interfaces reach the backend as WM_DEVICECHANGE at its message-only window;
// a burst of them makes one change, and notices about other kinds of devices make none.
#include "device/windows/windows_hid_backend.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <windows.h>
// dbt.h after windows.h, which it needs.
#include <dbt.h>

#include <QElapsedTimer>

namespace tz::device {
namespace {

// What the system sends at the window, as it sends it.
void Notice(HWND window, WPARAM event, DWORD deviceType) {
    DEV_BROADCAST_DEVICEINTERFACE_W notice{};
    notice.dbcc_size = sizeof notice;
    notice.dbcc_devicetype = deviceType;
    ::SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&notice));
}

void Wait(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(WindowsDeviceNotices, ABurstOfHidNoticesMakesOneChangeAndOtherDevicesNone) {
    test::qtApp();
    WindowsHidBackend backend;
    EXPECT_TRUE(backend.watchesHotplug()) << "RegisterDeviceNotification for the HID class";
    const HWND window = ::FindWindowExW(HWND_MESSAGE, nullptr, L"TZ480K-PC device notices", nullptr);
    ASSERT_NE(window, nullptr);
    int changes = 0;
    QObject::connect(&backend, &HidBackend::devicesChanged, [&] { ++changes; });

    // An unplug and a replug of a meter with two interfaces.
    Notice(window, DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE);
    Notice(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE);
    Notice(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE);
    EXPECT_EQ(changes, 0) << "the notices settle first";
    ASSERT_TRUE(test::processEventsUntil([&] { return changes > 0; }));
    Wait(3 * static_cast<int>(WindowsDeviceChangeSettleTime.count()));
    EXPECT_EQ(changes, 1);

    // A disk or a port: nothing to look at again.
    Notice(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME);
    Notice(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
    Wait(3 * static_cast<int>(WindowsDeviceChangeSettleTime.count()));
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace tz::device
