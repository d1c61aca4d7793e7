#include "app/single_instance.h"

#include <windows.h>

namespace tz::app {

// The user by domain and name, the desktop by the session it runs in (each logged-on user, a remote
// desktop, has one).
QString DesktopIdentity() {
    DWORD session = 0;
    (void)::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    return qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME") +
           QLatin1Char('|') + QString::number(session);
}

}  // namespace tz::app
