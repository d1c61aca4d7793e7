#pragma once

// Numbers as the user reads and types them: measured values, the meter's parameters and the CSV value
// column all go through these rules, with the separators of the user's regional settings.

#include "platform/separators.h"

#include <optional>
#include <string>
#include <string_view>

namespace tz::numtext {

// The separators come from the user's regional settings (platform); the number texts take them as they are.
using Separators = platform::Separators;

// P significant digits (clamped to 2..18); plain form for decimal exponents -3..P, else scientific
// ("1.23457E6", "5E-5").
[[nodiscard]] std::string GeneralText(long double x, int P, const Separators& s);

// D decimals (clamped to 0..18) but no more than P significant digits; falls back to GeneralText when the
// integer part would need more than P digits.
[[nodiscard]] std::string FixedText(long double x, int P, int D, const Separators& s);

// FixedText with the integer digits grouped by three with the thousands separator.
[[nodiscard]] std::string GroupedText(long double x, int P, int D, const Separators& s);

// Blanks, optional sign, digits with an optional decimal separator, optional exponent; nothing else.
// Refuses thousands separators, the other decimal separator and values beyond the long double range.
[[nodiscard]] std::optional<long double> ReadDecimal(std::string_view text, const Separators& s);

// Plain decimal digits, "-" when negative, no grouping.
[[nodiscard]] std::string IntegerText(long long v);

}  // namespace tz::numtext
