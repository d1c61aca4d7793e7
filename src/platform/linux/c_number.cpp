#include "platform/c_number.h"

#include <clocale>
#include <cstdlib>

namespace tz::platform {

namespace {

// Qt sets LC_NUMERIC from the environment, so the conversion runs under a "C" locale of its own.
[[nodiscard]] locale_t ClassicLocale() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

}  // namespace

bool ReadCNumber(const std::string& ascii, long double& value) {
    const locale_t classic = ClassicLocale();
    if (classic == static_cast<locale_t>(nullptr)) {
        return false;
    }
    char* end = nullptr;
    value = strtold_l(ascii.c_str(), &end, classic);
    return end == ascii.c_str() + ascii.size();
}

}  // namespace tz::platform
