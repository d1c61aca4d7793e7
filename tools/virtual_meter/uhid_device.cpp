/*
 * Speaks the /dev/uhid protocol, in which each message to the kernel is one write of a uhid_event
 * and each message from it is one read. open() yields a handle with no device on it; create()
 * makes the device appear, sendInput() then carries its reports, and destroy() removes it while
 * the handle stays open for another create(). They share created_, which follows this program's
 * own create and destroy writes, not the Start and Stop events from readEvent(). A GetReport or
 * SetReport event goes back to refuseRequest(), which answers it by its id.
 */
#include "uhid_device.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tz::vmeter {

namespace {

constexpr const char* UhidPath = "/dev/uhid";
// uhid answers a refused request with an errno value.
constexpr std::uint16_t RefusedRequestError = EIO;

}  // namespace

std::unique_ptr<UhidDevice> UhidDevice::open(std::string& error) {
    const int fd = ::open(UhidPath, O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<UhidDevice>(new UhidDevice(fd));
    }
    // Saved at once, because the string building below may allocate and change errno before it is
    // tested.
    const int err = errno;
    error = std::string("cannot open ") + UhidPath + ": " + std::strerror(err) + "\n";
    if (err == ENOENT || err == ENODEV) {
        error += "The uhid kernel module is not loaded: run 'sudo modprobe uhid' and try again.";
    } else if (err == EACCES || err == EPERM) {
        error +=
            "Only root may create HID devices: run this program with sudo, or give your user access to "
            "/dev/uhid with a udev rule.";
    }
    return nullptr;
}

UhidDevice::~UhidDevice() {
    // Must come before the close, as destroy() still writes to fd_.
    destroy();
    ::close(fd_);
}

// True only when one write took the whole event. An interrupted write is repeated, but a short one
// is not continued, since uhid takes each write as an event of its own. After a failed write errno
// is still set, and create() puts it in its message.
bool UhidDevice::writeEvent(const void* event, std::size_t size) {
    while (true) {
        const ssize_t n = ::write(fd_, event, size);
        if (n == static_cast<ssize_t>(size)) {
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

std::string UhidDevice::create(const Identity& identity) {
    if (created_) {
        return {};
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& req = event.u.create2;
    // rd_data is a fixed array inside the event, so the length is checked before anything is
    // copied into it.
    if (identity.reportDescriptor.size() > sizeof req.rd_data) {
        return "report descriptor too long";
    }
    // Leaves one byte for the terminating NUL, which the zeroed event already holds.
    const std::size_t nameLength = std::min(identity.name.size(), sizeof req.name - 1);
    std::memcpy(req.name, identity.name.data(), nameLength);
    req.rd_size = static_cast<std::uint16_t>(identity.reportDescriptor.size());
    req.bus = identity.bus;
    req.vendor = identity.vendorId;
    req.product = identity.productId;
    std::copy(identity.reportDescriptor.begin(), identity.reportDescriptor.end(), req.rd_data);
    if (!writeEvent(&event, sizeof event)) {
        return std::string("the kernel refused the device: ") + std::strerror(errno);
    }
    // Set only once the kernel took the event, so a failed create() can be tried again.
    created_ = true;
    return {};
}

void UhidDevice::destroy() {
    if (!created_) {
        return;
    }
    uhid_event event{};
    event.type = UHID_DESTROY;
    // Fails only when the device is already gone, which is what was asked for.
    (void)writeEvent(&event, sizeof event);
    // Cleared whatever the write returned; otherwise the next create() would return early and plug
    // nothing in.
    created_ = false;
}

bool UhidDevice::sendInput(std::span<const std::uint8_t> report) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    auto& req = event.u.input2;
    if (!created_ || report.size() > sizeof req.data) {
        return false;
    }
    req.size = static_cast<std::uint16_t>(report.size());
    std::copy(report.begin(), report.end(), req.data);
    // Only the used part of the data goes to the kernel.
    const std::size_t size = offsetof(uhid_event, u.input2.data) + report.size();
    // A 65-byte report is written as 4 bytes of type, 2 of size and 65 of data, 71 in all.
    return writeEvent(&event, size);
}

void UhidDevice::refuseRequest(const UhidEvent& request) {
    uhid_event event{};
    if (request.kind == UhidEvent::Kind::GetReport) {
        event.type = UHID_GET_REPORT_REPLY;
        // The kernel matches the reply to the waiting request by this id.
        event.u.get_report_reply.id = request.requestId;
        event.u.get_report_reply.err = RefusedRequestError;
    } else if (request.kind == UhidEvent::Kind::SetReport) {
        event.type = UHID_SET_REPORT_REPLY;
        event.u.set_report_reply.id = request.requestId;
        event.u.set_report_reply.err = RefusedRequestError;
    } else {
        return;
    }
    // A refused reply has no data behind it; the caller times out if even this fails.
    (void)writeEvent(&event, sizeof event);
}

bool UhidDevice::readEvent(UhidEvent& out) {
    uhid_event event{};
    ssize_t n = 0;
    do {
        n = ::read(fd_, &event, sizeof event);
    } while (n < 0 && errno == EINTR);
    // Without a complete type field the event cannot be told apart, so a failed or shorter read
    // leaves the caller's event untouched.
    if (n < static_cast<ssize_t>(sizeof event.type)) {
        return false;
    }
    // Clears the data and request id that an earlier event may have left in the caller's object.
    out = UhidEvent{};
    switch (event.type) {
        case UHID_START:
            out.kind = UhidEvent::Kind::Start;
            break;
        case UHID_STOP:
            out.kind = UhidEvent::Kind::Stop;
            break;
        case UHID_OPEN:
            out.kind = UhidEvent::Kind::Open;
            break;
        case UHID_CLOSE:
            out.kind = UhidEvent::Kind::Close;
            break;
        case UHID_OUTPUT: {
            out.kind = UhidEvent::Kind::Output;
            // Bounded by the array, so the copy stays inside the event whatever size it states.
            const std::size_t size = std::min<std::size_t>(event.u.output.size, sizeof event.u.output.data);
            out.data.assign(event.u.output.data, event.u.output.data + size);
            break;
        }
        case UHID_GET_REPORT:
            out.kind = UhidEvent::Kind::GetReport;
            out.requestId = event.u.get_report.id;
            break;
        case UHID_SET_REPORT:
            out.kind = UhidEvent::Kind::SetReport;
            out.requestId = event.u.set_report.id;
            break;
        default:
            out.kind = UhidEvent::Kind::Other;
            break;
    }
    return true;
}

}  // namespace tz::vmeter
