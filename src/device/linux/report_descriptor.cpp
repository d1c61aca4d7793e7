/*
 * Adds up the bits that a HID report descriptor declares for each report ID and kind, then turns
 * the sums into byte lengths. Global items only change a running state, and a main item charges
 * that state, as it stands at that moment, to the current report, so the order of items decides
 * the result. A malformed item ends the parse with nothing instead of a partial sum.
 */
#include "device/linux/report_descriptor.h"

#include <vector>

namespace tz::device {

namespace {

// Prefix byte of a short item: bits 0-1 data size, bits 2-3 type, bits 4-7 tag.
constexpr std::uint8_t LongItemPrefix = 0xFE;
constexpr std::size_t LongItemHeaderBytes = 3;  // prefix, data size, long item tag

enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

// Main item tags.
constexpr std::uint8_t TagInput = 0x8;
constexpr std::uint8_t TagOutput = 0x9;
constexpr std::uint8_t TagFeature = 0xB;

// Global item tags.
constexpr std::uint8_t TagReportSize = 0x7;
constexpr std::uint8_t TagReportId = 0x8;
constexpr std::uint8_t TagReportCount = 0x9;
constexpr std::uint8_t TagPush = 0xA;
constexpr std::uint8_t TagPop = 0xB;

// 65534 bytes make 524272 bits, which bytesFor turns into 65535, the largest length that 16 bits
// hold.
constexpr std::uint64_t MaxReportBits = std::uint64_t{MaxReportBytes} * 8;

// The global items that decide report lengths; Push and Pop save and restore all of them together.
struct GlobalState {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

std::size_t shortItemDataBytes(std::uint8_t prefix) {
    // Size code 3 stands for four bytes, not three, so the length comes from a table.
    constexpr std::size_t sizes[] = {0, 1, 2, 4};
    return sizes[prefix & 0x03];
}

// Takes at most four bytes, since a longer span would shift past the 32 bits. 0x34 0x12 gives
// 0x1234, and an empty span gives 0.
std::uint32_t littleEndianValue(std::span<const std::uint8_t> data) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        value |= std::uint32_t{data[i]} << (8 * i);
    }
    return value;
}

// Adds size * count bits to one kind of a report; false when the report gets longer than allowed.
bool addBits(std::uint32_t& bits, const GlobalState& state) {
    // Size and count can each be any 32-bit value, so the product is formed in 64 bits; in 32 bits
    // 65536 * 65536 would wrap to 0 and pass the check.
    const std::uint64_t total =
        std::uint64_t{bits} + std::uint64_t{state.reportSize} * std::uint64_t{state.reportCount};
    if (total > MaxReportBits) {
        return false;
    }
    bits = static_cast<std::uint32_t>(total);
    return true;
}

// 12 bits give (12 + 7) / 8 + 1 = 3: two bytes of data and one for the report ID.
std::size_t bytesFor(std::uint32_t bits) {
    return bits == 0 ? 0 : (bits + 7) / 8 + 1;
}

}  // namespace

std::optional<ParsedDescriptor> parseReportDescriptor(std::span<const std::uint8_t> descriptor) {
    ParsedDescriptor parsed;
    GlobalState state;
    std::vector<GlobalState> pushed;

    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        const std::uint8_t prefix = descriptor[pos];
        // Tested before the short item decoding, which would take 0xFE for an item with two data
        // bytes.
        if (prefix == LongItemPrefix) {
            // No long item tag is defined; only its length matters, to step over it.
            if (descriptor.size() - pos < LongItemHeaderBytes) {
                return std::nullopt;
            }
            const std::size_t dataBytes = descriptor[pos + 1];
            if (descriptor.size() - pos - LongItemHeaderBytes < dataBytes) {
                return std::nullopt;
            }
            pos += LongItemHeaderBytes + dataBytes;
            continue;
        }

        const std::size_t dataBytes = shortItemDataBytes(prefix);
        // The loop condition leaves at least the prefix byte, so this subtraction cannot wrap
        // below zero.
        if (descriptor.size() - pos - 1 < dataBytes) {
            return std::nullopt;
        }
        const std::uint32_t value = littleEndianValue(descriptor.subspan(pos + 1, dataBytes));
        pos += 1 + dataBytes;

        // A prefix of 0x75, for example, splits into one data byte, type 1 (Global) and tag 7
        // (Report Size).
        const auto type = static_cast<ItemType>((prefix >> 2) & 0x03);
        const std::uint8_t tag = prefix >> 4;
        if (type == ItemType::Main) {
            if (tag != TagInput && tag != TagOutput && tag != TagFeature) {
                continue;
            }
            // The first main item of a report creates its entry with zero sums; an ID that no main
            // item uses gets no entry, and reportLengthsFor then returns nothing for it.
            ReportBits& report = parsed.reports[state.reportId];
            std::uint32_t& bits = tag == TagInput ? report.input : tag == TagOutput ? report.output : report.feature;
            if (!addBits(bits, state)) {
                return std::nullopt;
            }
        } else if (type == ItemType::Global) {
            switch (tag) {
                case TagReportSize:
                    state.reportSize = value;
                    break;
                case TagReportCount:
                    state.reportCount = value;
                    break;
                case TagReportId:
                    // 0 is reserved: on the wire it means "no report ID".
                    if (value == 0 || value > 0xFF) {
                        return std::nullopt;
                    }
                    state.reportId = static_cast<std::uint8_t>(value);
                    parsed.usesReportIds = true;
                    break;
                case TagPush:
                    // A later Pop brings back the report ID as well, while usesReportIds stays set
                    // once an ID has been seen.
                    pushed.push_back(state);
                    break;
                case TagPop:
                    if (pushed.empty()) {
                        return std::nullopt;
                    }
                    state = pushed.back();
                    pushed.pop_back();
                    break;
                default:
                    break;
            }
        }
    }
    return parsed;
}

std::optional<HidReportLengths> reportLengthsFor(const ParsedDescriptor& descriptor, std::uint8_t reportId) {
    const std::uint8_t key = descriptor.usesReportIds ? reportId : 0;
    const auto found = descriptor.reports.find(key);
    if (found == descriptor.reports.end()) {
        return std::nullopt;
    }
    return HidReportLengths{bytesFor(found->second.input), bytesFor(found->second.output)};
}

}  // namespace tz::device
