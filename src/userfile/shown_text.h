#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tz::userfile {

// How much of a line from a file a message repeats.
inline constexpr std::size_t EchoLimit = 80;

// Text from a file or the command line as a message may repeat it on a terminal: control characters
// (ESC, CR, BEL, DEL, ...) and bytes that are not UTF-8 are written as escapes (\e, \r, \x07), so that an
// escape sequence in a file neither moves the cursor nor changes the window title; text longer than
// `limit` characters is cut after `limit` and "..." shows the cut. Pass std::string::npos to escape only.
[[nodiscard]] std::string ShownText(std::string_view text, std::size_t limit = EchoLimit);

}  // namespace tz::userfile
