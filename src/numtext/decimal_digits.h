#pragma once

// The decimal form every number text starts from: the value rounded to 18 significant digits, so that a
// float widened to long double (5.37f is 5.36999988...) prints as the user expects once rounded again.

#include <array>

namespace tz::numtext {

inline constexpr int MaxSignificantDigits = 18;

// Value = 0.d1 d2 ... dn x 10^exponent with d1 != 0 and no trailing zeros; count 0 means zero.
struct DecimalDigits {
    std::array<char, MaxSignificantDigits> digits{};
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

// x must be finite. Ties of the 18-digit rounding go away from zero like every later rounding.
[[nodiscard]] DecimalDigits ToDecimalDigits(long double x);

// Keeps at most n significant digits, ties away from zero; n of 0 or less rounds to a unit of the first
// digit's place or to zero.
void RoundToDigits(DecimalDigits& d, int n);

}  // namespace tz::numtext
