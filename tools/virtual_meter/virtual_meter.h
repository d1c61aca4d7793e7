#pragma once

#include "device/meter_model.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The parts of the virtual meter that need no kernel: the HID face it shows, the framing of its reports,
// its command line and its plug script. The uhid side lives in uhid_device.h, the event loop in
// meter_loop.h.
namespace tz::vmeter {

inline constexpr std::string_view DefaultName = "TZ480-K";
// The same IDs as the simulated meter, so both look alike to the program; the program goes by the
// product string only.
inline constexpr std::uint16_t VendorId = 0x7A48;
inline constexpr std::uint16_t ProductId = 0x0480;
inline constexpr std::uint8_t ReportId = 0x01;
inline constexpr std::size_t ReportDataLength = device::MeterModel::MessageLength;
// Report ID in front of the data, in both directions.
inline constexpr std::size_t ReportLength = ReportDataLength + 1;
// The meter sends 100 measurement messages a second.
inline constexpr std::chrono::milliseconds MeasurementInterval{10};

using InputReport = std::array<std::uint8_t, ReportLength>;

// A vendor-defined collection with one input and one output report, both report ID 1 with 64 bytes.
[[nodiscard]] std::span<const std::uint8_t> ReportDescriptor();

// The input report that carries a message: report ID 1, the message, zeros behind it. A message longer
// than the report is cut to it.
[[nodiscard]] InputReport FrameInputReport(std::span<const std::uint8_t> message);

// The command inside an output report as the kernel hands it over: the bytes behind the report ID.
// Empty for an empty report.
[[nodiscard]] std::span<const std::uint8_t> CommandOfOutputReport(std::span<const std::uint8_t> report);

// "01 1E 00 …": two upper-case hex digits per byte, separated by single spaces.
[[nodiscard]] std::string HexBytes(std::span<const std::uint8_t> bytes);

enum class ScriptAction { Unplug, Plug, Exit };

struct ScriptStep {
    ScriptAction action;
    std::chrono::milliseconds at;  // since the meter started

    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

// Parses "unplug@2.0,plug@4.0,exit@6": actions with their time in seconds since start, which may be
// written in any order and are returned sorted by time (steps at the same time keep their order).
// Nothing for an empty step, an unknown action, or a time that is not a number of seconds >= 0.
[[nodiscard]] std::optional<std::vector<ScriptStep>> ParseScript(std::string_view text);

struct Options {
    std::string name{DefaultName};
    std::vector<ScriptStep> script;
    std::string logPath;  // empty: no log
    bool measurements = true;
    // --numbered: from the first command on, this many measurement messages a second for numberedSeconds,
    // their value the message's number from 1, then no more; 0: the usual 100 a second of the model.
    std::uint32_t numberedRate = 0;
    double numberedSeconds = 0;
    bool verbose = false;
    bool help = false;
};

struct OptionsOrError {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

[[nodiscard]] OptionsOrError ParseOptions(std::span<const std::string_view> args);

[[nodiscard]] std::string_view UsageText();

}  // namespace tz::vmeter
