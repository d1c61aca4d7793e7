#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tz::vmeter {

// What the kernel tells a uhid device, reduced to what the meter acts on.
struct UhidEvent {
    enum class Kind {
        Start,      // the HID core took the device: input reports may flow
        Stop,       // ... and let go of it
        Open,       // the first reader opened it (hidraw)
        Close,      // the last reader closed it
        Output,     // an output report, report ID first
        GetReport,  // a feature or input report was asked for: must be answered
        SetReport,  // a report was set through the control channel: must be answered
        Other,
    };
    Kind kind = Kind::Other;
    std::vector<std::uint8_t> data;  // Output: the report as written, report ID first
    std::uint32_t requestId = 0;     // GetReport, SetReport
};

// One virtual HID device behind /dev/uhid. Created and destroyed as often as asked on the same handle,
// which is how the meter is plugged and unplugged.
class UhidDevice {
public:
    struct Identity {
        std::string name;
        std::uint16_t bus = 0;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        std::span<const std::uint8_t> reportDescriptor;
    };

    // Opens /dev/uhid; nothing, with a message that says what to do, when that is not possible.
    [[nodiscard]] static std::unique_ptr<UhidDevice> open(std::string& error);
    ~UhidDevice();
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] bool created() const { return created_; }

    // The device appears to the kernel; empty on success, else the reason.
    [[nodiscard]] std::string create(const Identity& identity);
    // The device disappears (nothing when it is not there).
    void destroy();

    // Sends one input report, report ID first. False when the kernel refuses it (device not started).
    [[nodiscard]] bool sendInput(std::span<const std::uint8_t> report);
    // Refuses a GetReport or SetReport request: the meter has no feature reports.
    void refuseRequest(const UhidEvent& request);

    // Reads the next event; call when the handle is readable. Nothing when the read failed.
    [[nodiscard]] bool readEvent(UhidEvent& event);

private:
    explicit UhidDevice(int fd) : fd_(fd) {}
    [[nodiscard]] bool writeEvent(const void* event, std::size_t size);

    int fd_ = -1;
    bool created_ = false;
};

}  // namespace tz::vmeter
