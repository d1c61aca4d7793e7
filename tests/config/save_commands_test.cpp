/*
 * Checks what happens when a group of settings is saved: typed texts are validated, limited and
 * rewritten, and the page is then packed into a command. ValidateNumberBox handles one text and
 * yields both the text to show and the single to send, which may differ. BuildSaveCommand goes
 * through a group's parameters in command order, collecting bytes and rewritten texts, and stops
 * at the first text it refuses. Expected commands are spelled out byte by byte, because the order
 * and width of the fields are what has to hold.
 */
#include "config/save_commands.h"
#include "device/protocol.h"
#include "separator_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tz;
using namespace tz::config;
using numtext::Separators;
using numtext::test_support::CommaAndNoBreakSpace;
using numtext::test_support::PointAndComma;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays a single out as four bytes, low byte first, for building expected commands.
Bytes SingleBytes(float v) {
    Bytes b(4);
    device::WriteUInt32LE(device::FloatBits(v), b.data());
    return b;
}

// Reads four bytes from the offset without checking the length, so the command must reach at least
// to at + 4.
float SingleAt(const Bytes& command, std::size_t at) {
    return device::ReadFloatLE(command.data() + at);
}

// A page as a configuration message leaves it (firmware 1.6, DP 2).
PageValues ValidPage() {
    // All texts here parse and all lists have an item, so a test needs to change only the settings
    // it is about.
    PageValues p;
    p.P1 = "500";
    p.P2 = "800";
    p.P3H = "10";
    p.MODE = 1;
    p.oFFs = "0";
    p.UnIt = 3;
    p.rAtE = 1;
    p.FILT = 10;
    p.trA = "1000";
    p.tSE = "2.0000";
    p.DP = 2;
    p.RS1 = 2;
    p.RS2 = 6;
    p.ULO = "0";
    p.UHI = "1000";
    p.BEP = true;
    p.LED = 5;
    return p;
}

// One typed text, the text written back and the single sent.
struct NumberCase {
    Parameter box;
    const char* typed;
    // Shapes the text of P1, P2 and P3H only; the value sent keeps its own precision.
    std::uint8_t decimalPlaces;
    const char* shown;  // nullptr: refused
    // Not looked at for a refused text, where the table just carries 0.
    float sent;
};

TEST(ValidateNumberBox, LimitsRoundsAndRewrites) {
    // P1 is held between -99999 and 999999. trA loses its fraction and is held between 1 and
    // 999999, so 0.5 becomes 0 and is then raised to 1. Rounding touches only the text: 12.345
    // with two decimals shows 12.35 but sends 12.345. Decimal places of 255 give eighteen
    // decimals. Group separators are written but not accepted, so tSE turns 1234.5 into 1,234.5000
    // and refuses that same text when typed.
    const NumberCase cases[] = {
        {Parameter::trA, "1000", 2, "1000", 1000.0f},
        {Parameter::trA, "1000.9", 2, "1000", 1000.0f},
        {Parameter::trA, "-1000.9", 2, "1", 1.0f},
        {Parameter::trA, "0.5", 2, "1", 1.0f},
        {Parameter::trA, "-5", 2, "1", 1.0f},
        {Parameter::trA, "1E9", 2, "999999", 999999.0f},
        {Parameter::trA, "", 2, nullptr, 0},
        {Parameter::P1, "1000000", 2, "999999.00", 999999.0f},
        {Parameter::P1, "-100000", 2, "-99999.00", -99999.0f},
        {Parameter::P1, "1E30", 2, "999999.00", 999999.0f},
        {Parameter::P1, "-1E30", 2, "-99999.00", -99999.0f},
        {Parameter::P1, "1E39", 2, nullptr, 0},
        {Parameter::P1, "-1E39", 2, nullptr, 0},
        // The largest single is still taken; anything above it is refused.
        {Parameter::P1, "340282346638528859811704183484516925440", 2, "999999.00", 999999.0f},
        {Parameter::P1, "3.4028235E38", 2, nullptr, 0},
        {Parameter::P1, "12.345", 2, "12.35", 12.345f},
        {Parameter::P1, "12.5", 0, "13", 12.5f},
        {Parameter::P1, "12.5", 255, "12.500000000000000000", 12.5f},
        {Parameter::P2, "  7  ", 3, "7.000", 7.0f},
        {Parameter::P2, "", 2, nullptr, 0},
        {Parameter::P2, "-", 2, nullptr, 0},
        {Parameter::P2, "abc", 2, nullptr, 0},
        {Parameter::P2, "1,5", 2, nullptr, 0},
        {Parameter::P3H, "+3", 1, "3.0", 3.0f},
        {Parameter::oFFs, "1234567", 2, "999999", 999999.0f},
        {Parameter::oFFs, "0.00005", 2, "5E-5", 0.00005f},
        {Parameter::oFFs, ".", 2, "0", 0.0f},
        {Parameter::tSE, "1234.5", 2, "1,234.5000", 1234.5f},
        {Parameter::tSE, "1,234.5000", 2, nullptr, 0},
        {Parameter::tSE, "2.5", 2, "2.5000", 2.5f},
        {Parameter::ULO, "-0.5", 2, "-0.5", -0.5f},
        {Parameter::UHI, "1e3", 2, "1000", 1000.0f},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(Info(c.box).mnemonic) + " '" + c.typed + "' DP " + std::to_string(c.decimalPlaces));
        const auto accepted = ValidateNumberBox(c.box, c.typed, c.decimalPlaces, PointAndComma());
        // A refused text has neither a text nor a value to compare, so the loop goes on with the
        // next case.
        if (!c.shown) {
            EXPECT_FALSE(accepted);
            continue;
        }
        ASSERT_TRUE(accepted);
        EXPECT_EQ(accepted->text, c.shown);
        EXPECT_EQ(accepted->value, c.sent);
    }
}

// The decimal sign follows the separators in use: with the comma set, 2.5 is refused and 2,5 is
// taken. Spaces around the number are dropped, and the group separator written into tSE is a
// no-break space.
TEST(ValidateNumberBox, PolishSeparators) {
    const Separators pl = CommaAndNoBreakSpace();
    EXPECT_FALSE(ValidateNumberBox(Parameter::ULO, "2.5", 2, pl));
    const auto accepted = ValidateNumberBox(Parameter::ULO, " 2,5 ", 2, pl);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->text, "2,5");
    EXPECT_EQ(accepted->value, 2.5f);
    EXPECT_EQ(ValidateNumberBox(Parameter::P1, "12,345", 2, pl)->text, "12,35");
    EXPECT_EQ(ValidateNumberBox(Parameter::tSE, "1234,5", 2, pl)->text, "1\u00A0234,5000");
}

TEST(SaveCommand, RelaysByteForByte) {
    const SaveOutcome out = BuildSaveCommand(SaveGroup::Relays, ValidPage(), 2, PointAndComma());
    ASSERT_FALSE(out.refused);
    // The command is the code, three singles and the MODE byte, 14 bytes in all.
    Bytes expected{0x81};
    for (const float v : {500.0f, 800.0f, 10.0f}) {
        const Bytes b = SingleBytes(v);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    expected.push_back(0x01);
    EXPECT_EQ(out.command, expected);
    using R = std::pair<Parameter, std::string>;
    // Accepted texts are reported back even when only their decimals changed, so 500 returns as
    // 500.00.
    EXPECT_EQ(out.rewritten,
              (std::vector<R>{{Parameter::P1, "500.00"}, {Parameter::P2, "800.00"}, {Parameter::P3H, "10.00"}}));
}

TEST(SaveCommand, MeasureByteForByteWithTrASentAsASingle) {
    PageValues page = ValidPage();
    page.trA = "1000.9";
    page.tSE = "2.5";
    const SaveOutcome out = BuildSaveCommand(SaveGroup::Measure, page, 2, PointAndComma());
    ASSERT_FALSE(out.refused);
    // Stops the test before the fixed offsets below could run past a shorter command.
    ASSERT_EQ(out.command.size(), 20u);
    const Bytes head(out.command.begin(), out.command.begin() + 5);
    // After the code come FILT, DP, rAtE and UnIt, one byte each.
    EXPECT_EQ(head, (Bytes{0x82, 10, 2, 1, 3}));
    EXPECT_EQ(SingleAt(out.command, 5), 0.0f);
    EXPECT_EQ(SingleAt(out.command, 9), 2.5f);
    // 1000.9 is cut to 1000 and sent as the single 0x447A0000, low byte first. The configuration
    // message carries the same setting as an integer, so the two directions are not alike.
    EXPECT_EQ(Bytes(out.command.begin() + 13, out.command.begin() + 17), (Bytes{0x00, 0x00, 0x7A, 0x44}));
    // Three zero bytes follow trA and bring the command to 20 bytes.
    EXPECT_EQ(Bytes(out.command.begin() + 17, out.command.end()), (Bytes{0, 0, 0}));
    using R = std::pair<Parameter, std::string>;
    EXPECT_EQ(out.rewritten,
              (std::vector<R>{{Parameter::oFFs, "0"}, {Parameter::tSE, "2.5000"}, {Parameter::trA, "1000"}}));
}

TEST(SaveCommand, RS485AndOthersByteForByte) {
    PageValues page = ValidPage();
    page.RS1 = 0;   // 9600
    page.RS2 = 98;  // address 99
    // RS1 sends its item as it is, while RS2 sends the item plus one, the reverse of what filling
    // the page does.
    EXPECT_EQ(BuildSaveCommand(SaveGroup::RS485, page, 2, PointAndComma()).command, (Bytes{0x83, 0, 99}));

    page.BEP = false;
    page.LED = 9;
    page.ULO = "-12.5";
    page.UHI = "1E3";
    const SaveOutcome out = BuildSaveCommand(SaveGroup::Others, page, 2, PointAndComma());
    // BEP goes out as 0 or 1 and LED as its item, followed by the singles of ULO and UHI.
    Bytes expected{0x84, 0, 9};
    for (const float v : {-12.5f, 1000.0f}) {
        const Bytes b = SingleBytes(v);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(out.command, expected);
    EXPECT_EQ(out.rewritten.back().second, "1000");
}

TEST(SaveCommand, ListsWithNoItemSelected) {
    PageValues page = ValidPage();
    // -1 means that no item is selected. It goes out as 0xFF, except for the address, where adding
    // one turns it into 0.
    page.MODE = page.FILT = page.DP = page.rAtE = page.UnIt = page.RS1 = page.RS2 = page.LED = -1;
    const auto s = PointAndComma();
    // MODE sits behind the code and three singles: 1 + 3 * 4 = 13.
    EXPECT_EQ(BuildSaveCommand(SaveGroup::Relays, page, 2, s).command[13], 0xFF);
    const Bytes measure = BuildSaveCommand(SaveGroup::Measure, page, 2, s).command;
    EXPECT_EQ(Bytes(measure.begin(), measure.begin() + 5), (Bytes{0x82, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(BuildSaveCommand(SaveGroup::RS485, page, 2, s).command, (Bytes{0x83, 0xFF, 0x00}));
    EXPECT_EQ(BuildSaveCommand(SaveGroup::Others, page, 2, s).command[2], 0xFF);
}

TEST(SaveCommand, ARefusalStopsAtTheBoxAndSendsNothing) {
    PageValues page = ValidPage();
    // P1 is too large but can be limited, P2 is empty and cannot be read, and P3H comes after the
    // refusal.
    page.P1 = "1000000";
    page.P2 = "";
    page.P3H = "not checked either";
    const SaveOutcome out = BuildSaveCommand(SaveGroup::Relays, page, 2, PointAndComma());
    EXPECT_EQ(out.refused, Parameter::P2);
    EXPECT_TRUE(out.command.empty());
    using R = std::pair<Parameter, std::string>;
    // The text of P1 was rewritten before P2 was refused, and that rewriting is still reported
    // although no command results.
    EXPECT_EQ(out.rewritten, (std::vector<R>{{Parameter::P1, "999999.00"}}));
}

TEST(SaveCommand, RefusedAndAcceptedByTheSeparatorsInUse) {
    PageValues page = ValidPage();
    page.ULO = "2.5";
    page.UHI = "1000";
    const SaveOutcome refused = BuildSaveCommand(SaveGroup::Others, page, 2, CommaAndNoBreakSpace());
    EXPECT_EQ(refused.refused, Parameter::ULO);
    // ULO is the first number of its group, so nothing had been rewritten when it was refused.
    EXPECT_TRUE(refused.rewritten.empty());

    page.ULO = "2,5";
    const SaveOutcome accepted = BuildSaveCommand(SaveGroup::Others, page, 2, CommaAndNoBreakSpace());
    ASSERT_FALSE(accepted.refused);
    // ULO starts at 3, behind the code, BEP and LED.
    EXPECT_EQ(SingleAt(accepted.command, 3), 2.5f);
}

// The list for Measure has to match the byte layout checked above: four single-byte lists first,
// then the three numbers.
TEST(SaveCommand, GroupsListTheirParametersInCommandOrder) {
    EXPECT_EQ(GroupParameters(SaveGroup::Measure),
              (std::vector<Parameter>{Parameter::FILT, Parameter::DP, Parameter::rAtE, Parameter::UnIt, Parameter::oFFs,
                                      Parameter::tSE, Parameter::trA}));
    // Ties the table to the groups: a parameter missing from the group it names would never be
    // saved with it.
    for (const ParameterInfo& info : Parameters) {
        const auto members = GroupParameters(info.group);
        EXPECT_NE(std::find(members.begin(), members.end(), info.id), members.end()) << info.mnemonic;
    }
    EXPECT_EQ(SaveCommandCode(SaveGroup::Others), 0x84);
}

}  // namespace
