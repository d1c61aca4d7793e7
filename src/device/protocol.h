#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tz::device {

// Command and message codes share one space: an acknowledged command comes back with its own code.
inline constexpr std::uint8_t CmdReadConfig = 0x1E;
inline constexpr std::uint8_t MsgMeasurement = 0x20;
inline constexpr std::uint8_t CmdSaveRelays = 0x81;
inline constexpr std::uint8_t CmdSaveMeasure = 0x82;
inline constexpr std::uint8_t CmdSaveRS485 = 0x83;
inline constexpr std::uint8_t CmdSaveOthers = 0x84;
inline constexpr std::uint8_t CmdResetMinMax = 0x91;
inline constexpr std::uint8_t CmdFactoryReset = 0x92;

inline constexpr std::uint8_t OutputReportId = 0x01;
// The report is assembled in a buffer of this size; longer output reports are not written.
inline constexpr std::size_t ReportBufferSize = 256;
// The longest command (CmdSaveMeasure) has 20 bytes.
inline constexpr std::size_t CommandBufferSize = 20;
// Message bytes (code included) that the measurement and configuration messages need.
inline constexpr std::size_t MeasurementMessageLength = 26;
inline constexpr std::size_t ConfigMessageLength = 44;

// Bits of StatusBits.
inline constexpr std::uint8_t StatusPK1 = 0x01;
inline constexpr std::uint8_t StatusPK2 = 0x02;
inline constexpr std::uint8_t StatusDIN1 = 0x04;
inline constexpr std::uint8_t StatusTrigger = 0x08;

// The latest measurement message.
struct LiveMeasurement {
    std::uint8_t StatusBits = 0;
    float CurrentValue = 0;
    float BarValue = 0;
    float MinValue = 0;
    float MaxValue = 0;
    float OutputVoltage = 0;
    std::uint8_t DataLive = 0;
};

// Little-endian field access.
[[nodiscard]] float ReadFloatLE(const std::uint8_t* p);
[[nodiscard]] std::int32_t ReadInt32LE(const std::uint8_t* p);
void WriteUInt32LE(std::uint32_t value, std::uint8_t* p);
[[nodiscard]] std::uint32_t FloatBits(float value);

// The six measured fields of a measurement message (message bytes, code first). Nothing when the
// message is too short to hold them. DataLive is left as it is in `into`.
[[nodiscard]] bool DecodeMeasurement(std::span<const std::uint8_t> message, LiveMeasurement& into);

// The message text key that an acknowledgement writes into the status bar, and whether the
// configuration is requested afterwards. Nothing for codes that are not acknowledgements the program
// handles (0x84 included).
struct Acknowledgement {
    std::string_view textKey;
    bool requestsConfig;
};
[[nodiscard]] std::optional<Acknowledgement> AcknowledgementFor(std::uint8_t code);

// What one message from the meter asks of the window.
enum class MessageKind { Ignored, Configuration, Measurement, Acknowledgement };
struct IncomingMessage {
    MessageKind kind = MessageKind::Ignored;
    Acknowledgement acknowledgement{};  // set for MessageKind::Acknowledgement
};
// Sorts one message (message bytes, code first, of any length) by its code: the configuration message,
// left to its own reader; a measurement, decoded into `live` (DataLive untouched); an acknowledgement with
// its status text. Ignored, with `live` unchanged, for an empty message, a measurement too short to hold
// its fields and codes the program does not handle.
[[nodiscard]] IncomingMessage InterpretMessage(std::span<const std::uint8_t> message, LiveMeasurement& live);

// Frames one command (code first) as an output report of `outputReportLength` bytes: report ID 0x01,
// the command, zeros. Nothing when the length is unknown, longer than the report buffer, or too short to
// hold the command behind the report ID.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> FrameOutputReport(std::span<const std::uint8_t> command,
                                                                         std::optional<std::size_t> outputReportLength);

}  // namespace tz::device
