/*
 * Prints the HID devices found by one session's first pass as a table and judges from the same
 * session whether a meter can be used. The wait for that pass comes first, because the devices,
 * the meter count and the link state are all read after it. Done needs a connected session, so a
 * table that shows a meter without access still ends in NoMeter.
 */
#include "cli/command_table.h"
#include "cli/commands.h"

#include <cstdio>
#include <string>

namespace tz::cli {

namespace {

// Leading zeros are kept: 0xA5 gives 00A5, so the column stays four characters wide.
std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

}  // namespace

CommandEntry ListCommand() {
    return {.command = Subcommand::List,
            .name = "list",
            .usage = {{"list",
                       "the HID devices found, the meter marked, with its access\n"
                       "state; for a meter without access, how to grant it"}}};
}

ExitCode RunList(const Invocation& invocation, Context& context) {
    // No path is handed over, even when the invocation names one; here that path only completes
    // the message for an empty list.
    MeterSession session(context.backend, std::nullopt);
    session.waitForFirstPass();
    const auto& devices = session.devices();
    if (devices.empty()) {
        context.err << "tz480k: no HID device found"
                    << (invocation.devicePath ? ", so none at " + *invocation.devicePath : std::string())
                    << "; is the meter plugged in?\n";
        return ExitCode::NoMeter;
    }

    // 4 is the width of the heading PATH, which the column must hold even when the paths are
    // shorter.
    std::size_t pathWidth = 4;
    for (const auto& d : devices) {
        pathWidth = std::max(pathWidth, d.path.size());
    }
    context.out << "  " << Padded("PATH", pathWidth) << "  VID:PID    ACCESS      NAME\n";
    for (const auto& d : devices) {
        context.out << (d.isMeter ? "* " : "  ") << Padded(d.path, pathWidth) << "  " << Hex4(d.vendorId) << ':'
                    << Hex4(d.productId) << "  " << Padded(d.readWriteAccess ? "read-write" : "none", 10) << "  "
                    << d.name << (d.isMeter ? "  (meter)" : "") << '\n';
    }

    const int meters = session.meterCount();
    if (meters == 0) {
        context.err << "tz480k: no TZ480-K meter among the HID devices\n";
        return ExitCode::NoMeter;
    }
    bool anyWithoutAccess = false;
    for (const auto& d : devices) {
        anyWithoutAccess = anyWithoutAccess || (d.isMeter && !d.readWriteAccess);
    }
    if (anyWithoutAccess) {
        context.err << "tz480k: a meter cannot be opened for reading and writing.\n" << AccessHelp();
    }
    if (session.state() != LinkState::Connected) {
        return ExitCode::NoMeter;
    }
    if (meters > 1) {
        context.err << "tz480k: commands use the first meter, " << session.meter()->path
                    << ", unless --device names another\n";
    }
    return ExitCode::Done;
}

}  // namespace tz::cli
