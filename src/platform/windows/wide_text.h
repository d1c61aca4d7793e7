#pragma once

// Windows takes file names and texts as UTF-16; the program keeps them as UTF-8.

#include <string>
#include <string_view>

namespace tz::platform {

// UTF-8 to UTF-16; invalid bytes become U+FFFD, as the system would show them.
[[nodiscard]] std::wstring WideText(std::string_view utf8);

// UTF-16 to UTF-8.
[[nodiscard]] std::string Utf8Text(std::wstring_view wide);

// The system's own text for a Windows error code (GetLastError), in the user's language, without the
// line break Windows ends it with.
[[nodiscard]] std::string WindowsErrorText(unsigned long code);

}  // namespace tz::platform
