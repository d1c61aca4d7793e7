#pragma once

// The separators that numbers are shown and typed with: the user's regional settings give them, the number
// texts take them as a parameter.

#include <string>

namespace tz::platform {

// UTF-8 strings rather than chars: the Polish thousands separator is U+00A0.
struct Separators {
    std::string decimal = ".";
    std::string thousands = ",";
};

}  // namespace tz::platform
