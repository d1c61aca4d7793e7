// The virtual meter's kernel-free parts, on the host. Its life behind /dev/uhid is checked inside the
// VM (virtual_meter_check).
#include "virtual_meter.h"
#include "device/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef TZ_HAVE_DESCRIPTOR_PARSER
#include "device/linux/report_descriptor.h"
#endif

namespace tz::vmeter {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

#ifdef TZ_HAVE_DESCRIPTOR_PARSER
// The program takes the report lengths from the descriptor in sysfs; they must come out as the meter's.
TEST(VirtualMeterDescriptor, GivesTheProgram65ByteReportsWithId1) {
    // The bytes go through the program's own parser, so the meter is held to what the program will
    // read from it.
    const auto parsed = device::parseReportDescriptor(ReportDescriptor());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->usesReportIds);
    // Lengths are looked up for one report ID, because a descriptor that uses IDs can declare
    // different lengths for each of them.
    const auto lengths = device::reportLengthsFor(*parsed, ReportId);
    ASSERT_TRUE(lengths.has_value());
    EXPECT_EQ(lengths->input, ReportLength);
    EXPECT_EQ(lengths->output, ReportLength);
}
#endif

TEST(VirtualMeterDescriptor, IsVendorDefinedAndClosed) {
    const auto d = ReportDescriptor();
    // At least three bytes are needed before the range below and back() may be read.
    ASSERT_GE(d.size(), 3u);
    // A HID Usage Page item with two data bytes, low byte first: 00 FF reads as page 0xFF00, where
    // the vendor-defined pages begin. The closing 0xC0 is End Collection.
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 3), (Bytes{0x06, 0x00, 0xFF}));
    EXPECT_EQ(d.back(), 0xC0);
}

TEST(VirtualMeterReports, InputReportIsIdThenMessageThenZeros) {
    struct Case {
        const char* name;
        Bytes message;
    };
    // The messages stand on both sides of the limit: none, part of a report, exactly
    // ReportDataLength bytes, and five more than fit.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"short", {0x20, 0x0F, 0x01}},
        {"exact", Bytes(ReportDataLength, 0xAB)},
        {"too long is cut", Bytes(ReportDataLength + 5, 0xCD)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InputReport report = FrameInputReport(c.message);
        EXPECT_EQ(report[0], ReportId);
        for (std::size_t i = 1; i < report.size(); ++i) {
            // The ID takes index 0, so message byte i - 1 belongs at index i. For the short
            // message, report[1] to report[3] are 20 0F 01 and zeros follow from report[4]. For
            // the overlong one the loop ends with the report, so its last five bytes have no place
            // in it.
            const std::uint8_t expected = i - 1 < c.message.size() ? c.message[i - 1] : 0;
            ASSERT_EQ(report[i], expected) << "byte " << i;
        }
    }
}

TEST(VirtualMeterReports, OutputReportGivesTheCommandBehindTheId) {
    const Bytes report = {0x01, 0x83, 0x03, 0x2A};
    const auto command = CommandOfOutputReport(report);
    EXPECT_EQ(Bytes(command.begin(), command.end()), (Bytes{0x83, 0x03, 0x2A}));
    // A report with no bytes and one with nothing but the ID both give an empty command.
    EXPECT_TRUE(CommandOfOutputReport({}).empty());
    EXPECT_TRUE(CommandOfOutputReport(Bytes{0x01}).empty());
}

// The path an output report takes through the meter: strip the ID, let the model answer, frame it.
TEST(VirtualMeterReports, ConfigurationRequestIsAnsweredWithTheConfiguration) {
    device::MeterModel model;
    // A full-length report with zeros behind the command byte, so the model has to recognise the
    // command in spite of the padding.
    Bytes request(ReportLength, 0);
    request[0] = ReportId;
    request[1] = device::CmdReadConfig;
    const auto answers = model.handleCommand(CommandOfOutputReport(request));
    // Exactly one answer is required before answers[0] is indexed.
    ASSERT_EQ(answers.size(), 1u);
    const InputReport report = FrameInputReport(answers[0]);
    EXPECT_EQ(report[0], ReportId);
    // The answer repeats the command byte and then gives the firmware. Both sit one place further
    // on in the report than in the answer, because of the ID.
    EXPECT_EQ(report[1], device::CmdReadConfig);
    EXPECT_EQ(report[2], model.parameters().firmware);
}

TEST(VirtualMeterLog, HexBytesAreUpperCaseAndSpaced) {
    // 0x01 and 0x00 keep their leading zero, and no space follows the last byte.
    EXPECT_EQ(HexBytes(Bytes{0x01, 0x1E, 0x00, 0xAF}), "01 1E 00 AF");
    EXPECT_EQ(HexBytes(Bytes{}), "");
}

TEST(VirtualMeterScript, ParsesStepsAndSortsThemByTime) {
    struct Case {
        const char* text;
        std::vector<ScriptStep> steps;
    };
    const std::vector<Case> cases = {
        {"unplug@2.0,plug@4.0", {{ScriptAction::Unplug, 2000ms}, {ScriptAction::Plug, 4000ms}}},
        {"plug@4,unplug@2.5,exit@6",
         {{ScriptAction::Unplug, 2500ms}, {ScriptAction::Plug, 4000ms}, {ScriptAction::Exit, 6000ms}}},
        {"exit@0", {{ScriptAction::Exit, 0ms}}},
        {"unplug@0.0004", {{ScriptAction::Unplug, 0ms}}},
        {"unplug@1,plug@1", {{ScriptAction::Unplug, 1000ms}, {ScriptAction::Plug, 1000ms}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto steps = ParseScript(c.text);
        ASSERT_TRUE(steps.has_value());
        EXPECT_EQ(*steps, c.steps);
    }
}

TEST(VirtualMeterScript, RejectsMalformedSteps) {
    // One bad step refuses the whole script: "unplug@1," holds a valid step beside an empty one.
    // Texts such as nan, inf and 1e9 are numbers to the usual floating-point parsers, so a
    // successful conversion is not enough to accept a time. Action names must match in case.
    for (const char* text : {"", "unplug", "unplug@", "@2", "unplug@-1", "jump@1", "unplug@1,", ",unplug@1",
                             "unplug@nan", "unplug@inf", "unplug@1e9", "unplug@2s", "Unplug@1", "unplug@ 1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseScript(text).has_value());
    }
}

// Lets a test write its arguments as a braced list. They start at the first option, with no
// program name in front.
OptionsOrError Parse(std::vector<std::string_view> args) {
    return ParseOptions(args);
}

TEST(VirtualMeterOptions, DefaultsToTheMeterWithMeasurements) {
    const auto parsed = Parse({});
    ASSERT_TRUE(parsed.options.has_value());
    EXPECT_EQ(parsed.options->name, "TZ480-K");
    EXPECT_TRUE(parsed.options->measurements);
    EXPECT_TRUE(parsed.options->script.empty());
    EXPECT_TRUE(parsed.options->logPath.empty());
}

TEST(VirtualMeterOptions, TakesEveryOption) {
    const auto parsed = Parse(
        {"--name", "Other", "--script", "unplug@1,plug@2", "--log", "/tmp/x.log", "--no-measurements", "--verbose"});
    ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
    EXPECT_EQ(parsed.options->name, "Other");
    // The script arrives already parsed, as one entry for each step.
    EXPECT_EQ(parsed.options->script.size(), 2u);
    EXPECT_EQ(parsed.options->logPath, "/tmp/x.log");
    EXPECT_FALSE(parsed.options->measurements);
    EXPECT_TRUE(parsed.options->verbose);
}

TEST(VirtualMeterOptions, RejectsBadArguments) {
    // The cases hold views into this string, so it must be declared before them and outlive them.
    const std::string longName(128, 'x');
    // Options without their value, empty values, a name that is too long, a script that does not
    // parse, an unknown option and a stray word.
    const std::vector<std::vector<std::string_view>> cases = {
        {"--name"}, {"--name", ""}, {"--name", longName}, {"--script", "later"},
        {"--log"},  {"--log", ""},  {"--frobnicate"},     {"extra"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto parsed = Parse(args);
        EXPECT_FALSE(parsed.options.has_value());
        // A refusal must also carry a message.
        EXPECT_FALSE(parsed.error.empty());
    }
}

}  // namespace
}  // namespace tz::vmeter
