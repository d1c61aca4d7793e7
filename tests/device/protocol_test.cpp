/*
 * Checks the byte-level side of talking to the meter, using hand-built buffers and no device. It
 * starts with the little-endian helpers, which the later tests use to build their messages, then
 * goes through decoding measurements, looking up acknowledgements and sorting incoming messages by
 * code and length. The last tests cover the other direction, framing a command into an output
 * report, and the display name of a device. Refused input is tested next to accepted input,
 * including that a refused message leaves the caller's live record unchanged.
 */
#include "device/protocol.h"
#include "device/discovery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tz::device;

namespace {

// A measurement message as the meter sends it: code, status bits, then the little-endian singles.
std::vector<std::uint8_t> measurementMessage(std::uint8_t status, float value, float bar, float min, float max,
                                             float volts, std::size_t length = 64) {
    // The length must be at least 26, as the last float occupies bytes 22 to 25. Bytes 6 to 9 are
    // never written and stay zero.
    std::vector<std::uint8_t> m(length, 0);
    m[0] = MsgMeasurement;
    m[1] = status;
    WriteUInt32LE(FloatBits(value), &m[2]);
    WriteUInt32LE(FloatBits(bar), &m[10]);
    WriteUInt32LE(FloatBits(min), &m[14]);
    WriteUInt32LE(FloatBits(max), &m[18]);
    WriteUInt32LE(FloatBits(volts), &m[22]);
    return m;
}

TEST(FieldAccess, ReadsLittleEndianBytes) {
    // Lowest byte first: these four bytes form 0x3F800000, the single precision pattern of 1.0.
    // Read in the opposite order they would give a completely different number.
    const std::uint8_t one[] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(ReadFloatLE(one), 1.0f);
    const std::uint8_t thousand[] = {0x00, 0x00, 0x7A, 0x44};
    EXPECT_EQ(ReadFloatLE(thousand), 1000.0f);
    // The bytes form 0xFFFFFFFB, which is -5 in two's complement, so the sign must survive being
    // put together from unsigned bytes.
    const std::uint8_t minusFive[] = {0xFB, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadInt32LE(minusFive), -5);
    const std::uint8_t max[] = {0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(ReadInt32LE(max), 2147483647);
}

TEST(FieldAccess, WritesLeastSignificantByteFirst) {
    std::uint8_t out[4] = {};
    WriteUInt32LE(FloatBits(1000.0f), out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{0x00, 0x00, 0x7A, 0x44}));
}

TEST(MeasurementMessage, FillsTheSixFieldsFromTheirOffsets) {
    LiveMeasurement live;
    // Set before decoding so that the last check can tell whether the decoder wrote to it.
    live.DataLive = 0;
    const auto m = measurementMessage(0x0B, 12.5f, 63.8f, -1.25f, 999.0f, 5.37f);
    ASSERT_TRUE(DecodeMeasurement(m, live));
    EXPECT_EQ(live.StatusBits, 0x0B);
    EXPECT_EQ(live.CurrentValue, 12.5f);
    EXPECT_EQ(live.BarValue, 63.8f);
    EXPECT_EQ(live.MinValue, -1.25f);
    EXPECT_EQ(live.MaxValue, 999.0f);
    EXPECT_EQ(live.OutputVoltage, 5.37f);
    EXPECT_EQ(live.DataLive, 0) << "DataLive is the dispatcher's to set";
}

TEST(MeasurementMessage, IgnoresTheUnreadBytesSixToNine) {
    auto plain = measurementMessage(1, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f);
    auto noisy = plain;
    // NaN is the most telling filler: it is unequal even to itself, so if it leaked into one of
    // the compared fields the comparison would fail.
    WriteUInt32LE(FloatBits(std::numeric_limits<float>::quiet_NaN()), &noisy[6]);
    LiveMeasurement a, b;
    ASSERT_TRUE(DecodeMeasurement(plain, a));
    ASSERT_TRUE(DecodeMeasurement(noisy, b));
    EXPECT_EQ(a.CurrentValue, b.CurrentValue);
    EXPECT_EQ(a.BarValue, b.BarValue);
    EXPECT_EQ(a.OutputVoltage, b.OutputVoltage);
}

TEST(MeasurementMessage, ShortMessageIsRefusedAndLeavesTheRecordAlone) {
    LiveMeasurement live;
    live.CurrentValue = 7.0f;
    const auto full = measurementMessage(3, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    // 25 is the interesting length: all fields but the last are complete and only one byte of the
    // voltage is missing. The value must still be the 7 set beforehand, so the length has to be
    // checked before anything is stored.
    for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{25}}) {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(length));
        EXPECT_FALSE(DecodeMeasurement(cut, live));
        EXPECT_EQ(live.CurrentValue, 7.0f);
    }
    // 26 bytes, ending with the voltage at 22 + 4, are enough; the padding up to 64 is not
    // required.
    const std::vector<std::uint8_t> exact(full.begin(), full.begin() + 26);
    EXPECT_TRUE(DecodeMeasurement(exact, live));
}

TEST(Acknowledgements, TableOfCodes) {
    struct Row {
        std::uint8_t code;
        const char* key;  // nullptr: not an acknowledgement the program handles
        bool requestsConfig;
    };
    // Of the five handled codes, 0x91 alone does not ask for the configuration to be read again.
    // The rest of the table holds codes that must give no result, among them 0x1E, which is a
    // message code but not an acknowledgement.
    const Row rows[] = {
        {0x81, "IDS_47", true}, {0x82, "IDS_48", true}, {0x83, "IDS_49", true}, {0x91, "IDS_50", false},
        {0x92, "IDS_51", true}, {0x84, nullptr, false}, {0x1E, nullptr, false}, {0x20, nullptr, false},
        {0x00, nullptr, false}, {0xFF, nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.code));
        const auto ack = AcknowledgementFor(row.code);
        if (!row.key) {
            EXPECT_FALSE(ack.has_value());
            continue;
        }
        // Ends the test if there is no result, since the lines below dereference the optional.
        ASSERT_TRUE(ack.has_value());
        EXPECT_EQ(ack->textKey, row.key);
        EXPECT_EQ(ack->requestsConfig, row.requestsConfig);
    }
}

TEST(InterpretMessage, SortsEachMessageByCodeAndLength) {
    struct Row {
        std::vector<std::uint8_t> message;
        MessageKind kind;
        const char* key;
    };
    std::vector<std::uint8_t> measurement(MeasurementMessageLength, 0);
    measurement[0] = MsgMeasurement;
    measurement[1] = StatusPK2;
    WriteUInt32LE(FloatBits(12.5f), measurement.data() + 2);
    // A measurement that is one byte short is ignored, while an acknowledgement is recognised from
    // its first byte alone and may have other bytes behind it. An empty message must be handled
    // without reading a code from it.
    const Row rows[] = {
        {{}, MessageKind::Ignored, nullptr},
        {{0x1E}, MessageKind::Configuration, nullptr},
        {measurement, MessageKind::Measurement, nullptr},
        {std::vector<std::uint8_t>(measurement.begin(), measurement.end() - 1), MessageKind::Ignored, nullptr},
        {{0x20}, MessageKind::Ignored, nullptr},
        {{0x82}, MessageKind::Acknowledgement, "IDS_48"},
        {{0x91, 0xFF, 0xFF}, MessageKind::Acknowledgement, "IDS_50"},
        {{0x84}, MessageKind::Ignored, nullptr},
        {{0x00}, MessageKind::Ignored, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.message));
        LiveMeasurement live;
        // A marker no message here contains, so any write to the record by a message that is not a
        // measurement becomes visible.
        live.CurrentValue = -1.0f;
        const IncomingMessage incoming = InterpretMessage(row.message, live);
        EXPECT_EQ(incoming.kind, row.kind);
        if (row.key) {
            EXPECT_EQ(incoming.acknowledgement.textKey, row.key);
        }
        // Only a whole measurement touches the live values.
        EXPECT_EQ(live.CurrentValue, row.kind == MessageKind::Measurement ? 12.5f : -1.0f);
        EXPECT_EQ(live.StatusBits, row.kind == MessageKind::Measurement ? StatusPK2 : 0);
        EXPECT_EQ(live.DataLive, 0);
    }
}

TEST(OutputReport, OneByteCommandAtLength65IsReportIdCodeAndZeros) {
    const std::uint8_t command[] = {CmdReadConfig};
    const auto report = FrameOutputReport(command, 65);
    ASSERT_TRUE(report.has_value());
    // 65 bytes are the report ID and 64 bytes of payload: the command code sits at index 1, and
    // the unused rest must be zero.
    std::vector<std::uint8_t> expected(65, 0);
    expected[0] = 0x01;
    expected[1] = 0x1E;
    EXPECT_EQ(*report, expected);
}

TEST(OutputReport, LongestCommandKeepsItsBytesInOrder) {
    std::uint8_t command[CommandBufferSize];
    for (std::size_t i = 0; i < CommandBufferSize; ++i) {
        // Rising values make each byte different, so a shifted, swapped or lost one is detected.
        command[i] = static_cast<std::uint8_t>(0x82 + i);
    }
    const auto report = FrameOutputReport(command, 21);
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->size(), 21u);
    EXPECT_EQ((*report)[0], 0x01);
    for (std::size_t i = 0; i < CommandBufferSize; ++i) {
        EXPECT_EQ((*report)[i + 1], command[i]);
    }
}

TEST(OutputReport, LengthsThatCannotCarryTheCommandSafelyAreRefused) {
    // The command is 14 bytes long, so with the report ID in front the shortest usable report has
    // 15. Together with the upper limit of 256 this gives the accepted span, tested at both ends
    // and one step beyond each. An unknown length is refused rather than guessed.
    const std::uint8_t command[14] = {CmdSaveRelays};
    EXPECT_FALSE(FrameOutputReport(command, std::nullopt).has_value()) << "unknown length";
    EXPECT_FALSE(FrameOutputReport(command, 14).has_value()) << "no room for the report ID";
    EXPECT_FALSE(FrameOutputReport(command, 0).has_value());
    EXPECT_FALSE(FrameOutputReport(command, 257).has_value()) << "longer than the report buffer";
    EXPECT_TRUE(FrameOutputReport(command, 15).has_value());
    EXPECT_TRUE(FrameOutputReport(command, 256).has_value());
}

TEST(DeviceNames, ProductStringOrZeroPaddedUpperCaseIds) {
    EXPECT_EQ(DeviceDisplayName("TZ480-K", 0x04D8, 0xF00D), "TZ480-K");
    // The IDs are padded to four hex digits, so 0xA5 becomes 00A5; they are used only when the
    // product string is empty.
    EXPECT_EQ(DeviceDisplayName("", 0xA5, 0x7), "Device VID=00A5 PID=0007");
    EXPECT_EQ(DeviceDisplayName("", 0xABCD, 0xEF01), "Device VID=ABCD PID=EF01");
}

}  // namespace
