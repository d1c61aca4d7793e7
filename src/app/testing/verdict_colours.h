#pragma once

// The colours of a verdict on the Tests page: its panel and the table's failed runs.

namespace tz::app {

inline constexpr unsigned PassColour = 0x9ACD32;
inline constexpr unsigned FailColour = 0xFD7C66;
inline constexpr unsigned RunningColour = 0xC8C8C8;

}  // namespace tz::app
