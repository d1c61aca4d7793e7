/*
 * Turns the command line into Options and converts between meter messages and HID reports, keeping
 * no state between calls. ParseOptions() walks the arguments once and stops at the first bad one;
 * a script goes on to ParseScript(), which splits it into steps and leaves each half of a step to
 * ParseAction() and ParseSeconds(). On the report side, FrameInputReport() puts the report ID in
 * front of an outgoing message and CommandOfOutputReport() takes it off an incoming one.
 * Descriptor announces the same ID and data length to the kernel, so the framing and the
 * descriptor have to change together.
 */
#include "virtual_meter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tz::vmeter {

namespace {

// The kernel's HID layer takes a name of up to 127 bytes (uhid_create2_req.name, NUL-terminated).
constexpr std::size_t MaxNameLength = 127;
// Longest script time, to keep the millisecond count far from overflow: about 11.5 days.
constexpr double MaxScriptSeconds = 1.0e6;
constexpr double MillisecondsPerSecond = 1000.0;

// clang-format off
constexpr std::array<std::uint8_t, 27> Descriptor = {
    0x06, 0x00, 0xFF,        // Usage Page (vendor-defined 0xFF00)
    0x09, 0x01,              // Usage (1)
    0xA1, 0x01,              // Collection (Application)
    0x85, ReportId,          //   Report ID (1)
    0x15, 0x00,              //   Logical Minimum (0)
    0x26, 0xFF, 0x00,        //   Logical Maximum (255)
    0x75, 0x08,              //   Report Size (8 bits)
    0x95, ReportDataLength,  //   Report Count (64)
    0x09, 0x01,              //   Usage (1)
    0x81, 0x02,              //   Input (Data, Variable, Absolute)
    0x09, 0x01,              //   Usage (1)
    0x91, 0x02,              //   Output (Data, Variable, Absolute)
    0xC0,                    // End Collection
};
// clang-format on

static_assert(ReportDataLength <= 0x7F, "Report Count is written as a one-byte item");

// Takes a plain decimal number from 0 to MaxScriptSeconds and nothing around it: "2.0" gives 2,
// while "2.0s" fails because parsing stops before the end. --numbered uses it for its rate too,
// and narrows the range itself.
std::optional<double> ParseSeconds(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also accepts "inf" and "nan". A NaN would pass both range comparisons, since each
    // is false for it, so isfinite has to catch it.
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value) || value < 0 ||
        value > MaxScriptSeconds) {
        return std::nullopt;
    }
    return value;
}

std::optional<ScriptAction> ParseAction(std::string_view word) {
    if (word == "unplug") {
        return ScriptAction::Unplug;
    }
    if (word == "plug") {
        return ScriptAction::Plug;
    }
    if (word == "exit") {
        return ScriptAction::Exit;
    }
    return std::nullopt;
}

// The missing options are what marks a failure for the caller; the message is only read then.
OptionsOrError Error(std::string message) {
    return {std::nullopt, std::move(message)};
}

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const std::uint8_t> ReportDescriptor() {
    return Descriptor;
}

// The report always has its full length, as the descriptor promises: a 6-byte message fills bytes
// 1 to 6 and the rest stay zero. A message longer than ReportDataLength is cut.
InputReport FrameInputReport(std::span<const std::uint8_t> message) {
    InputReport report{};
    report[0] = ReportId;
    const std::size_t n = std::min(message.size(), ReportDataLength);
    std::copy_n(message.begin(), n, report.begin() + 1);
    return report;
}

// Returns a view into the caller's report, valid only as long as that buffer is. A report with
// nothing but its ID gives an empty command.
std::span<const std::uint8_t> CommandOfOutputReport(std::span<const std::uint8_t> report) {
    // subspan(1) on an empty span is undefined, so this case is handled first.
    if (report.empty()) {
        return {};
    }
    return report.subspan(1);
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        // High half first: 0xAB gives 10 and then 11, written as "AB".
        text += Digits[b >> 4];
        text += Digits[b & 0x0F];
    }
    return text;
}

std::optional<std::vector<ScriptStep>> ParseScript(std::string_view text) {
    std::vector<ScriptStep> steps;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos, and substr takes all that is left.
        const std::string_view item = text.substr(0, comma);
        const std::size_t at = item.find('@');
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        const auto action = ParseAction(item.substr(0, at));
        const auto seconds = ParseSeconds(item.substr(at + 1));
        if (!action || !seconds) {
            return std::nullopt;
        }
        // Rounded to the nearest millisecond, not cut off: 0.0016 s becomes 2 ms.
        steps.push_back({*action, std::chrono::milliseconds(std::llround(*seconds * MillisecondsPerSecond))});
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    // MeterLoop::runDueSteps() goes forward and stops at the first step not yet due, so the times
    // must ascend. The sort is stable so that steps with equal times run in the order they were
    // written.
    std::stable_sort(steps.begin(), steps.end(), [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
    return steps;
}

// A repeated option overrides the earlier one. --help does not end the parsing, so a bad argument
// after it is still an error.
OptionsOrError ParseOptions(std::span<const std::string_view> args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool takesValue = arg == "--name" || arg == "--script" || arg == "--log" || arg == "--numbered";
        // Checked once here, so that each args[++i] below stays in range. The value is taken as it
        // stands, even when it looks like an option: "--name --log" sets the name to "--log".
        if (takesValue && i + 1 >= args.size()) {
            return Error(std::string(arg) + " needs a value");
        }
        if (arg == "--name") {
            const std::string_view name = args[++i];
            // The limit matches the room in the kernel's field, so UhidDevice::create() has
            // nothing to cut. A NUL inside would end the name early there.
            if (name.empty() || name.size() > MaxNameLength || name.find('\0') != std::string_view::npos) {
                return Error("--name needs 1 to 127 characters");
            }
            options.name = name;
        } else if (arg == "--script") {
            auto script = ParseScript(args[++i]);
            if (!script) {
                return Error(
                    "--script wants steps like unplug@2.0,plug@4.0,exit@6 (actions unplug, plug, exit; "
                    "seconds since start)");
            }
            options.script = std::move(*script);
        } else if (arg == "--log") {
            options.logPath = args[++i];
            if (options.logPath.empty()) {
                return Error("--log needs a file name");
            }
        } else if (arg == "--numbered") {
            const std::string_view value = args[++i];
            const std::size_t comma = value.find(',');
            const auto rate = ParseSeconds(value.substr(0, comma));
            // A missing comma becomes an empty optional, which the check below refuses like a bad
            // number.
            const auto seconds = comma == std::string_view::npos ? std::nullopt : ParseSeconds(value.substr(comma + 1));
            // Both optionals are tested before they are dereferenced. The rate must be a whole
            // number, so 2.5 is refused, and at least 1, because MeterLoop takes a rate of 0 to
            // mean that numbered mode is off.
            if (!rate || !seconds || *rate < 1 || *rate > 10000 || *rate != std::floor(*rate) || *seconds <= 0) {
                return Error("--numbered wants RATE,SECONDS, e.g. 1000,5 (1 to 10000 messages a second)");
            }
            // Exact, as the rate is now known to be whole and at most 10000. With "1000,5" the
            // loop sends 1000 * 5 = 5000 numbered reports.
            options.numberedRate = static_cast<std::uint32_t>(*rate);
            options.numberedSeconds = *seconds;
        } else if (arg == "--no-measurements") {
            options.measurements = false;
        } else if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            return Error("unknown argument '" + std::string(arg) + "'");
        }
    }
    return {std::move(options), {}};
}

// Written by hand apart from ParseOptions(), so a new or changed option has to be entered in both.
std::string_view UsageText() {
    return "Usage: tz480k-virtual-meter [OPTIONS]\n"
           "Plays the TZ480-K force meter as a HID device through /dev/uhid (Linux), so the program finds "
           "it\n"
           "as if it were plugged in over USB.\n"
           "\n"
           "  --name NAME        product string of the device (default TZ480-K)\n"
           "  --script STEPS     timed unplug/plug, e.g. unplug@2.0,plug@4.0,exit@6 (seconds since start)\n"
           "  --log FILE         write every output report received as one line of hex bytes\n"
           "  --no-measurements  answer commands but send no measurement messages\n"
           "  --numbered R,S     from the first command on, R measurement messages a second for S seconds,\n"
           "                     each with its number (from 1) as the value, then none\n"
           "  -v, --verbose      tell each plug, unplug, open and close on stderr\n"
           "  -h, --help         this text\n"
           "\n"
           "Signals: SIGUSR1 unplugs the meter, SIGUSR2 plugs it in again (it keeps its settings);\n"
           "SIGINT and SIGTERM unplug it and end the program.\n"
           "Needs read and write access to /dev/uhid: 'sudo modprobe uhid', then run as root.\n";
}

}  // namespace tz::vmeter
