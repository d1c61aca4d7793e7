#include "platform/error_text.h"

#include <cstring>

namespace tz::platform {

std::string ErrnoText(int error) {
    char text[256] = {};
    // GNU strerror_r returns the text, which need not be in `text`.
    return ::strerror_r(error, text, sizeof text);
}

}  // namespace tz::platform
