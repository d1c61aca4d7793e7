#pragma once

#include <string>

namespace tz::platform {

// The C library's text for an errno value ("No space left on device"), safe to call from any thread.
[[nodiscard]] std::string ErrnoText(int error);

}  // namespace tz::platform
