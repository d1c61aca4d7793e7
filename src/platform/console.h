#pragma once

namespace tz::platform {

// Makes the program's UTF-8 output (Polish texts, the degree sign) show as such in the console it runs
// in. Linux terminals take UTF-8 already; a Windows console is switched to the UTF-8 code page.
void UseUtf8Console();

}  // namespace tz::platform
