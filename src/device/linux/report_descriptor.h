#pragma once

#include "device/hid_backend.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

namespace tz::device {

// Bits that the main items of one report add up to, by kind.
struct ReportBits {
    std::uint32_t input = 0;
    std::uint32_t output = 0;
    std::uint32_t feature = 0;

    friend bool operator==(const ReportBits&, const ReportBits&) = default;
};

// What the report lengths need from a HID report descriptor.
struct ParsedDescriptor {
    // Whether any Report ID item occurs; without one every report goes on the wire unnumbered and the
    // system puts a 0 in front of it.
    bool usesReportIds = false;
    // Bits per report ID. Main items that come before the first Report ID count for report 0.
    std::map<std::uint8_t, ReportBits> reports;

    friend bool operator==(const ParsedDescriptor&, const ParsedDescriptor&) = default;
};

// Longest report, in bytes without the report ID, that a descriptor may declare; keeps the lengths
// (report ID included) within 16 bits, as the HID capabilities of Windows hold them.
inline constexpr std::size_t MaxReportBytes = 0xFFFE;

// Parses the short items of a descriptor (long items are skipped over). Nothing when the descriptor
// is malformed: an item running past the end (a truncated descriptor), a Pop without a Push, a Report
// ID of 0, or a report longer than MaxReportBytes. Lengths taken from half a descriptor would be wrong,
// and a wrong length written to a device is worse than none.
[[nodiscard]] std::optional<ParsedDescriptor> parseReportDescriptor(std::span<const std::uint8_t> descriptor);

// The input and output report lengths of one report, each ceil(bits / 8) + 1 for the report ID byte
// in front, or 0 when the report has no items of that kind (as the HID capabilities tell "none").
// When the descriptor uses no report IDs, every report ID asks for the one unnumbered report 0.
// Nothing when the descriptor has no such report.
[[nodiscard]] std::optional<HidReportLengths> reportLengthsFor(const ParsedDescriptor& descriptor,
                                                               std::uint8_t reportId);

}  // namespace tz::device
