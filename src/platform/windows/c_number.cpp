#include "platform/c_number.h"

#include <clocale>
#include <cstdlib>

namespace tz::platform {

// MinGW's strtold reads the full long double but knows no locale argument: the point becomes the decimal
// point of the C runtime's current locale, should anything have changed it from "C".
bool ReadCNumber(const std::string& ascii, long double& value) {
    std::string text = ascii;
    const char point = *std::localeconv()->decimal_point;
    if (point != '.' && point != '\0') {
        for (char& c : text) {
            if (c == '.') {
                c = point;
            }
        }
    }
    char* end = nullptr;
    value = std::strtold(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

}  // namespace tz::platform
