/*
 * Fetches the message with strerror_s, or gives "error" and the number when that fails.
 */
#include "platform/error_text.h"

#include <cstring>

namespace tz::platform {

std::string ErrnoText(int error) {
    char text[256] = {};
    if (strerror_s(text, sizeof text, error) != 0) {
        return "error " + std::to_string(error);
    }
    return text;
}

}  // namespace tz::platform
