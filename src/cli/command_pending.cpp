/*
 * Answers the watch, log and config commands with the usage exit code, doing nothing else.
 */
#include "cli/commands.h"

namespace tz::cli {

ExitCode RunWatch(const Invocation&, Context&) {
    return ExitCode::Usage;
}
ExitCode RunLog(const Invocation&, Context&) {
    return ExitCode::Usage;
}
ExitCode RunConfig(const Invocation&, Context&) {
    return ExitCode::Usage;
}

}  // namespace tz::cli
