#include "app/session_end.h"

namespace tz::app {

// The end of the session is a signal here (see ShutdownSignals).
struct SessionEnd::Watch {};

SessionEnd::SessionEnd(std::function<void()>) {}

SessionEnd::~SessionEnd() = default;

}  // namespace tz::app
