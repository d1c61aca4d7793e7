#pragma once

#include <string_view>

namespace tz::platform {

// Whether a path names a device rather than a file: the device namespace ("\\.\COM3", "\\?\GLOBALROOT\..."),
// or a last component that Windows reserves for a device in every folder: CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, CONIN$, CONOUT$, in any case, with or without an extension ("nul.csv") or trailing dots and
// blanks. Opening such a name reaches the device whatever folder is in front of it.
[[nodiscard]] bool IsDeviceName(std::wstring_view path);

}  // namespace tz::platform
