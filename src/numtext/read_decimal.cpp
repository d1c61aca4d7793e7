#include "numtext/number_text.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>

namespace tz::numtext {
namespace {

constexpr char Blank = ' ';

[[nodiscard]] bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

[[nodiscard]] std::string_view TakeDigits(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
    }
    return text.substr(start, pos - start);
}

// The text handed to strtold always has a point; Qt sets LC_NUMERIC from the environment, so the
// conversion runs under a "C" locale of its own.
[[nodiscard]] locale_t ClassicLocale() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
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
    if (pos != text.size()) {
        return std::nullopt;
    }

    const locale_t classic = ClassicLocale();
    if (classic == static_cast<locale_t>(nullptr)) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long double value = strtold_l(ascii.c_str(), &end, classic);
    // Underflow reads as the nearest tiny value or zero; only overflow is refused.
    if (end != ascii.c_str() + ascii.size() || std::isinf(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tz::numtext
