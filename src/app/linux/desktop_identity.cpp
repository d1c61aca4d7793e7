#include "app/single_instance.h"

#include <unistd.h>

namespace tz::app {

// The user by number (a name may be shared by two accounts in the environment); the desktop by its X or
// Wayland display, so that a user's second desktop has its own program.
QString DesktopIdentity() {
    return QString::number(::getuid()) + QLatin1Char('|') + qEnvironmentVariable("DISPLAY") + QLatin1Char('|') +
           qEnvironmentVariable("WAYLAND_DISPLAY");
}

}  // namespace tz::app
