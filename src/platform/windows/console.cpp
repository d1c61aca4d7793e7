/*
 * Switches the console's output code page only; input keeps its own.
 */
#include "platform/console.h"

#include <windows.h>

namespace tz::platform {

void UseUtf8Console() {
    ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace tz::platform
