#include "device/linux/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tz::device {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The boot keyboard of the HID class definition: no report IDs, 8 input bytes, 1 output byte (LEDs).
const Bytes BootKeyboard = {
    0x05, 0x01,  // Usage Page (Generic Desktop)
    0x09, 0x06,  // Usage (Keyboard)
    0xA1, 0x01,  // Collection (Application)
    0x05, 0x07,  //   Usage Page (Key Codes)
    0x19, 0xE0,  //   Usage Minimum (224)
    0x29, 0xE7,  //   Usage Maximum (231)
    0x15, 0x00,  //   Logical Minimum (0)
    0x25, 0x01,  //   Logical Maximum (1)
    0x75, 0x01,  //   Report Size (1)
    0x95, 0x08,  //   Report Count (8)
    0x81, 0x02,  //   Input (Data, Variable, Absolute): modifier keys
    0x95, 0x01,  //   Report Count (1)
    0x75, 0x08,  //   Report Size (8)
    0x81, 0x01,  //   Input (Constant): reserved byte
    0x95, 0x05,  //   Report Count (5)
    0x75, 0x01,  //   Report Size (1)
    0x05, 0x08,  //   Usage Page (LEDs)
    0x19, 0x01,  //   Usage Minimum (1)
    0x29, 0x05,  //   Usage Maximum (5)
    0x91, 0x02,  //   Output (Data, Variable, Absolute): LEDs
    0x95, 0x01,  //   Report Count (1)
    0x75, 0x03,  //   Report Size (3)
    0x91, 0x01,  //   Output (Constant): padding
    0x95, 0x06,  //   Report Count (6)
    0x75, 0x08,  //   Report Size (8)
    0x15, 0x00,  //   Logical Minimum (0)
    0x25, 0x65,  //   Logical Maximum (101)
    0x05, 0x07,  //   Usage Page (Key Codes)
    0x19, 0x00,  //   Usage Minimum (0)
    0x29, 0x65,  //   Usage Maximum (101)
    0x81, 0x00,  //   Input (Data, Array): six key codes
    0xC0,        // End Collection
};

// A wireless mouse: pointer on report 1, consumer keys on report 2.
const Bytes MouseWithReportIds = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x02,        // Usage (Mouse)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x09, 0x01,        //   Usage (Pointer)
    0xA1, 0x00,        //   Collection (Physical)
    0x05, 0x09,        //     Usage Page (Buttons)
    0x19, 0x01,        //     Usage Minimum (1)
    0x29, 0x05,        //     Usage Maximum (5)
    0x15, 0x00,        //     Logical Minimum (0)
    0x25, 0x01,        //     Logical Maximum (1)
    0x95, 0x05,        //     Report Count (5)
    0x75, 0x01,        //     Report Size (1)
    0x81, 0x02,        //     Input (Data, Variable, Absolute): buttons
    0x95, 0x01,        //     Report Count (1)
    0x75, 0x03,        //     Report Size (3)
    0x81, 0x01,        //     Input (Constant): padding
    0x05, 0x01,        //     Usage Page (Generic Desktop)
    0x09, 0x30,        //     Usage (X)
    0x09, 0x31,        //     Usage (Y)
    0x16, 0x01, 0x80,  //     Logical Minimum (-32767)
    0x26, 0xFF, 0x7F,  //     Logical Maximum (32767)
    0x75, 0x10,        //     Report Size (16)
    0x95, 0x02,        //     Report Count (2)
    0x81, 0x06,        //     Input (Data, Variable, Relative): X, Y
    0x09, 0x38,        //     Usage (Wheel)
    0x15, 0x81,        //     Logical Minimum (-127)
    0x25, 0x7F,        //     Logical Maximum (127)
    0x75, 0x08,        //     Report Size (8)
    0x95, 0x01,        //     Report Count (1)
    0x81, 0x06,        //     Input (Data, Variable, Relative): wheel
    0xC0,              //   End Collection
    0xC0,              // End Collection
    0x05, 0x0C,        // Usage Page (Consumer)
    0x09, 0x01,        // Usage (Consumer Control)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x02,        //   Report ID (2)
    0x19, 0x00,        //   Usage Minimum (0)
    0x2A, 0x3C, 0x02,  //   Usage Maximum (0x023C)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0x3C, 0x02,  //   Logical Maximum (0x023C)
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x10,        //   Report Size (16)
    0x81, 0x00,        //   Input (Data, Array): one consumer key
    0xC0,              // End Collection
};

// The meter: vendor-defined page, report 1 with 64 bytes each way.
const Bytes VendorMeter = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor Defined 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

struct LengthCase {
    const char* name;
    const Bytes* descriptor;
    std::uint8_t reportId;
    std::optional<HidReportLengths> expected;
};

class ReportLengths : public testing::TestWithParam<LengthCase> {};

TEST_P(ReportLengths, MatchTheHidCapabilities) {
    const LengthCase& c = GetParam();
    const auto parsed = parseReportDescriptor(*c.descriptor);
    ASSERT_TRUE(parsed.has_value());
    const auto lengths = reportLengthsFor(*parsed, c.reportId);
    ASSERT_EQ(lengths.has_value(), c.expected.has_value());
    if (lengths) {
        EXPECT_EQ(lengths->input, c.expected->input);
        EXPECT_EQ(lengths->output, c.expected->output);
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ReportLengths,
                         testing::Values(
                             // Unnumbered reports: the lengths of report 0, whichever ID is asked for.
                             LengthCase{"KeyboardReport0", &BootKeyboard, 0, HidReportLengths{9, 2}},
                             LengthCase{"KeyboardReport1", &BootKeyboard, 1, HidReportLengths{9, 2}},
                             LengthCase{"MousePointer", &MouseWithReportIds, 1, HidReportLengths{7, 0}},
                             LengthCase{"MouseConsumerKeys", &MouseWithReportIds, 2, HidReportLengths{3, 0}},
                             LengthCase{"MouseUnknownReport", &MouseWithReportIds, 3, std::nullopt},
                             LengthCase{"MouseReport0", &MouseWithReportIds, 0, std::nullopt},
                             LengthCase{"Meter", &VendorMeter, 1, HidReportLengths{65, 65}},
                             LengthCase{"MeterUnknownReport", &VendorMeter, 2, std::nullopt}),
                         [](const testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

TEST(ReportDescriptor, TellsWhetherReportsAreNumbered) {
    EXPECT_FALSE(parseReportDescriptor(BootKeyboard)->usesReportIds);
    EXPECT_TRUE(parseReportDescriptor(MouseWithReportIds)->usesReportIds);
    EXPECT_TRUE(parseReportDescriptor(VendorMeter)->usesReportIds);
}

TEST(ReportDescriptor, PopRestoresReportIdAndSizesAndLongItemsAreSkipped) {
    const Bytes descriptor = {
        0x85, 0x01,                    // Report ID (1)
        0x75, 0x08,                    // Report Size (8)
        0x97, 0x04, 0x00, 0x00, 0x00,  // Report Count (4), four data bytes
        0xA4,                          // Push
        0x85, 0x02,                    //   Report ID (2)
        0x95, 0x10,                    //   Report Count (16)
        0x81, 0x02,                    //   Input: report 2, 16 bytes
        0xB4,                          // Pop: report 1, 4 x 8 bits again
        0xFE, 0x02, 0x10, 0x81, 0x02,  // long item whose data looks like an Input item
        0x81, 0x02,                    // Input: report 1, 4 bytes
        0x91, 0x02,                    // Output: report 1, 4 bytes
        0xB1, 0x02,                    // Feature: report 1, 4 bytes
    };
    const auto parsed = parseReportDescriptor(descriptor);
    ASSERT_TRUE(parsed.has_value());
    const ParsedDescriptor expected{
        .usesReportIds = true,
        .reports = {{1, ReportBits{32, 32, 32}}, {2, ReportBits{128, 0, 0}}},
    };
    EXPECT_EQ(*parsed, expected);
}

TEST(ReportDescriptor, EmptyDescriptorHasNoReports) {
    const auto parsed = parseReportDescriptor({});
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(reportLengthsFor(*parsed, 0).has_value());
    EXPECT_FALSE(reportLengthsFor(*parsed, 1).has_value());
}

TEST(ReportDescriptor, ReportOfTheLongestAllowedLengthStillFits) {
    const Bytes descriptor = {0x75, 0x08, 0x96, 0xFE, 0xFF, 0x81, 0x02};  // 65534 bytes
    const auto parsed = parseReportDescriptor(descriptor);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(reportLengthsFor(*parsed, 0)->input, 0xFFFFu);
}

struct MalformedCase {
    const char* name;
    Bytes descriptor;
};

class MalformedDescriptor : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedDescriptor, GivesNothing) {
    // An exact-size copy, so a read past the end shows under AddressSanitizer.
    const Bytes bytes = GetParam().descriptor;
    EXPECT_FALSE(parseReportDescriptor(bytes).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDescriptor,
    testing::Values(MalformedCase{"ShortItemWithoutItsData", {0x85, 0x01, 0x75}},
                    MalformedCase{"FourByteItemCutAfterTwo", {0x97, 0x40, 0x00}},
                    MalformedCase{"LongItemHeaderCut", {0xFE, 0x01}},
                    MalformedCase{"LongItemDataCut", {0xFE, 0x05, 0x10, 0x00, 0x00}},
                    MalformedCase{"PopWithoutPush", {0x75, 0x08, 0xB4}},
                    MalformedCase{"ReportIdZero", {0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
                    MalformedCase{"ReportIdBeyondOneByte", {0x86, 0x00, 0x01}},
                    MalformedCase{"HugeSizeTimesCount",
                                  {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02}},
                    MalformedCase{"ItemsAddingUpBeyondTheLongestReport",
                                  {0x75, 0x08, 0x96, 0xFE, 0xFF, 0x81, 0x02, 0x95, 0x01, 0x81, 0x02}}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(ReportDescriptor, TruncatedMeterDescriptor) {
    // Cut before End Collection: every item is whole, so the reports are known.
    const Bytes withoutEnd(VendorMeter.begin(), VendorMeter.end() - 1);
    const auto parsed = parseReportDescriptor(withoutEnd);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(reportLengthsFor(*parsed, 1)->output, 65u);

    // Cut inside the Output item: the output report would come out missing.
    const Bytes insideOutput(VendorMeter.begin(), VendorMeter.end() - 2);
    EXPECT_FALSE(parseReportDescriptor(insideOutput).has_value());
}

TEST(ReportDescriptor, EveryPrefixOfARealDescriptorIsSafe) {
    for (const Bytes* descriptor : {&BootKeyboard, &MouseWithReportIds, &VendorMeter}) {
        for (std::size_t length = 0; length <= descriptor->size(); ++length) {
            const Bytes prefix(descriptor->begin(), descriptor->begin() + static_cast<std::ptrdiff_t>(length));
            const auto parsed = parseReportDescriptor(prefix);
            if (parsed) {
                // A prefix never declares more than the whole descriptor.
                const auto whole = parseReportDescriptor(*descriptor);
                for (const auto& [id, bits] : parsed->reports) {
                    EXPECT_LE(bits.input, whole->reports.at(id).input);
                    EXPECT_LE(bits.output, whole->reports.at(id).output);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tz::device
