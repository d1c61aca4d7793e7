#pragma once

// The decimal and thousands separators of the user's regional settings: what numbers are shown and
// typed with, in both programs.

#include "platform/separators.h"

namespace tz::platform {

// Linux: the system locale of the environment (LC_ALL, LC_NUMERIC, LANG). Windows: the regional settings
// of the user (Control Panel, "Region"), which may differ from those of the language chosen.
[[nodiscard]] Separators UserSeparators();

}  // namespace tz::platform
