/*
 * Translates between the meter's raw bytes and the program's values. Incoming messages are sorted
 * by their first byte in InterpretMessage, which passes measurements to DecodeMeasurement and
 * looks other codes up in AcknowledgementFor. Outgoing commands take the separate path through
 * FrameOutputReport. Nothing here keeps state between calls; the caller owns the LiveMeasurement
 * that is updated.
 */
#include "device/protocol.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tz::device {

float ReadFloatLE(const std::uint8_t* p) {
    // Building the number by shifts works on any host byte order and alignment; the bytes 00 00 80
    // 3F give 0x3F800000, which is 1.0. The caller must provide four readable bytes.
    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return std::bit_cast<float>(bits);
}

std::int32_t ReadInt32LE(const std::uint8_t* p) {
    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(bits);
}

void WriteUInt32LE(std::uint32_t value, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t FloatBits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

bool DecodeMeasurement(std::span<const std::uint8_t> message, LiveMeasurement& into) {
    // The last field starts at byte 22 and takes four, hence 26. Testing before the first
    // assignment leaves `into` untouched on failure.
    if (message.size() < MeasurementMessageLength) {
        return false;
    }
    const std::uint8_t* m = message.data();
    into.StatusBits = m[1];
    into.CurrentValue = ReadFloatLE(m + 2);
    // message bytes 6 to 9 are not read
    into.BarValue = ReadFloatLE(m + 10);
    into.MinValue = ReadFloatLE(m + 14);
    into.MaxValue = ReadFloatLE(m + 18);
    into.OutputVoltage = ReadFloatLE(m + 22);
    return true;
}

std::optional<Acknowledgement> AcknowledgementFor(std::uint8_t code) {
    switch (code) {
        case CmdSaveRelays:
            return Acknowledgement{"IDS_47", true};
        case CmdSaveMeasure:
            return Acknowledgement{"IDS_48", true};
        case CmdSaveRS485:
            return Acknowledgement{"IDS_49", true};
        // Of the acknowledged commands, only this one is not followed by a request for the
        // configuration.
        case CmdResetMinMax:
            return Acknowledgement{"IDS_50", false};
        case CmdFactoryReset:
            return Acknowledgement{"IDS_51", true};
        default:
            return std::nullopt;
    }
}

IncomingMessage InterpretMessage(std::span<const std::uint8_t> message, LiveMeasurement& live) {
    if (message.empty()) {
        return {};
    }
    const std::uint8_t code = message[0];
    // The length is not tested here, so even a lone code byte counts as a configuration; whoever
    // reads its fields must check for ConfigMessageLength.
    if (code == CmdReadConfig) {
        return {MessageKind::Configuration};
    }
    if (code == MsgMeasurement) {
        return DecodeMeasurement(message, live) ? IncomingMessage{MessageKind::Measurement} : IncomingMessage{};
    }
    if (const auto ack = AcknowledgementFor(code)) {
        return {MessageKind::Acknowledgement, *ack};
    }
    return {};
}

std::optional<std::vector<std::uint8_t>> FrameOutputReport(std::span<const std::uint8_t> command,
                                                           std::optional<std::size_t> outputReportLength) {
    // The extra byte is for the report ID: a 20-byte command needs a report of at least 21. With a
    // length of 65, the ID and command are followed by 44 zeros.
    if (!outputReportLength || *outputReportLength > ReportBufferSize || *outputReportLength < command.size() + 1) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> report(*outputReportLength, 0);
    report[0] = OutputReportId;
    std::copy(command.begin(), command.end(), report.begin() + 1);
    return report;
}

}  // namespace tz::device
