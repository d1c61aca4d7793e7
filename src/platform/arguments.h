#pragma once

#include <string>
#include <vector>

namespace tz::platform {

// The program's arguments after its name, in UTF-8. Linux: argv as the shell passed it. Windows: read from
// the wide command line, because main's argv holds them in the ANSI code page, where a file named
// "Łódź pomiary.csv" loses its letters.
[[nodiscard]] std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace tz::platform
