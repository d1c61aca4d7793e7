#include "numtext/decimal_digits.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tz::numtext {
namespace {

__extension__ using Uint128 = unsigned __int128;

constexpr int MantissaBits = 64;
// The exact path keeps the integer part below 2^127 and multiplies fractions of up to 124 bits by ten,
// so everything fits 128 bits: long doubles from 2^-61 up to 2^127, far beyond what the meter sends.
constexpr int MaxIntegerShift = 63;
constexpr int MaxFractionBits = 124;
// The 18 kept digits and the one that decides their rounding.
constexpr int DigitsWithRounding = MaxSignificantDigits + 1;
constexpr std::uint64_t TenToThe19 = 10'000'000'000'000'000'000ULL;
constexpr int Uint64Digits = 20;
constexpr int Uint128Digits = 39;
constexpr int PrintBufferSize = 64;

void TrimTrailingZeros(DecimalDigits& d) {
    while (d.count > 0 && d.digits[d.count - 1] == '0') {
        --d.count;
    }
    if (d.count == 0) {
        d.exponent = 0;
    }
}

// Writes v without leading zeros (at least one digit when width is 0), or zero-padded to width digits.
int WriteUint64(std::uint64_t v, char* out, int width) {
    char reversed[Uint64Digits];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width) {
        reversed[n++] = '0';
    }
    for (int i = 0; i < n; ++i) {
        out[i] = reversed[n - 1 - i];
    }
    return n;
}

int WriteUint128(Uint128 v, char* out) {
    if (v <= UINT64_MAX) {
        return WriteUint64(static_cast<std::uint64_t>(v), out, 0);
    }
    const int high = WriteUint64(static_cast<std::uint64_t>(v / TenToThe19), out, 0);
    return high + WriteUint64(static_cast<std::uint64_t>(v % TenToThe19), out + high, Uint64Digits - 1);
}

// Rounds the exact digits of |x| to 18 with ties away from zero: only the 19th digit decides, since any
// remainder beyond it can only push a half further up. Returns false outside the 128-bit range.
[[nodiscard]] bool ExactDigits(long double magnitude, DecimalDigits& d) {
    int binaryExponent = 0;
    const long double fraction = std::frexp(magnitude, &binaryExponent);
    const int shift = binaryExponent - MantissaBits;
    if (shift > MaxIntegerShift || -shift > MaxFractionBits) {
        return false;
    }
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, MantissaBits));

    Uint128 integer = 0;
    Uint128 rest = 0;
    int fractionBits = 0;
    if (shift >= 0) {
        integer = static_cast<Uint128>(mantissa) << shift;
    } else {
        fractionBits = -shift;
        integer = fractionBits >= MantissaBits ? 0 : mantissa >> fractionBits;
        rest = mantissa & ((Uint128{1} << fractionBits) - 1);
    }

    char digits[Uint128Digits];
    int count = 0;
    int exponent = 0;
    if (integer != 0) {
        exponent = WriteUint128(integer, digits);
        count = exponent < DigitsWithRounding ? exponent : DigitsWithRounding;
    }
    const Uint128 fractionMask = (Uint128{1} << fractionBits) - 1;
    while (count < DigitsWithRounding && rest != 0) {
        rest *= 10;
        const auto digit = static_cast<char>('0' + static_cast<int>(rest >> fractionBits));
        rest &= fractionMask;
        if (count == 0 && digit == '0') {
            --exponent;
        } else {
            digits[count++] = digit;
        }
    }

    bool carry = count == DigitsWithRounding && digits[MaxSignificantDigits] >= '5';
    count = count < MaxSignificantDigits ? count : MaxSignificantDigits;
    for (int i = count - 1; carry && i >= 0; --i) {
        carry = digits[i] == '9';
        digits[i] = carry ? '0' : static_cast<char>(digits[i] + 1);
    }
    if (carry) {
        digits[0] = '1';
        count = 1;
        ++exponent;
    }
    for (int i = 0; i < count; ++i) {
        d.digits[i] = digits[i];
    }
    d.count = count;
    d.exponent = exponent;
    return true;
}

// Beyond the exact range no long double lies exactly halfway between two 18-digit decimals (a 19-digit
// decimal ending in 5 is a binary fraction of 64 bits only between about 1e-9 and 1e20), so printf's
// ties-to-even gives the same digits as ties away from zero.
[[nodiscard]] DecimalDigits PrintedDigits(long double magnitude) {
    DecimalDigits d;
    char text[PrintBufferSize];
    const int length = std::snprintf(text, sizeof text, "%.17Le", magnitude);
    // The radix character follows LC_NUMERIC, which Qt sets from the environment, so only digits, the
    // 'e' and the exponent are relied upon.
    int i = 0;
    while (i < length && text[i] != 'e') {
        const char c = text[i++];
        if (c >= '0' && c <= '9' && d.count < MaxSignificantDigits) {
            d.digits[d.count++] = c;
        }
    }
    int power = 0;
    bool negativePower = false;
    if (i < length) {
        ++i;
        if (i < length && (text[i] == '-' || text[i] == '+')) {
            negativePower = text[i++] == '-';
        }
        while (i < length && text[i] >= '0' && text[i] <= '9') {
            power = power * 10 + (text[i++] - '0');
        }
    }
    d.exponent = (negativePower ? -power : power) + 1;
    return d;
}

// A long double copied from raw bytes may be an x87 pseudo-denormal: exponent field 0 with the integer bit
// set. The FPU takes it for the normal number with exponent field 1 and the same significand, but printf
// reads it as a denormal, a smaller value. Gives that normal number; every other value as it is.
[[nodiscard]] long double WithoutPseudoDenormal(long double x) {
    if constexpr (std::numeric_limits<long double>::digits == MantissaBits) {
        constexpr std::size_t SignificandBytes = 8;
        constexpr std::uint16_t ExponentMask = 0x7FFF;
        constexpr int IntegerBit = 63;
        std::uint64_t significand = 0;
        std::uint16_t signAndExponent = 0;
        std::memcpy(&significand, &x, SignificandBytes);
        std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char*>(&x) + SignificandBytes,
                    sizeof signAndExponent);
        if ((signAndExponent & ExponentMask) == 0 && (significand >> IntegerBit) != 0) {
            signAndExponent |= 1;
            std::memcpy(reinterpret_cast<unsigned char*>(&x) + SignificandBytes, &signAndExponent,
                        sizeof signAndExponent);
        }
    }
    return x;
}

}  // namespace

DecimalDigits ToDecimalDigits(long double x) {
    DecimalDigits d;
    if (x != 0) {
        const long double magnitude = std::fabs(WithoutPseudoDenormal(x));
        if (!ExactDigits(magnitude, d)) {
            d = PrintedDigits(magnitude);
        }
    }
    d.negative = std::signbit(x);
    TrimTrailingZeros(d);
    return d;
}

void RoundToDigits(DecimalDigits& d, int n) {
    if (d.count <= n) {
        return;
    }
    if (n < 0) {
        d.count = 0;
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[n] >= '5';
    d.count = n;
    if (up) {
        int i = n - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i--] = '0';
        }
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits[0] = '1';
            d.count = 1;
            ++d.exponent;
        }
    }
    TrimTrailingZeros(d);
}

}  // namespace tz::numtext
