#pragma once

#include <ostream>
#include <string>

#include "numtext/number_text.h"

namespace tz::numtext {

// Names the separator set in failure messages instead of a byte dump.
inline void PrintTo(const Separators& s, std::ostream* os) {
    *os << "decimal '" << s.decimal << "', thousands '" << s.thousands << "'";
}

namespace test_support {

inline Separators PointAndComma() {
    return {".", ","};
}
inline Separators CommaAndNoBreakSpace() {
    return {",", "\u00A0"};
}

// Expected texts are written with a point and a comma; this gives the same text in other separators.
inline std::string WithSeparators(const std::string& pointComma, const Separators& s) {
    std::string out;
    for (const char c : pointComma) {
        if (c == '.') {
            out += s.decimal;
        } else if (c == ',') {
            out += s.thousands;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace test_support
}  // namespace tz::numtext
