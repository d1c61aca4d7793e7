// A small hidraw and hidapi client for the VM checks of the virtual meter: reads input reports, writes
// one output report and waits for its answer, and lists devices the way the program's HID backend does.
//
//   hidraw_probe read DEVICE COUNT          print COUNT input reports as hex lines
//   hidraw_probe ask DEVICE BYTE...         write report 01 BYTE... (zero-padded to 65 bytes) and print
//                                           the first input report whose code equals the first BYTE
//   hidraw_probe hidapi NAME                list devices with hidapi; with NAME found, open it, ask for the
//                                           configuration and print the answer
//
// Exit codes: 0 done, 1 the device failed or did not answer in time, 2 usage.
#include <fcntl.h>
#include <hidapi.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// One report ID byte followed by 64 data bytes, the size used for output reports through both
// hidraw and hidapi.
constexpr std::size_t ReportLength = 65;
constexpr std::uint8_t ReportId = 0x01;
constexpr std::uint8_t CmdReadConfig = 0x1E;
// Generous for a VM under emulation; the meter itself answers within milliseconds.
constexpr int AnswerTimeoutMs = 5000;

// Bytes 01 and 1E give "01 1E": the space goes in front of a byte once there is text before it, so
// nothing trails. An empty span gives an empty string.
std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Room for a space, two digits and the terminating NUL.
    char cell[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", b);
        text += cell;
    }
    return text;
}

// The whole text must be one hex number up to FF, without a 0x prefix. "1E" gives 30; "1FF" parses
// to 511 and fails the range check; in "0x1E" parsing stops at the x, so the end pointer does not
// match and the text is rejected.
std::optional<std::uint8_t> ParseByte(std::string_view text) {
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || value > 0xFF) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// One input report, or nothing after the timeout or on an error.
std::optional<std::vector<std::uint8_t>> ReadReport(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    // The descriptor is blocking, so the poll is what limits the wait. It can also return on a
    // hang-up or error alone, without POLLIN, and that counts as no report.
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) {
        return std::nullopt;
    }
    // A hidraw read delivers one report at a time. The buffer has slack beyond the expected
    // length, and the resize below cuts it to the bytes received.
    std::vector<std::uint8_t> report(ReportLength * 2);
    const ssize_t n = ::read(fd, report.data(), report.size());
    if (n <= 0) {
        return std::nullopt;
    }
    report.resize(static_cast<std::size_t>(n));
    return report;
}

// The timeout applies to each report anew, not to the whole run. Reports go to stdout, while the
// timing and errors go to stderr, so stdout holds nothing but hex lines.
int ReadReports(const char* path, std::string_view countText) {
    int count = 0;
    std::from_chars(countText.data(), countText.data() + countText.size(), count);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "hidraw_probe: %s: %s\n", path, std::strerror(errno));
        return ExitFailed;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const auto report = ReadReport(fd, AnswerTimeoutMs);
        if (!report) {
            std::fprintf(stderr, "hidraw_probe: no report %d within %d ms\n", i + 1, AnswerTimeoutMs);
            ::close(fd);
            return ExitFailed;
        }
        std::printf("%s\n", Hex(*report).c_str());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "hidraw_probe: %d reports in %.3f s\n", count, took.count());
    ::close(fd);
    return ExitOk;
}

// All arguments are checked before the device is opened, so a bad byte sends nothing. The array
// starts zeroed, which provides the padding behind the given bytes.
int Ask(const char* path, std::span<char*> byteArgs) {
    std::array<std::uint8_t, ReportLength> report{};
    report[0] = ReportId;
    // Argument i lands at index i + 1, behind the report ID. 64 arguments fill indexes 1 to 64;
    // one more would run past the array.
    if (byteArgs.empty() || byteArgs.size() >= ReportLength) {
        return ExitUsage;
    }
    for (std::size_t i = 0; i < byteArgs.size(); ++i) {
        const auto b = ParseByte(byteArgs[i]);
        if (!b) {
            std::fprintf(stderr, "hidraw_probe: '%s' is not a hex byte\n", byteArgs[i]);
            return ExitUsage;
        }
        report[i + 1] = *b;
    }
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "hidraw_probe: %s: %s\n", path, std::strerror(errno));
        return ExitFailed;
    }
    if (::write(fd, report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
        std::fprintf(stderr, "hidraw_probe: write to %s: %s\n", path, std::strerror(errno));
        ::close(fd);
        return ExitFailed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
    // Reports with other codes may arrive before the answer and are skipped. Without the deadline
    // a steady stream of them would keep every read succeeding and the loop would not end.
    while (std::chrono::steady_clock::now() < deadline) {
        const auto answer = ReadReport(fd, AnswerTimeoutMs);
        if (!answer) {
            break;
        }
        // Byte 0 is the report ID and byte 1 the code, so a one-byte report has no code to
        // compare.
        if (answer->size() > 1 && (*answer)[1] == report[1]) {
            std::printf("%s\n", Hex(*answer).c_str());
            ::close(fd);
            return ExitOk;
        }
    }
    std::fprintf(stderr, "hidraw_probe: no answer with code %02X\n", report[1]);
    ::close(fd);
    return ExitFailed;
}

// Null gives an empty string, as a device may have no product string. Each character outside ASCII
// becomes one '?'.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != L'\0'; ++text) {
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return out;
}

int HidapiList(std::string_view name) {
    if (hid_init() != 0) {
        std::fprintf(stderr, "hidraw_probe: hid_init failed\n");
        return ExitFailed;
    }
    std::string meterPath;
    // Zero for vendor and product ID matches every device.
    hid_device_info* all = hid_enumerate(0, 0);
    for (const hid_device_info* d = all; d != nullptr; d = d->next) {
        const std::string product = Narrow(d->product_string);
        std::printf("%s product=\"%s\" vid=%04X pid=%04X\n", d->path, product.c_str(), d->vendor_id, d->product_id);
        if (product == name) {
            // The path is copied because the list is freed before the device is opened. If several
            // devices carry the name, the last one listed wins.
            meterPath = d->path;
        }
    }
    hid_free_enumeration(all);
    // Stays a failure until a matching answer arrives, so every other outcome falls through to the
    // shared cleanup at the end.
    int result = ExitFailed;
    if (meterPath.empty()) {
        // A string_view need not end in NUL, hence the explicit length.
        std::fprintf(stderr, "hidraw_probe: hidapi lists no device named \"%.*s\"\n", static_cast<int>(name.size()),
                     name.data());
    } else if (hid_device* dev = hid_open_path(meterPath.c_str())) {
        std::array<std::uint8_t, ReportLength> command{ReportId, CmdReadConfig};
        std::array<std::uint8_t, ReportLength> answer{};
        if (hid_write(dev, command.data(), command.size()) == static_cast<int>(command.size())) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AnswerTimeoutMs);
            while (std::chrono::steady_clock::now() < deadline) {
                const int n = hid_read_timeout(dev, answer.data(), answer.size(), AnswerTimeoutMs);
                // Zero means the timeout passed, a negative value an error; either ends the wait.
                if (n <= 0) {
                    break;
                }
                if (n > 1 && answer[1] == CmdReadConfig) {
                    std::printf("answer %s\n", Hex(std::span(answer.data(), static_cast<std::size_t>(n))).c_str());
                    result = ExitOk;
                    break;
                }
            }
        }
        if (result != ExitOk) {
            std::fprintf(stderr, "hidraw_probe: no configuration through hidapi\n");
        }
        hid_close(dev);
    } else {
        std::fprintf(stderr, "hidraw_probe: hidapi cannot open %s\n", meterPath.c_str());
    }
    hid_exit();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view verb = argc > 1 ? argv[1] : "";
    if (verb == "read" && argc == 4) {
        return ReadReports(argv[2], argv[3]);
    }
    if (verb == "ask" && argc >= 4) {
        // The bytes start at the fourth argument: with argc 5, the span holds two.
        return Ask(argv[2], std::span(argv + 3, static_cast<std::size_t>(argc - 3)));
    }
    if (verb == "hidapi" && argc == 3) {
        return HidapiList(argv[2]);
    }
    std::fprintf(stderr, "usage: hidraw_probe read DEVICE COUNT | ask DEVICE BYTE... | hidapi NAME\n");
    return ExitUsage;
}
