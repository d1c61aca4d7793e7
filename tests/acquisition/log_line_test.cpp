/*
 * Checks the exact text of one log record: which fields appear, how date, time, value and relay
 * states are written, and the closing line end. A table of cases runs through one parameterised
 * test that compares whole lines, many of them varying a shared example record in one respect. A
 * separate test covers the overload that fills a string of the caller's.
 */
#include "acquisition/log_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tz::acquisition;
using tz::numtext::Separators;

namespace {

// The first string is the decimal separator in the expected lines. The second appears in none of
// them, not even in 1234.570.
const Separators Point{".", ","};
const Separators Comma{",", "\u00A0"};
// The value has no flag of its own: with None the line still holds it.
constexpr LogFields All{true, true, true, true};
constexpr LogFields None{false, false, false, false};
constexpr LogFields NoDateTime{false, false, true, true};
constexpr LogFields TimeOnly{false, true, false, false};
constexpr LogFields DateOnly{true, false, false, false};

// 5 March 2024, 14:07:09.045, record 17, 12.3456, PK1 on, PK2 off, three decimals.
constexpr LogRecord Example{{2024, 3, 5, 14, 7, 9, 45}, 17, 12.3456f, 0x01, 3};

LogRecord With(float value, std::uint8_t decimals) {
    LogRecord r = Example;
    r.value = value;
    r.decimalPlaces = decimals;
    return r;
}
// The clock is given from year down to millisecond, while the line puts the day first: {2024, 3,
// 5, 14, 7, 9, 45} becomes 5-3-2024;14:7:9:45.
LogRecord At(ClockReading clock) {
    LogRecord r = Example;
    r.clock = clock;
    return r;
}

// The name becomes part of the GoogleTest name, so it must be unique and made of letters and
// digits.
struct LineCase {
    std::string name;
    LogRecord record;
    LogFields fields;
    Separators separators;
    std::string expected;
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, BuildsTheRecord) {
    const LineCase& c = GetParam();
    EXPECT_EQ(BuildLogLine(c.record, c.fields, c.separators), c.expected);
}

// 1234.5678 is first cut to six significant digits, 1234.57, and then filled up to three decimals,
// 1234.570. Relay bits 0x01 give HI;LO and 0x02 LO;HI; in 0x0F the two higher bits change nothing.
INSTANTIATE_TEST_SUITE_P(
    LogLine, Lines,
    ::testing::Values(
        LineCase{"ExampleWithComma", Example, All, Comma, "5-3-2024;14:7:9:45;17;12,346;HI;LO;\r\n"},
        LineCase{"ExampleWithPoint", Example, All, Point, "5-3-2024;14:7:9:45;17;12.346;HI;LO;\r\n"},
        LineCase{"WithoutDateAndTime", Example, NoDateTime, Comma, "17;12,346;HI;LO;\r\n"},
        LineCase{"ValueAloneWithComma", Example, None, Comma, "12,346;\r\n"},
        LineCase{"ValueAloneWithPoint", Example, None, Point, "12.346;\r\n"},
        LineCase{"NoLeadingZerosInTheTime", At({2024, 3, 5, 9, 5, 3, 7}), TimeOnly, Point, "9:5:3:7;12.346;\r\n"},
        LineCase{"MidnightPlus40Ms", At({2024, 3, 5, 0, 0, 0, 40}), TimeOnly, Point, "0:0:0:40;12.346;\r\n"},
        LineCase{"NoLeadingZerosInTheDate", At({2025, 1, 1, 0, 0, 0, 0}), DateOnly, Point, "1-1-2025;12.346;\r\n"},
        LineCase{"NoDecimalsRoundsHalfUp", With(12.5f, 0), None, Comma, "13;\r\n"},
        LineCase{"SixSignificantDigits", With(1234.5678f, 3), None, Point, "1234.570;\r\n"},
        LineCase{"NegativeRoundingToZeroHasNoSign", With(-0.0004f, 3), None, Point, "0.000;\r\n"},
        LineCase{"NegativeValue", With(-0.0006f, 3), None, Comma, "-0,001;\r\n"},
        LineCase{"NotANumber", With(std::nanf(""), 3), None, Point, "NAN;\r\n"},
        LineCase{"Infinity", With(-INFINITY, 3), None, Point, "-INF;\r\n"},
        LineCase{"BothRelaysOn", LogRecord{{2024, 3, 5, 14, 7, 9, 45}, 1, 0.0f, 0x0F, 3}, NoDateTime, Point,
                 "1;0.000;HI;HI;\r\n"},
        LineCase{"NegativeRecordNumberAfterWrapping", LogRecord{{2024, 3, 5, 14, 7, 9, 45}, INT32_MIN, 1.0f, 0x02, 1},
                 NoDateTime, Point, "-2147483648;1.0;LO;HI;\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST(LogLine, ReplacesThePreviousRecord) {
    // The old text is longer than the new record, so anything left of it would show at the end.
    std::string line = "old text that is longer than the record\r\n";
    BuildLogLine(line, Example, None, Point);
    EXPECT_EQ(line, "12.346;\r\n");
}

}  // namespace
