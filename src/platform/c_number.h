#pragma once

#include <string>

namespace tz::platform {

// Reads a number written with a point ("-12.5e3") whatever the process's C locale says; true when the
// whole text was the number. The program's own decimal texts are turned into this form first.
[[nodiscard]] bool ReadCNumber(const std::string& ascii, long double& value);

}  // namespace tz::platform
