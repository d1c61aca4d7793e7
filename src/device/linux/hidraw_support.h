#pragma once

#include "device/hid_backend.h"
#include "device/linux/report_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct hid_device_info;

// The plain parts of the Linux HID backend, kept apart from hidapi and libudev so they can be tested
// without devices.
namespace tz::device {

// Where the kernel publishes its view of devices; tests point this at a tree of their own.
inline constexpr std::string_view DefaultSysfsRoot = "/sys";

// hidapi's strings are wchar_t (UTF-32 on Linux); the program works in UTF-8. Code points that UTF-8
// cannot carry (surrogates, values beyond U+10FFFF) become U+FFFD. A null string gives "".
[[nodiscard]] std::string wideToUtf8(const wchar_t* text);

// The sysfs file holding the report descriptor of a hidraw node ("/dev/hidraw3" gives
// <sysfsRoot>/class/hidraw/hidraw3/device/report_descriptor). Nothing when the node's name is not
// "hidraw" followed by its number.
[[nodiscard]] std::optional<std::filesystem::path> reportDescriptorPath(
    std::string_view nodePath, const std::filesystem::path& sysfsRoot = DefaultSysfsRoot);

// What tells this plugging of a hidraw node from an earlier one on the same node: the node's resolved
// sysfs path, which holds the HID instance ("0003:VVVV:PPPP.NNNN", numbered anew at every plugging).
// Empty when the node has no sysfs entry.
[[nodiscard]] std::string hidInstanceOf(std::string_view nodePath,
                                        const std::filesystem::path& sysfsRoot = DefaultSysfsRoot);

// The parsed report descriptor of a hidraw node, read from sysfs (readable without access to the node).
// Nothing when the file cannot be read or the descriptor is malformed.
[[nodiscard]] std::optional<ParsedDescriptor> readReportDescriptor(
    std::string_view nodePath, const std::filesystem::path& sysfsRoot = DefaultSysfsRoot);

// The report ID whose lengths the program asks for: the meter numbers its reports with 1; a device
// that numbers none has only the unnumbered report 0.
inline constexpr std::uint8_t MeterReportId = 1;

// Input and output report lengths of a hidraw node as the HID capabilities would give them.
[[nodiscard]] std::optional<HidReportLengths> reportLengthsOfNode(
    std::string_view nodePath, const std::filesystem::path& sysfsRoot = DefaultSysfsRoot);

// The device list from hidapi's enumeration, in its order. hidapi lists a hidraw node once per
// top-level collection; the node is one device to open, so later entries with a path already listed
// (and entries without a path) are left out. instanceId is left empty: it comes from sysfs.
[[nodiscard]] std::vector<HidDeviceInfo> deviceListFrom(const hid_device_info* first);

// Whether a file name in /dev is that of a hidraw node: "hidraw" followed by its number.
[[nodiscard]] bool isHidrawNodeName(std::string_view name);

// Where a running udev daemon keeps its control socket.
inline constexpr std::string_view DefaultUdevControlSocket = "/run/udev/control";

// Whether a udev daemon runs, told by its control socket: a daemon that has ended leaves the socket
// file behind (libudev's udev_queue_get_udev_is_active, which looks at the file only, is then wrong),
// so a connection is tried. A user who may not connect (the socket is root's) takes the file's word.
[[nodiscard]] bool udevDaemonRunning(const std::filesystem::path& controlSocket = DefaultUdevControlSocket);

// How a failed read of a hidraw node is taken.
enum class ReadFailure {
    Retry,   // interrupted by a signal: nothing is wrong with the device
    Gone,    // the device has left: the node was removed or the kernel has let go of it
    Failed,  // another error on a device that is still there
};

// errorNumber is errno after the failed read; 0 where the node signalled a hang-up or error without
// one (hidapi's read then fails without setting errno). nodeExists: whether the node is still there.
[[nodiscard]] ReadFailure classifyReadFailure(int errorNumber, bool nodeExists);

// Whether a udev action changes the set of devices present ("add", "remove"); "change" and the like
// leave it as it is.
[[nodiscard]] bool changesDeviceSet(const char* action);

}  // namespace tz::device
