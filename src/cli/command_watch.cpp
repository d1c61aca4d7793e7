/*
 * Connects to the meter, reads its configuration, then lets RunLoop call a tick that turns the
 * session's live data into one line of text. A terminal gets that line redrawn in place, other
 * output gets a new line per tick. Whether a measurement was ever shown is shared between the tick
 * and the exit code.
 */
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/run_loop.h"

#include "measure/live_display.h"

#include <iomanip>
#include <sstream>

namespace tz::cli {

namespace {

constexpr std::chrono::milliseconds TerminalRefresh{100};
constexpr std::chrono::milliseconds PlainLineInterval{1000};

// Pads but never cuts: "12.5" at width 10 gets six spaces, while a text over the width keeps its
// length and shifts what follows.
std::string Column(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

}  // namespace

std::string WatchLine(const measure::DisplayFrame& frame) {
    std::ostringstream line;
    line << "value " << Column(frame.value, 10) << "  min " << Column(frame.minimum, 10) << "  max "
         << Column(frame.maximum, 10) << "  PK1 " << Column(frame.pk1On ? "ON" : "OFF", 3) << "  PK2 "
         << Column(frame.pk2On ? "ON" : "OFF", 3) << "  DIN1 " << Column(frame.din1Lit ? "on" : "off", 3) << "  Vout "
         << frame.outputVoltage << " V";
    return line.str();
}

CommandEntry WatchCommand() {
    return {.command = Subcommand::Watch,
            .name = "watch",
            .usage = {{"watch [--duration T]",
                       "live value, min, max, PK1/PK2, DIN1 and output voltage on\n"
                       "one refreshed line (one plain line a second when the output\n"
                       "is not a terminal) until Ctrl+C or the end of T"}},
            .options = {{.name = "--duration", .value = "T", .take = TakeDuration}}};
}

ExitCode RunWatch(const Invocation& invocation, Context& context) {
    MeterSession session(context.backend, invocation.devicePath);
    if (const auto failed = ConnectMeter(session, context)) {
        return *failed;
    }
    RunLoop loop(session, context);
    if (!loop.readConfiguration()) {
        return ExitCode::MeterFailed;
    }
    bool anyMeasurement = false;
    const auto tick = [&] {
        const auto& live = session.live();
        // A tick without live data prints nothing and leaves anyMeasurement as it was.
        if (live.DataLive == 0) {
            return;
        }
        anyMeasurement = true;
        const std::string line =
            WatchLine(measure::ComputeDisplayFrame(live, loop.decimalPlaces(), context.separators));
        if (context.outIsTerminal) {
            // The carriage return goes back to the line's start, and the escape sequence erases
            // what a longer previous line left behind.
            context.out << '\r' << line << "\x1b[K" << std::flush;
        } else {
            context.out << line << '\n' << std::flush;
        }
    };
    loop.run(invocation.duration, context.outIsTerminal ? TerminalRefresh : PlainLineInterval, tick);
    // The redrawn line has no newline yet, so one is added before anything else is written.
    if (context.outIsTerminal && anyMeasurement) {
        context.out << '\n';
    }
    if (!anyMeasurement) {
        context.err << "tz480k: the meter sent no measurement\n";
        return ExitCode::MeterFailed;
    }
    return loop.meterWentAway() ? ExitCode::MeterFailed : ExitCode::Done;
}

}  // namespace tz::cli
