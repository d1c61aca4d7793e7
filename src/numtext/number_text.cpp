/*
 * Turns numbers into text, either in the shortest plain or scientific form or with a set number of
 * decimals. Both forms reduce the value to decimal digits, round them and only then choose the
 * layout, so that a carry from rounding is already counted. FixedText and GroupedText share
 * DecimalsText, which hands a value with more integer digits than the precision to GeneralText.
 */
#include "numtext/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "numtext/decimal_digits.h"

namespace tz::numtext {
namespace {

constexpr int MinPrecision = 2;
constexpr int MaxPrecision = MaxSignificantDigits;
constexpr int MaxDecimals = 18;
// Decimal exponent (value = 0.d1... x 10^e) from which small numbers switch to scientific form:
// 0.0005 stays plain, 0.00005 becomes 5E-5.
constexpr int LowestPlainExponent = -3;
constexpr int DigitsPerGroup = 3;
// Room for the digits of any int, sign included.
constexpr int IntegerTextSize = 12;

[[nodiscard]] int ClampPrecision(int P) {
    return std::clamp(P, MinPrecision, MaxPrecision);
}
[[nodiscard]] int ClampDecimals(int D) {
    return std::clamp(D, 0, MaxDecimals);
}

[[nodiscard]] std::string NonFiniteText(long double x) {
    std::string text = std::signbit(x) ? "-" : "";
    text += std::isnan(x) ? "NAN" : "INF";
    return text;
}

// Digits beyond the kept ones, and places before the first one, read as zeros.
[[nodiscard]] char DigitAt(const DecimalDigits& d, int index) {
    return index >= 0 && index < d.count ? d.digits[index] : '0';
}

void AppendInt(std::string& out, int value) {
    char buffer[IntegerTextSize];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

[[nodiscard]] std::string DecimalsText(long double x, int P, int D, const Separators& s, bool grouped) {
    if (!std::isfinite(x)) {
        return NonFiniteText(x);
    }
    P = ClampPrecision(P);
    D = ClampDecimals(D);
    DecimalDigits d = ToDecimalDigits(x);
    // Whichever limit is tighter decides. 123.456 with P 6 and D 2 has exponent 3, so 5 digits are
    // kept: "123.46". For 0.006 with D 2 the limit is 0 digits, and rounding up gives "0.01".
    RoundToDigits(d, std::min(P, d.exponent + D));
    // Checked after rounding, which can add an integer digit: 99.6 with P 2 and D 0 becomes 100
    // and is written "1E2".
    if (d.exponent > P) {
        return GeneralText(x, P, s);
    }

    std::string out;
    // A negative value that rounds to zero loses its sign: -0.004 with D 2 gives "0.00".
    if (d.negative && d.count > 0) {
        out += '-';
    }
    const int integerDigits = std::max(d.exponent, 0);
    if (integerDigits == 0) {
        out += '0';
    }
    for (int i = 0; i < integerDigits; ++i) {
        // Counts the digits still to come, so groups form from the right: with seven digits,
        // separators go before the second and the fifth.
        if (grouped && i > 0 && (integerDigits - i) % DigitsPerGroup == 0) {
            out += s.thousands;
        }
        out += DigitAt(d, i);
    }
    if (D > 0) {
        out += s.decimal;
        for (int j = 0; j < D; ++j) {
            // For values below 0.1 the index starts negative, and DigitAt supplies the zeros after
            // the decimal separator.
            out += DigitAt(d, d.exponent + j);
        }
    }
    return out;
}

}  // namespace

std::string GeneralText(long double x, int P, const Separators& s) {
    if (!std::isfinite(x)) {
        return NonFiniteText(x);
    }
    P = ClampPrecision(P);
    DecimalDigits d = ToDecimalDigits(x);
    RoundToDigits(d, P);
    if (d.count == 0) {
        return "0";
    }

    std::string out;
    if (d.negative) {
        out += '-';
    }
    const int e = d.exponent;
    if (e >= LowestPlainExponent && e <= P) {
        if (e <= 0) {
            out += '0';
            out += s.decimal;
            // An exponent of -2 means two zeros before the first digit: 0.00123.
            out.append(static_cast<std::size_t>(-e), '0');
            out.append(d.digits.data(), static_cast<std::size_t>(d.count));
        } else {
            for (int i = 0; i < e; ++i) {
                out += DigitAt(d, i);
            }
            if (d.count > e) {
                out += s.decimal;
                out.append(d.digits.data() + e, static_cast<std::size_t>(d.count - e));
            }
        }
    } else {
        out += d.digits[0];
        if (d.count > 1) {
            out += s.decimal;
            out.append(d.digits.data() + 1, static_cast<std::size_t>(d.count - 1));
        }
        out += 'E';
        // Digits are stored as 0.d1d2..., but written as d1.d2..., hence one less: 1234567 with P
        // 3 has exponent 7 and gives "1.23E6".
        AppendInt(out, e - 1);
    }
    return out;
}

std::string FixedText(long double x, int P, int D, const Separators& s) {
    return DecimalsText(x, P, D, s, false);
}

std::string GroupedText(long double x, int P, int D, const Separators& s) {
    return DecimalsText(x, P, D, s, true);
}

std::string IntegerText(long long v) {
    return std::to_string(v);
}

}  // namespace tz::numtext
