/*
 * Turns typed text into a long double by checking it part by part and copying the accepted parts
 * into an ASCII text with a point, which ReadCNumber then converts. A single position moves
 * through the trimmed text from sign to digits, separator, fraction and exponent; whatever is left
 * over at the end refuses the whole text.
 */
#include "numtext/number_text.h"

#include "platform/c_number.h"

#include <cmath>

namespace tz::numtext {
namespace {

constexpr char Blank = ' ';

[[nodiscard]] bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves `pos` past the digits it returns. Without a digit there the result is empty and `pos`
// stays put, which is how the caller notices a missing part.
[[nodiscard]] std::string_view TakeDigits(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
    }
    return text.substr(start, pos - start);
}

}  // namespace

std::optional<long double> ReadDecimal(std::string_view text, const Separators& s) {
    const std::size_t first = text.find_first_not_of(Blank);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(Blank) - first + 1);

    std::string ascii;
    std::size_t pos = 0;
    if (text[pos] == '+' || text[pos] == '-') {
        ascii += text[pos++];
    }
    const std::string_view integerDigits = TakeDigits(text, pos);
    bool hasSeparator = false;
    std::string_view fractionDigits;
    // An empty separator would match at every position, so it is ruled out first.
    if (!s.decimal.empty() && text.substr(pos).starts_with(s.decimal)) {
        hasSeparator = true;
        pos += s.decimal.size();
        fractionDigits = TakeDigits(text, pos);
    }
    if (integerDigits.empty() && fractionDigits.empty()) {
        // A lone separator is what a user leaves after clearing the digits of a number box.
        if (hasSeparator && pos == text.size()) {
            return 0.0L;
        }
        return std::nullopt;
    }
    // With a decimal comma, ",5" becomes "0.5" and "5," becomes "5".
    ascii += integerDigits.empty() ? std::string_view("0") : integerDigits;
    if (!fractionDigits.empty()) {
        ascii += '.';
        ascii += fractionDigits;
    }
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ascii += 'e';
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ascii += text[pos++];
        }
        const std::string_view exponentDigits = TakeDigits(text, pos);
        if (exponentDigits.empty()) {
            return std::nullopt;
        }
        ascii += exponentDigits;
    }
    // With a decimal point, "1,234" stops at the comma and is refused here instead of being read
    // as 1.
    if (pos != text.size()) {
        return std::nullopt;
    }

    // The text handed over always has a point.
    long double value = 0;
    // Underflow reads as the nearest tiny value or zero; only overflow is refused.
    if (!platform::ReadCNumber(ascii, value) || std::isinf(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tz::numtext
