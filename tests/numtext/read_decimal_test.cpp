/*
 * Checks how ReadDecimal turns a typed text into a long double, or refuses it with nullopt, under
 * two separator sets. A table fixes the result for single texts, accepted and refused. Two more
 * tests pass it what GroupedText, FixedText and GeneralText write, so a change in how the writers
 * round or group also shows up here.
 */
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "numtext/number_text.h"
#include "separator_sets.h"

namespace tz::numtext {
namespace {

using test_support::CommaAndNoBreakSpace;
using test_support::PointAndComma;

enum class Settings { English, Polish };

struct ReadCase {
    Settings settings;
    const char* text;
    std::optional<long double> expected;  // nullopt: refused
};

constexpr std::optional<long double> Refused = std::nullopt;
// A lone decimal separator reads as 0, but a sign alone or an exponent with no digit before it is
// refused. Magnitude is treated unevenly: 1e-5000 becomes 0, while 1e5000 is refused instead of
// becoming infinity.
const ReadCase ReadCases[] = {
    {Settings::English, "  2.5  ", 2.5L},
    {Settings::English, "+3", 3.0L},
    {Settings::English, "1E3", 1000.0L},
    {Settings::English, "-1.25e-2", -0.0125L},
    {Settings::English, "1e+2", 100.0L},
    {Settings::English, "007", 7.0L},
    {Settings::English, ".5", 0.5L},
    {Settings::English, "5.", 5.0L},
    {Settings::English, ".", 0.0L},
    {Settings::English, " -. ", 0.0L},
    {Settings::English, "+.", 0.0L},
    {Settings::English, "1.18973149535723176502e4932", std::numeric_limits<long double>::max()},
    {Settings::English, "1e-5000", 0.0L},
    {Settings::English, "2,5", Refused},
    {Settings::English, "1,234.5", Refused},
    {Settings::English, "", Refused},
    {Settings::English, "   ", Refused},
    {Settings::English, "-", Refused},
    {Settings::English, "+", Refused},
    {Settings::English, "abc", Refused},
    {Settings::English, "1e", Refused},
    {Settings::English, "1e+", Refused},
    {Settings::English, "e5", Refused},
    {Settings::English, ".e5", Refused},
    {Settings::English, "1.5.2", Refused},
    {Settings::English, "1 5", Refused},
    {Settings::English, "--1", Refused},
    {Settings::English, "\t2", Refused},
    {Settings::English, "0x10", Refused},
    {Settings::English, "inf", Refused},
    {Settings::English, "nan", Refused},
    {Settings::English, "1e5000", Refused},
    {Settings::English, "-1e5000", Refused},
    {Settings::Polish, "2,5", 2.5L},
    {Settings::Polish, " -0,75 ", -0.75L},
    {Settings::Polish, ",", 0.0L},
    {Settings::Polish, "2.5", Refused},
    {Settings::Polish, "1\u00A0234,5", Refused},
};

TEST(ReadDecimal, AcceptsAndRefusesTable) {
    for (const ReadCase& c : ReadCases) {
        const bool english = c.settings == Settings::English;
        SCOPED_TRACE(::testing::Message() << (english ? "English" : "Polish") << " text '" << c.text << "'");
        const auto read = ReadDecimal(c.text, english ? PointAndComma() : CommaAndNoBreakSpace());
        // A mismatch here ends the whole table, because going on could dereference an empty
        // expected value; a wrong value below only marks its row as failed.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(*read, *c.expected);
        }
    }
}

// A tSE box rewritten with a thousands separator must be refused until the user removes it.
TEST(ReadDecimal, RefusesItsOwnGroupedText) {
    for (const Separators& s : {PointAndComma(), CommaAndNoBreakSpace()}) {
        std::string text = GroupedText(1234.5f, 6, 4, s);
        SCOPED_TRACE(text);
        ASSERT_NE(text.find(s.thousands), std::string::npos);
        EXPECT_EQ(ReadDecimal(text, s), std::nullopt);
        // The no-break space takes two bytes in UTF-8, so the separator's own size is erased, not
        // one character.
        text.erase(text.find(s.thousands), s.thousands.size());
        EXPECT_EQ(ReadDecimal(text, s), 1234.5L);
    }
}

TEST(ReadDecimal, ReadsBackWhatTheTextsWrite) {
    for (const Separators& s : {PointAndComma(), CommaAndNoBreakSpace()}) {
        // What comes back is the rounded text, not the float: three decimals turn -12.3456 into
        // -12.346.
        EXPECT_EQ(ReadDecimal(FixedText(-12.3456f, 6, 3, s), s), -12.346L);
        EXPECT_EQ(ReadDecimal(GeneralText(0.00005f, 6, s), s), 5e-5L);
        // Six significant digits write 1.23457E6, hence 1234570.
        EXPECT_EQ(ReadDecimal(GeneralText(1234567.0f, 6, s), s), 1234570.0L);
    }
}

}  // namespace
}  // namespace tz::numtext
