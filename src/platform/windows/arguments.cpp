/*
 * Splits the wide command line and converts the arguments to UTF-8, with main's argv as the
 * fallback when the split fails.
 */
#include "platform/arguments.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <shellapi.h>

namespace tz::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    }
    std::vector<std::string> arguments;
    // Index 0 is the program's name, which the fallback skips too.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf8Text(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

}  // namespace tz::platform
