// The one check of the limits typed into a box, wherever they are typed.
#include "runs/limits_check.h"

#include <gtest/gtest.h>

#include <string>

namespace tz::runs {
namespace {

const numtext::Separators English{".", ","};
const numtext::Separators Polish{",", " "};

TEST(LimitsCheckTest, EachPairOfBoxesJudgedOnce) {
    struct Case {
        const char* low;
        const char* high;
        const numtext::Separators* separators;
        LimitsFault fault;
        TypedFault typed;
        Limits limits;
    };
    const Case cases[] = {
        {"950", "1100", &English, LimitsFault::None, TypedFault::None, {950.0, 1100.0}},
        {" 950.5 ", "", &English, LimitsFault::None, TypedFault::None, {950.5, std::nullopt}},
        {"", "", &English, LimitsFault::None, TypedFault::None, {}},
        {"", "-5e2", &English, LimitsFault::None, TypedFault::None, {std::nullopt, -500.0}},
        {"950,5", "1100,25", &Polish, LimitsFault::None, TypedFault::None, {950.5, 1100.25}},
        {"1100", "1100", &English, LimitsFault::None, TypedFault::None, {1100.0, 1100.0}},
        // The separator of the other language: said as such, in either direction.
        {"950,5", "1100", &English, LimitsFault::Low, TypedFault::OtherSeparator, {}},
        {"950", "1100.5", &Polish, LimitsFault::High, TypedFault::OtherSeparator, {}},
        // Not a number at all; a grouped thousand is not a number either.
        {"950", "abc", &English, LimitsFault::High, TypedFault::NotANumber, {}},
        {"1e999", "", &English, LimitsFault::Low, TypedFault::NotANumber, {}},
        {"9 5 0", "", &English, LimitsFault::Low, TypedFault::NotANumber, {}},
        {"950", "1,100.5", &English, LimitsFault::High, TypedFault::NotANumber, {}},
        // Both numbers, but the lower one above the upper one.
        {"1200", "1100", &English, LimitsFault::LowAboveHigh, TypedFault::None, {}},
        {"950", "1", &English, LimitsFault::LowAboveHigh, TypedFault::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.low) + " / " + c.high);
        const LimitsCheck check = CheckLimits(c.low, c.high, *c.separators);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.typed, c.typed);
        EXPECT_EQ(check.ok(), c.fault == LimitsFault::None);
        if (check.ok()) {
            EXPECT_EQ(check.limits, c.limits);
        }
    }
}

TEST(LimitsCheckTest, ABoxThatNeedsAValueRefusesEmptiness) {
    EXPECT_EQ(ReadTypedNumber("  ", English, false).fault, TypedFault::NotANumber);
    EXPECT_EQ(ReadTypedNumber("  ", English, true).fault, TypedFault::None);
    EXPECT_FALSE(ReadTypedNumber("", English, true).value);
    EXPECT_EQ(ReadTypedNumber("0,2", English, false).fault, TypedFault::OtherSeparator);
    EXPECT_EQ(ReadTypedNumber("0.2", English, false).value, 0.2);
    EXPECT_EQ(OtherSeparator(English), ",");
    EXPECT_EQ(OtherSeparator(Polish), ".");
}

}  // namespace
}  // namespace tz::runs
