/*
 * Follows a configuration message from its bytes to the settings page and checks the parameter
 * table used on the way. Most tests change a few bytes of a good base message, decode it, let it
 * fill a page that already holds other values, and look at the box texts and list items that
 * result. The earlier contents matter, because a refused list byte has to leave the old item
 * standing. Number texts are compared under two separator sets, and smaller tests cover the
 * firmware version, the decimal places and the lookups.
 */
#include "config/config_message.h"
#include "device/protocol.h"
#include "separator_sets.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tz;
using namespace tz::config;
using numtext::Separators;
using numtext::test_support::CommaAndNoBreakSpace;
using numtext::test_support::PointAndComma;
using numtext::test_support::WithSeparators;

namespace {

// A configuration message of the meter's report size (64 message bytes), firmware 1.6, every list on a
// valid item and plain numbers.
std::vector<std::uint8_t> BaseMessage() {
    // Byte 9 and bytes 44 to 63 are not assigned below and stay zero.
    std::vector<std::uint8_t> m(64, 0);
    m[0] = 0x1E;
    m[1] = 160;
    m[2] = 5;   // LED
    m[3] = 1;   // BEP
    m[4] = 7;   // RS2
    m[5] = 2;   // RS1
    m[6] = 2;   // DP
    m[7] = 10;  // FILT
    m[8] = 1;   // MODE
    m[10] = 1;  // rAtE
    m[11] = 3;  // UnIt
    // Stores the bit pattern of a single in four bytes, low byte first, so the value at 12 fills
    // bytes 12 to 15 and the next one starts at 16.
    const auto single = [&](std::size_t at, float v) { device::WriteUInt32LE(device::FloatBits(v), &m[at]); };
    single(12, 0.0f);
    single(16, 2.0f);
    // Unlike the numbers around it, trA travels as a 32-bit integer and not as a single.
    device::WriteUInt32LE(1000, &m[20]);
    single(24, 500.0f);
    single(28, 800.0f);
    single(32, 10.0f);
    single(36, 0.0f);
    single(40, 1000.0f);
    return m;
}

void PutSingle(std::vector<std::uint8_t>& m, std::size_t at, float v) {
    device::WriteUInt32LE(device::FloatBits(v), &m[at]);
}

// The page as a user may have left it: items that the base message does not select.
PageValues EarlierPage() {
    // LED is 8 here and 5 in the base message, so a test can tell a list that was kept from one
    // that was set. An item equal to the base message's would hide that difference.
    PageValues p;
    p.MODE = 0;
    p.UnIt = 5;
    p.rAtE = 0;
    p.FILT = 42;
    p.DP = 1;
    p.RS1 = 4;  // 115200
    p.RS2 = 30;
    p.LED = 8;
    p.P2 = "typed but not saved";
    return p;
}

// Decodes the message and applies it over EarlierPage(), so whatever the message does not set
// shows up as the earlier value.
PageValues Filled(const std::vector<std::uint8_t>& m, const Separators& s) {
    const auto config = DecodeConfigMessage(m);
    // A function that returns a value cannot use ASSERT_TRUE, so a failed decode is recorded here
    // and the earlier page is returned unfilled.
    EXPECT_TRUE(config.has_value());
    PageValues page = EarlierPage();
    if (config) {
        FillPage(*config, page, s);
    }
    return page;
}

TEST(ConfigMessage, DecodesEveryFieldAtItsPlace) {
    auto m = BaseMessage();
    m[3] = 0x40;
    // The integer is signed: -5 is written as 0xFFFFFFFB and has to come back as -5.
    device::WriteUInt32LE(static_cast<std::uint32_t>(-5), &m[20]);
    PutSingle(m, 36, -12.5f);
    const auto config = DecodeConfigMessage(m);
    ASSERT_TRUE(config);
    // The values stand in message order with byte 9 left out. List bytes and the beep byte are
    // still raw at this stage: RS2 is the address 7, not item 6, and BEP keeps 0x40.
    MeterConfig expected{160, 5, 0x40, 7, 2, 2, 10, 1, 1, 3, 0.0f, 2.0f, -5, 500.0f, 800.0f, 10.0f, -12.5f, 1000.0f};
    EXPECT_EQ(*config, expected);
}

TEST(ConfigMessage, AShortMessageOrAnotherCodeIsNotDecoded) {
    auto m = BaseMessage();
    // The last single starts at 40 and ends with byte 43, so 43 bytes cut off its final byte and
    // 44 are just enough.
    m.resize(43);
    EXPECT_FALSE(DecodeConfigMessage(m));
    m.resize(44);
    EXPECT_TRUE(DecodeConfigMessage(m)) << "44 bytes are all that is read";
    // Byte 0 names the kind of message, and a full length does not make up for a wrong code.
    m[0] = 0x20;
    EXPECT_FALSE(DecodeConfigMessage(m));
    EXPECT_FALSE(DecodeConfigMessage({}));
}

// Comparing the whole page also proves that nothing of the earlier page survives, such as the
// unsaved text in P2. Address 7 becomes item 6, because the address list starts at 1, and tSE is
// written with four decimals.
TEST(ConfigMessage, BaseMessageFillsThePage) {
    const PageValues page = Filled(BaseMessage(), PointAndComma());
    PageValues expected;
    expected.P1 = "500";
    expected.P2 = "800";
    expected.P3H = "10";
    expected.MODE = 1;
    expected.oFFs = "0";
    expected.UnIt = 3;
    expected.rAtE = 1;
    expected.FILT = 10;
    expected.trA = "1000";
    expected.tSE = "2.0000";
    expected.DP = 2;
    expected.RS1 = 2;
    expected.RS2 = 6;
    expected.ULO = "0";
    expected.UHI = "1000";
    expected.BEP = true;
    expected.LED = 5;
    EXPECT_EQ(page, expected);
}

// One field of the message changed, and what the page then holds for it (or for the list it names).
struct ListCase {
    const char* name;
    // Offset of the changed byte in the message.
    std::size_t at;
    std::uint8_t byte;
    Parameter list;
    int item;  // the list's item afterwards; the earlier page's when the byte is refused
};

class ListBytes : public ::testing::TestWithParam<ListCase> {};

// A byte has three possible outcomes: it selects an item, it clears the selection (-1), or it is
// refused and the list keeps what it showed.
TEST_P(ListBytes, SelectTheItemOrLeaveTheList) {
    const ListCase& c = GetParam();
    auto m = BaseMessage();
    m[c.at] = c.byte;
    const PageValues page = Filled(m, PointAndComma());
    EXPECT_EQ(ListIndex(page, c.list), c.item);
}

// Built by the function that Filled starts from, so a list that was left alone compares equal to
// the value here.
const PageValues Earlier = EarlierPage();

// The cases sit on both sides of each limit. LED takes 0 to 9 and refuses 10, while 0x80 and 0xFF
// clear it. RS2 takes addresses 1 to 99 as items 0 to 98, and there 0 and 0xFF are both refused.
// UnIt has a case of its own: 6 clears the list and 7 is refused.
INSTANTIATE_TEST_SUITE_P(Bounds, ListBytes,
                         ::testing::Values(ListCase{"Led9", 2, 9, Parameter::LED, 9},
                                           ListCase{"Led10KeepsTheList", 2, 10, Parameter::LED, Earlier.LED},
                                           ListCase{"LedFFSelectsNothing", 2, 0xFF, Parameter::LED, -1},
                                           ListCase{"Led80SelectsNothing", 2, 0x80, Parameter::LED, -1},
                                           ListCase{"Address0KeepsTheList", 4, 0, Parameter::RS2, Earlier.RS2},
                                           ListCase{"Address1IsItem0", 4, 1, Parameter::RS2, 0},
                                           ListCase{"Address99IsItem98", 4, 99, Parameter::RS2, 98},
                                           ListCase{"Address100KeepsTheList", 4, 100, Parameter::RS2, Earlier.RS2},
                                           ListCase{"AddressFFKeepsTheList", 4, 0xFF, Parameter::RS2, Earlier.RS2},
                                           ListCase{"Baud3", 5, 3, Parameter::RS1, 3},
                                           ListCase{"Baud4KeepsThe115200Shown", 5, 4, Parameter::RS1, 4},
                                           ListCase{"Decimals4", 6, 4, Parameter::DP, 4},
                                           ListCase{"Decimals5KeepsTheList", 6, 5, Parameter::DP, Earlier.DP},
                                           ListCase{"DecimalsFFSelectsNothing", 6, 0xFF, Parameter::DP, -1},
                                           ListCase{"Filter99", 7, 99, Parameter::FILT, 99},
                                           ListCase{"Filter100KeepsTheList", 7, 100, Parameter::FILT, Earlier.FILT},
                                           ListCase{"Mode2KeepsTheList", 8, 2, Parameter::MODE, Earlier.MODE},
                                           ListCase{"Rate2KeepsTheList", 10, 2, Parameter::rAtE, Earlier.rAtE},
                                           ListCase{"Unit5", 11, 5, Parameter::UnIt, 5},
                                           ListCase{"Unit6SelectsNothing", 11, 6, Parameter::UnIt, -1},
                                           ListCase{"Unit7KeepsTheList", 11, 7, Parameter::UnIt, Earlier.UnIt}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// Refusal works field by field: LED stays at 8 while the address and P1 from the same message are
// applied.
TEST(ConfigMessage, ARefusedListByteLeavesTheOtherFieldsApplied) {
    auto m = BaseMessage();
    m[2] = 10;
    const PageValues page = Filled(m, PointAndComma());
    EXPECT_EQ(page.LED, Earlier.LED);
    EXPECT_EQ(page.RS2, 6);
    EXPECT_EQ(page.P1, "500");
}

TEST(ConfigMessage, Byte9IsNotRead) {
    auto m = BaseMessage();
    const PageValues plain = Filled(m, PointAndComma());
    for (const std::uint8_t b : {0x01, 0x7F, 0x80, 0xFF}) {
        m[9] = b;
        // The cast makes a failure print the byte as a number instead of a character.
        EXPECT_EQ(Filled(m, PointAndComma()), plain) << int(b);
        EXPECT_EQ(*DecodeConfigMessage(m), *DecodeConfigMessage(BaseMessage()));
    }
}

// The decoded byte is reduced to a flag only when the page is filled, so 0x02 counts as on just
// like 0x01.
TEST(ConfigMessage, BeepIsOnForAnyByteButZero) {
    for (const std::uint8_t b : {0x00, 0x01, 0x02, 0xFF}) {
        auto m = BaseMessage();
        m[3] = b;
        EXPECT_EQ(Filled(m, PointAndComma()).BEP, b != 0) << int(b);
    }
}

// Number texts, written with a point and a comma and checked with both separator sets.
struct TextCase {
    const char* name;
    // Edits a fresh base message, so a case can set a single or the integer trA.
    std::function<void(std::vector<std::uint8_t>&)> change;
    Parameter box;
    const char* text;
};

class BoxTexts : public ::testing::TestWithParam<Separators> {};

TEST_P(BoxTexts, TakeTheFormatOfTheirBox) {
    const Separators& s = GetParam();
    // Most boxes show six significant digits: 999999 stays whole, while 1234567 turns into
    // 1.23457E6. tSE first goes to six digits and then gets group separators and four decimals, so
    // 12345.678 reads 12,345.7000. trA is an integer and prints all ten digits of 2147483647.
    const TextCase cases[] = {
        {"tSE 2.5", [](auto& m) { PutSingle(m, 16, 2.5f); }, Parameter::tSE, "2.5000"},
        {"tSE 12345.678", [](auto& m) { PutSingle(m, 16, 12345.678f); }, Parameter::tSE, "12,345.7000"},
        {"oFFs 1234567", [](auto& m) { PutSingle(m, 12, 1234567.0f); }, Parameter::oFFs, "1.23457E6"},
        {"oFFs 12.5", [](auto& m) { PutSingle(m, 12, 12.5f); }, Parameter::oFFs, "12.5"},
        {"P1 -0.5", [](auto& m) { PutSingle(m, 24, -0.5f); }, Parameter::P1, "-0.5"},
        {"P1 0", [](auto& m) { PutSingle(m, 24, 0.0f); }, Parameter::P1, "0"},
        {"P2 0.00005", [](auto& m) { PutSingle(m, 28, 0.00005f); }, Parameter::P2, "5E-5"},
        {"P3H 999999", [](auto& m) { PutSingle(m, 32, 999999.0f); }, Parameter::P3H, "999999"},
        {"ULO -99999", [](auto& m) { PutSingle(m, 36, -99999.0f); }, Parameter::ULO, "-99999"},
        {"UHI 1.1", [](auto& m) { PutSingle(m, 40, 1.1f); }, Parameter::UHI, "1.1"},
        {"trA -5", [](auto& m) { device::WriteUInt32LE(static_cast<std::uint32_t>(-5), &m[20]); }, Parameter::trA,
         "-5"},
        {"trA 2147483647", [](auto& m) { device::WriteUInt32LE(2147483647u, &m[20]); }, Parameter::trA, "2147483647"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = BaseMessage();
        c.change(m);
        // The expected text is translated to the separators under test, so one table serves both
        // sets.
        EXPECT_EQ(BoxText(Filled(m, s), c.box), WithSeparators(c.text, s));
    }
}

INSTANTIATE_TEST_SUITE_P(Separators, BoxTexts, ::testing::Values(PointAndComma(), CommaAndNoBreakSpace()),
                         [](const ::testing::TestParamInfo<Separators>& info) {
                             // The index follows the order of the values above, so swapping them
                             // would swap the names.
                             return info.index == 0 ? std::string("English") : std::string("Polish");
                         });

// A received P1 of 12.345 reads the same with 0, 2 or 4 decimals in the message.
TEST(ConfigMessage, TextsDoNotDependOnTheDecimalsItSets) {
    auto m = BaseMessage();
    PutSingle(m, 24, 12.345f);
    for (const std::uint8_t dp : {0, 2, 4}) {
        m[6] = dp;
        EXPECT_EQ(Filled(m, PointAndComma()).P1, "12.345");
    }
}

struct VersionCase {
    std::uint8_t byte;
    const char* english;
    const char* polish;
    bool offersDin;
};

TEST(ConfigMessage, FirmwareVersionTextAndTheDinTrigger) {
    const VersionCase cases[] = {{0, "0", "0", false},        {149, "1.49", "1,49", false}, {150, "1.5", "1,5", true},
                                 {160, "1.6", "1,6", true},   {199, "1.99", "1,99", true},  {200, "2", "2", false},
                                 {255, "2.55", "2,55", false}};
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        const float version = FirmwareVersionOf(c.byte);
        EXPECT_EQ(VersionText(version, PointAndComma()), c.english);
        EXPECT_EQ(VersionText(version, CommaAndNoBreakSpace()), c.polish);
        EXPECT_EQ(OffersDinTrigger(version), c.offersDin);
    }
}

TEST(ConfigMessage, DecimalPlacesFollowTheList) {
    EXPECT_EQ(DecimalPlacesOf(0), 0);
    EXPECT_EQ(DecimalPlacesOf(4), 4);
    // With no item selected the result is 255, which is -1 cut to a byte.
    EXPECT_EQ(DecimalPlacesOf(-1), 255);
}

TEST(Parameters, TableAndLookups) {
    // The lookup ignores case: "offs" finds oFFs.
    EXPECT_EQ(FindParameter("offs"), Parameter::oFFs);
    EXPECT_EQ(FindParameter("P3H"), Parameter::P3H);
    EXPECT_FALSE(FindParameter("P4"));
    for (const ParameterInfo& info : Parameters) {
        SCOPED_TRACE(std::string(info.mnemonic));
        // Comparing addresses shows that Info returns the table's own entry and not a copy.
        EXPECT_EQ(&Info(info.id), &info);
        EXPECT_EQ(FindParameter(info.mnemonic), info.id);
    }
    PageValues page;
    // Both accessors return references into the page, so assigning through them changes its
    // fields.
    BoxText(page, Parameter::tSE) = "2";
    ListIndex(page, Parameter::RS2) = 98;
    EXPECT_EQ(page.tSE, "2");
    EXPECT_EQ(page.RS2, 98);
    // A list has no text and a box has no item, so asking for the wrong kind throws.
    EXPECT_THROW((void)BoxText(page, Parameter::MODE), std::invalid_argument);
    EXPECT_THROW((void)ListIndex(page, Parameter::P1), std::invalid_argument);
}

}  // namespace
