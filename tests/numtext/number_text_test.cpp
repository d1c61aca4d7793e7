#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "numtext/number_text.h"
#include "separator_sets.h"

namespace tz::numtext {
namespace {

using test_support::CommaAndNoBreakSpace;
using test_support::PointAndComma;
using test_support::WithSeparators;

enum class Rule { General, Fixed, Grouped };

struct TextCase {
    Rule rule;
    long double x;
    int P;
    int D;                 // unused by Rule::General
    const char* expected;  // with a point as decimal and a comma as thousands separator
};

constexpr long double Nan = std::numeric_limits<long double>::quiet_NaN();
constexpr long double Inf = std::numeric_limits<long double>::infinity();
// Measured values and the meter's parameters arrive as floats; the f literals keep their binary error.
const TextCase TextCases[] = {
    {Rule::General, 12.5f, 6, 0, "12.5"},
    {Rule::General, 1500.0f, 6, 0, "1500"},
    {Rule::General, 0.0005f, 6, 0, "0.0005"},
    {Rule::General, 0.00005f, 6, 0, "5E-5"},
    {Rule::General, 0.000123456L, 6, 0, "0.000123456"},
    {Rule::General, 1234567.0f, 6, 0, "1.23457E6"},
    {Rule::General, 123456.0f, 6, 0, "123456"},
    {Rule::General, 999999.5L, 6, 0, "1E6"},
    {Rule::General, -0.5f, 6, 0, "-0.5"},
    {Rule::General, 0.0f, 6, 0, "0"},
    {Rule::General, -0.0f, 6, 0, "0"},
    {Rule::General, -0.0000001L, 6, 0, "-1E-7"},
    {Rule::General, 1.55f, 3, 0, "1.55"},
    {Rule::General, 2.0f, 3, 0, "2"},
    {Rule::General, 1.49f, 3, 0, "1.49"},
    {Rule::General, 1.5f, 3, 0, "1.5"},
    {Rule::General, 1e4000L, 6, 0, "1E4000"},
    {Rule::General, -1.5e-300L, 6, 0, "-1.5E-300"},
    // P below 2 counts as 2; 1.55L is a hair above 1.55 but reads 1.55 at 18 digits, a tie away from zero.
    {Rule::General, 1.55L, 1, 0, "1.6"},
    {Rule::General, 1.0L / 3, 40, 0, "0.333333333333333333"},
    // 64 + 2^-17 has exactly 19 digits ending in 5: the 18-digit step itself must round away from zero.
    {Rule::General, 64.00000762939453125f, 18, 0, "64.0000076293945313"},
    {Rule::General, -64.00000762939453125f, 18, 0, "-64.0000076293945313"},
    {Rule::General, 1000000000000000005.0L, 18, 0, "1.00000000000000001E18"},
    {Rule::General, Nan, 6, 0, "NAN"},
    {Rule::General, -Nan, 6, 0, "-NAN"},
    {Rule::General, Inf, 6, 0, "INF"},
    {Rule::General, -Inf, 6, 0, "-INF"},

    {Rule::Fixed, 12.3456f, 6, 3, "12.346"},
    {Rule::Fixed, 1234.5678f, 6, 3, "1234.570"},
    {Rule::Fixed, 12.5f, 6, 0, "13"},
    {Rule::Fixed, 7.0f, 6, 0, "7"},
    {Rule::Fixed, 12.5f, 6, 2, "12.50"},
    {Rule::Fixed, 5.37f, 2, 2, "5.40"},
    {Rule::Fixed, 10.0f, 2, 2, "10.00"},
    {Rule::Fixed, 12.0f, 2, 2, "12.00"},
    {Rule::Fixed, -0.0004f, 6, 3, "0.000"},
    {Rule::Fixed, -0.0006f, 6, 3, "-0.001"},
    {Rule::Fixed, 0.00004f, 6, 3, "0.000"},
    {Rule::Fixed, 0.0f, 6, 3, "0.000"},
    {Rule::Fixed, 1234567.0f, 6, 3, "1.23457E6"},
    {Rule::Fixed, 123456.4f, 6, 3, "123456.000"},
    {Rule::Fixed, 999999.6L, 6, 0, "1E6"},
    {Rule::Fixed, 9.9996L, 6, 3, "10.000"},
    {Rule::Fixed, 0.125f, 6, 2, "0.13"},
    {Rule::Fixed, -0.125f, 6, 2, "-0.13"},
    {Rule::Fixed, 12.5f, 6, 255, "12.500000000000000000"},
    {Rule::Fixed, 12.5f, 6, -1, "13"},
    // Just below one half, yet 0.500000000000000000 at 18 digits, which then rounds up.
    {Rule::Fixed, std::nextafter(0.5L, 0.0L), 6, 0, "1"},
    {Rule::Fixed, -Inf, 6, 3, "-INF"},
    {Rule::Fixed, Nan, 6, 3, "NAN"},

    {Rule::Grouped, 2.0f, 6, 4, "2.0000"},
    {Rule::Grouped, 1234.5f, 6, 4, "1,234.5000"},
    {Rule::Grouped, 12345.678f, 6, 4, "12,345.7000"},
    {Rule::Grouped, 100.0f, 6, 0, "100"},
    {Rule::Grouped, 999.9996L, 6, 3, "1,000.000"},
    {Rule::Grouped, -1234567.0L, 7, 0, "-1,234,567"},
    {Rule::Grouped, 123456789012.5L, 18, 2, "123,456,789,012.50"},
    {Rule::Grouped, 1234567.0f, 6, 4, "1.23457E6"},
};

std::string Write(const TextCase& c, const Separators& s) {
    switch (c.rule) {
        case Rule::General:
            return GeneralText(c.x, c.P, s);
        case Rule::Fixed:
            return FixedText(c.x, c.P, c.D, s);
        case Rule::Grouped:
            return GroupedText(c.x, c.P, c.D, s);
    }
    return {};
}

const char* RuleName(Rule rule) {
    switch (rule) {
        case Rule::General:
            return "GeneralText";
        case Rule::Fixed:
            return "FixedText";
        case Rule::Grouped:
            return "GroupedText";
    }
    return "";
}

class NumberTextTable : public ::testing::TestWithParam<Separators> {};

TEST_P(NumberTextTable, WritesEveryExample) {
    const Separators& s = GetParam();
    for (const TextCase& c : TextCases) {
        SCOPED_TRACE(::testing::Message()
                     << RuleName(c.rule) << "(" << static_cast<double>(c.x) << ", P=" << c.P << ", D=" << c.D << ")");
        EXPECT_EQ(Write(c, s), WithSeparators(c.expected, s));
    }
}

INSTANTIATE_TEST_SUITE_P(Separators, NumberTextTable, ::testing::Values(PointAndComma(), CommaAndNoBreakSpace()),
                         [](const ::testing::TestParamInfo<Separators>& info) {
                             return info.param.decimal == "." ? std::string("PointAndComma")
                                                              : std::string("CommaAndNoBreakSpace");
                         });

TEST(IntegerText, PlainDigitsWithMinus) {
    EXPECT_EQ(IntegerText(0), "0");
    EXPECT_EQ(IntegerText(1234567), "1234567");
    EXPECT_EQ(IntegerText(-42), "-42");
    EXPECT_EQ(IntegerText(std::numeric_limits<long long>::min()), "-9223372036854775808");
}

// A long double copied from raw bytes may hold a pseudo-denormal: exponent field 0 with the integer bit set.
// The FPU reads it as the normal number 1.77 x 2^-16382 (about 5.9E-4932); the text must say that value,
// not the 2.6E-4932 that the same bits would be as a true denormal.
TEST(NumberTextBitPatterns, PseudoDenormalIsWrittenAsTheValueItHolds) {
    if constexpr (std::numeric_limits<long double>::digits != 64) {
        GTEST_SKIP() << "long double is not the x87 80-bit format here";
    }
    const unsigned char bits[10] = {0x00, 0x19, 0xe2, 0x68, 0x00, 0x68, 0x19, 0xe2, 0x00, 0x00};
    long double x = 0;
    std::memcpy(&x, bits, sizeof bits);
    const Separators s = PointAndComma();
    const std::string text = GeneralText(x, 18, s);
    const auto back = ReadDecimal(text, s);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_NEAR(static_cast<double>(*back / x), 1.0, 1e-15) << text;
    EXPECT_EQ(GeneralText(x, 2, s), "5.9E-4932");
}

// A Qt program runs under the user's LC_NUMERIC; the texts must still use only the given separators.
TEST(NumberTextLocale, IgnoresProcessLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // CTest gives the test the Polish locale that numtext.polish_locale makes (LOCPATH).
    ASSERT_NE(std::setlocale(LC_NUMERIC, TZ_POLISH_LOCALE), nullptr)
        << "no Polish locale; run the case through CTest, which makes one";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const std::string fixed = FixedText(12.3456f, 6, 3, PointAndComma());
    const std::string general = GeneralText(1234567.0f, 6, PointAndComma());
    const auto read = ReadDecimal("2.5", PointAndComma());
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(fixed, "12.346");
    EXPECT_EQ(general, "1.23457E6");
    EXPECT_EQ(read, 2.5L);
}

}  // namespace
}  // namespace tz::numtext
