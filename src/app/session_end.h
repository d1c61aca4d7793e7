#pragma once

// The user logs off or the system shuts down while the window is open.
//
// Linux: the session's end comes as SIGTERM or SIGHUP, which ShutdownSignals takes; nothing more is needed.
// Windows: WM_QUERYENDSESSION and WM_ENDSESSION reach the program's windows, and the process is ended as
// soon as WM_ENDSESSION has been handled: `onEnd` runs inside that message, so the window is closed (its
// settings written, the log closed) before Windows goes on.

#include <functional>
#include <memory>

namespace tz::app {

class SessionEnd {
public:
    explicit SessionEnd(std::function<void()> onEnd);
    ~SessionEnd();
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    struct Watch;

private:
    std::unique_ptr<Watch> watch_;
};

}  // namespace tz::app
