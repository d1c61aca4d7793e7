/*
 * Turns what hidapi, sysfs, udev and errno report about hidraw nodes into answers the Linux
 * backend can act on. A node path has its name checked and becomes a sysfs directory, from which
 * the instance and the report descriptor are found; the descriptor's bytes are then read, parsed
 * and asked for report lengths. A step that fails returns an empty result, which its callers pass
 * on. The functions share no mutable state, so they need no order of calls.
 */
#include "device/linux/hidraw_support.h"

#include <hidapi.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <unordered_set>

namespace tz::device {

namespace {

// Each wchar_t is encoded as one whole code point. With a 2-byte wchar_t, both halves of a
// surrogate pair would turn into replacement characters.
static_assert(sizeof(wchar_t) == 4, "hidapi's wide strings are taken as UTF-32");

constexpr char32_t ReplacementCharacter = 0xFFFD;
constexpr char32_t LastCodePoint = 0x10FFFF;
constexpr char32_t FirstSurrogate = 0xD800;
constexpr char32_t LastSurrogate = 0xDFFF;

// The kernel caps descriptors at 4 KiB (HID_MAX_DESCRIPTOR_SIZE); anything much larger is not one.
constexpr std::size_t MaxDescriptorFileBytes = 64 * 1024;

constexpr std::string_view HidrawPrefix = "hidraw";

// The lead byte carries the sequence length and the top bits, each following byte six more: U+20AC
// takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp > LastCodePoint || (cp >= FirstSurrogate && cp <= LastSurrogate)) {
        // Replaced before the length is chosen, so the substitute takes the three-byte branch as
        // EF BF BD.
        cp = ReplacementCharacter;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Only the last path component counts, and it is checked before it is joined, so a name such as
// ".." never gets into the sysfs path. The disk is not touched here.
std::optional<std::filesystem::path> hidrawClassDir(std::string_view nodePath, const std::filesystem::path& sysfsRoot) {
    const std::string name = std::filesystem::path(nodePath).filename().string();
    if (!isHidrawNodeName(name)) {
        return std::nullopt;
    }
    return sysfsRoot / "class" / "hidraw" / name;
}

std::optional<std::vector<std::uint8_t>> readSmallFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // sysfs files claim a size they do not have: read until the end instead of asking.
    std::vector<std::uint8_t> bytes;
    char chunk[4096];
    // The last read usually falls short and sets the fail state, but gcount still tells its bytes,
    // so they are appended before the loop ends. A file of exactly 4096 bytes takes a second read
    // that yields 0.
    while (file) {
        file.read(chunk, sizeof chunk);
        const auto got = static_cast<std::size_t>(file.gcount());
        // Checked before appending: 65536 bytes still pass, one more fails the whole read instead
        // of giving a truncated descriptor.
        if (bytes.size() + got > MaxDescriptorFileBytes) {
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

bool isHidrawNodeName(std::string_view name) {
    // The bare prefix has to be turned away here, because all_of is true for an empty number.
    if (name.size() <= HidrawPrefix.size() || !name.starts_with(HidrawPrefix)) {
        return false;
    }
    const std::string_view number = name.substr(HidrawPrefix.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string wideToUtf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        // wchar_t is signed here: a negative value is no code point and must not wrap into one.
        const auto value = static_cast<std::int64_t>(*p);
        appendUtf8(out, value < 0 ? ReplacementCharacter : static_cast<char32_t>(value));
    }
    return out;
}

std::optional<std::filesystem::path> reportDescriptorPath(std::string_view nodePath,
                                                          const std::filesystem::path& sysfsRoot) {
    const auto dir = hidrawClassDir(nodePath, sysfsRoot);
    if (!dir) {
        return std::nullopt;
    }
    return *dir / "device" / "report_descriptor";
}

std::string hidInstanceOf(std::string_view nodePath, const std::filesystem::path& sysfsRoot) {
    const auto dir = hidrawClassDir(nodePath, sysfsRoot);
    if (!dir) {
        return {};
    }
    std::error_code error;
    // canonical follows the class link and needs the whole path to exist, so a node already
    // unplugged ends in the error code, not in an exception.
    const std::filesystem::path resolved = std::filesystem::canonical(*dir, error);
    return error ? std::string{} : resolved.string();
}

// Reads the file anew at every call; LinuxHidConnection keeps the result for its own lifetime.
std::optional<ParsedDescriptor> readReportDescriptor(std::string_view nodePath,
                                                     const std::filesystem::path& sysfsRoot) {
    const auto path = reportDescriptorPath(nodePath, sysfsRoot);
    if (!path) {
        return std::nullopt;
    }
    const auto bytes = readSmallFile(*path);
    if (!bytes) {
        return std::nullopt;
    }
    return parseReportDescriptor(*bytes);
}

std::optional<HidReportLengths> reportLengthsOfNode(std::string_view nodePath, const std::filesystem::path& sysfsRoot) {
    const auto descriptor = readReportDescriptor(nodePath, sysfsRoot);
    if (!descriptor) {
        return std::nullopt;
    }
    return reportLengthsFor(*descriptor, descriptor->usesReportIds ? MeterReportId : 0);
}

std::vector<HidDeviceInfo> deviceListFrom(const hid_device_info* first) {
    std::vector<HidDeviceInfo> devices;
    std::unordered_set<std::string> seenPaths;
    for (const hid_device_info* entry = first; entry != nullptr; entry = entry->next) {
        // The null test must come first, since a std::string cannot be built from null. For a
        // repeated path the first entry's product name is kept.
        if (entry->path == nullptr || !seenPaths.insert(entry->path).second) {
            continue;
        }
        devices.push_back(HidDeviceInfo{
            .path = entry->path,
            .productName = wideToUtf8(entry->product_string),
            .vendorId = entry->vendor_id,
            .productId = entry->product_id,
            .instanceId = {},
        });
    }
    return devices;
}

bool changesDeviceSet(const char* action) {
    if (action == nullptr) {
        return false;
    }
    return std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0;
}

bool udevDaemonRunning(const std::filesystem::path& controlSocket) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(controlSocket, error))) {
        return false;
    }
    // A daemon that has ended leaves its socket file behind; only a connection tells a live one.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = controlSocket.native();
    // sun_path also has to hold the terminating zero. A longer path cannot be connected to, so the
    // file's existence decides.
    if (path.size() >= sizeof address.sun_path) {
        return true;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so a full backlog cannot hold up the caller.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return true;
    }
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved before close, which may overwrite errno.
    const int connectError = errno;
    ::close(fd);
    if (connected == 0) {
        return true;
    }
    // Refused: nobody listens any more. Anything else (busy, a user who may not connect to it) leaves
    // the file to tell.
    return connectError != ECONNREFUSED && connectError != ENOENT;
}

ReadFailure classifyReadFailure(int errorNumber, bool nodeExists) {
    switch (errorNumber) {
        case EINTR:
        case EAGAIN:
            return ReadFailure::Retry;
        case 0:    // hang-up: the kernel wakes every reader of a node whose device is being removed
        case EIO:  // what hidraw answers a read once its device has gone
        case ENODEV:
        case ENXIO:
        case ESHUTDOWN:
            return ReadFailure::Gone;
        default:
            // For codes not named above the node decides: still present means Failed, missing
            // means Gone.
            return nodeExists ? ReadFailure::Failed : ReadFailure::Gone;
    }
}

}  // namespace tz::device
