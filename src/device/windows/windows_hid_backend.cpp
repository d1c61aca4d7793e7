#include "device/windows/windows_hid_backend.h"

#include "device/system_hid_backend.h"
#include "platform/windows/wide_text.h"

#include <hidapi.h>

#include <windows.h>

#include <dbt.h>
// MinGW's HID headers declare C functions without saying so to C++.
extern "C" {
#include <hidsdi.h>
}

#include <set>
#include <string>

namespace tz::device {

namespace {

constexpr wchar_t WindowClassName[] = L"TZ480K-PC device notices";

struct HidHandleCloser {
    void operator()(hid_device* handle) const { hid_close(handle); }
};
using HidHandle = std::unique_ptr<hid_device, HidHandleCloser>;

// Opens the device's interface without access, as Windows allows for reading its attributes and
// capabilities even when another program holds it.
HANDLE OpenForAttributes(const std::string& path) {
    return ::CreateFileW(platform::WideText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
}

// Whether the interface is still in the system: a removed one cannot be opened even without access.
bool InterfacePresent(const std::string& path) {
    const HANDLE handle = OpenForAttributes(path);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_DEVICE_NOT_CONNECTED &&
               error != ERROR_DEV_NOT_EXIST;
    }
    ::CloseHandle(handle);
    return true;
}

// The HID class driver hands out every input report with its report ID in byte 0, as the program wants it.
class WindowsHidReader final : public HidReportReader {
public:
    WindowsHidReader(HidHandle handle, std::string path) : handle_(std::move(handle)), path_(std::move(path)) {}

    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        if (buffer.empty()) {
            return -1;
        }
        const int got = hid_read_timeout(handle_.get(), buffer.data(), buffer.size(), timeoutMs);
        if (got < 0) {
            return InterfacePresent(path_) ? -1 : DeviceGone;
        }
        return got;
    }

private:
    HidHandle handle_;
    std::string path_;
};

// Each reader opens a handle of its own, because hidapi keeps one error string per handle and a read and
// a write on one handle from two threads would both replace it.
class WindowsHidConnection final : public HidConnection {
public:
    WindowsHidConnection(std::string path, HidHandle handle) : path_(std::move(path)), handle_(std::move(handle)) {}

    bool hasReadWriteAccess() const override { return handle_ != nullptr; }

    // The capabilities the HID class driver reports; both lengths count the report ID byte.
    std::optional<HidReportLengths> reportLengths() override {
        const HANDLE device = OpenForAttributes(path_);
        if (device == INVALID_HANDLE_VALUE) {
            return std::nullopt;
        }
        std::optional<HidReportLengths> lengths;
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (::HidD_GetPreparsedData(device, &preparsed)) {
            HIDP_CAPS caps{};
            if (::HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS && caps.InputReportByteLength > 0) {
                lengths = HidReportLengths{caps.InputReportByteLength, caps.OutputReportByteLength};
            }
            ::HidD_FreePreparsedData(preparsed);
        }
        ::CloseHandle(device);
        return lengths;
    }

    bool writeReport(std::span<const std::uint8_t> report) override {
        if (!handle_ || report.empty()) {
            return false;
        }
        const int written = hid_write(handle_.get(), report.data(), report.size());
        return written >= 0 && static_cast<std::size_t>(written) >= report.size();
    }

    std::unique_ptr<HidReportReader> openReader() override {
        if (!handle_) {
            return nullptr;
        }
        HidHandle readerHandle(hid_open_path(path_.c_str()));
        if (!readerHandle) {
            return nullptr;
        }
        return std::make_unique<WindowsHidReader>(std::move(readerHandle), path_);
    }

private:
    std::string path_;
    HidHandle handle_;
};

LRESULT CALLBACK NoticeWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        auto* backend = reinterpret_cast<WindowsHidBackend*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (backend != nullptr && header != nullptr && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            backend->noticeDeviceChange();
        }
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<HidBackend> MakeSystemHidBackend() {
    return std::make_unique<WindowsHidBackend>();
}

WindowsHidBackend::WindowsHidBackend(QObject* parent) : HidBackend(parent) {
    // hidapi initialises itself on first use as well; doing it here keeps that off any other thread.
    hid_init();
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(WindowsDeviceChangeSettleTime);
    connect(&settleTimer_, &QTimer::timeout, this, &HidBackend::devicesChanged);
    startNotices();
}

WindowsHidBackend::~WindowsHidBackend() {
    if (notification_ != nullptr) {
        ::UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(notification_));
    }
    if (window_ != nullptr) {
        ::DestroyWindow(static_cast<HWND>(window_));
    }
    hid_exit();
}

void WindowsHidBackend::startNotices() {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = NoticeWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = WindowClassName;
    // A second backend finds the class registered already.
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return;
    }
    const HWND window =
        ::CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window == nullptr) {
        return;
    }
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    ::HidD_GetHidGuid(&filter.dbcc_classguid);
    notification_ = ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void WindowsHidBackend::noticeDeviceChange() {
    settleTimer_.start();
}

void WindowsHidBackend::deviceGone() {
    // Folded with the removal notice that usually comes along, into one pass.
    settleTimer_.start();
}

std::vector<HidDeviceInfo> WindowsHidBackend::enumerate() {
    std::vector<HidDeviceInfo> list;
    std::set<std::string> seen;
    hid_device_info* devices = hid_enumerate(0, 0);
    for (const hid_device_info* device = devices; device != nullptr; device = device->next) {
        if (device->path == nullptr || !seen.insert(device->path).second) {
            continue;
        }
        HidDeviceInfo info;
        info.path = device->path;
        info.productName = device->product_string ? platform::Utf8Text(device->product_string) : std::string();
        info.vendorId = device->vendor_id;
        info.productId = device->product_id;
        // Windows names an interface anew for every plugging only when the port changes; the path is all
        // there is.
        info.instanceId = device->path;
        list.push_back(std::move(info));
    }
    hid_free_enumeration(devices);
    return list;
}

std::unique_ptr<HidConnection> WindowsHidBackend::open(const HidDeviceInfo& info) {
    HidHandle handle(hid_open_path(info.path.c_str()));
    if (!handle && !InterfacePresent(info.path)) {
        return nullptr;
    }
    return std::make_unique<WindowsHidConnection>(info.path, std::move(handle));
}

}  // namespace tz::device
