/*
 * Holds what the commands share: the dispatch from a parsed invocation to its runner, the
 * connection to the meter with its error messages, and the lookup of English texts. A command
 * calls ConnectMeter before working with the meter and stops with the exit code it returns, if
 * there is one. AccessHelp supplies the longer advice for a meter that cannot be opened.
 */
#include "cli/commands.h"

#include "cli/udev_rule.h"
#include "lang/message_texts.h"

#include <sstream>

namespace tz::cli {

ExitCode RunCommand(const Invocation& invocation, Context& context) {
    switch (invocation.command) {
        case Subcommand::List:
            return RunList(invocation, context);
        case Subcommand::Watch:
            return RunWatch(invocation, context);
        case Subcommand::Log:
            return RunLog(invocation, context);
        case Subcommand::ConfigShow:
        case Subcommand::ConfigSave:
        case Subcommand::ConfigLoad:
        case Subcommand::ConfigDiff:
            return RunConfig(invocation, context);
        case Subcommand::ResetMinMax:
            return RunResetMinMax(invocation, context);
        case Subcommand::FactoryReset:
            return RunFactoryReset(invocation, context);
        case Subcommand::Runs:
            return RunRuns(invocation, context);
        case Subcommand::Publish:
            return RunPublish(invocation, context);
        // These have no runner here; leaving the switch gives the usage exit code.
        case Subcommand::Help:
        case Subcommand::Version:
            break;
    }
    return ExitCode::Usage;
}

// The rule stands between single quotes in the echo command, so MeterUdevRule must not contain a
// single quote itself, or the shell command shown to the user would break.
std::string AccessHelp() {
    std::ostringstream text;
    text << "  Linux lets only root open HID devices for reading and writing. The udev rule below gives the\n"
            "  user logged in at the seat access while the meter is plugged in. Install it once (as root),\n"
            "  then plug the meter in again:\n\n"
            "    echo '"
         << MeterUdevRule
         << "' |\n"
            "      sudo tee /etc/udev/rules.d/70-tz480k-meter.rules\n"
            "    sudo udevadm control --reload\n"
            "    sudo udevadm trigger --subsystem-match=hidraw --action=change\n\n"
            "  The installed package brings this rule already. A user who is not at the seat (over ssh,\n"
            "  a service) needs a group instead: MODE=\"0660\", GROUP=\"plugdev\" in place of\n"
            "  TAG+=\"uaccess\", and the user in the group plugdev.\n";
    return text.str();
}

// Waits for the session's first pass before reading its state, then turns each state into a
// message and an exit code. Only Connected returns nothing, which callers take as leave to go on.
std::optional<ExitCode> ConnectMeter(MeterSession& session, Context& context) {
    session.waitForFirstPass();
    switch (session.state()) {
        case LinkState::Connected:
            // Several meters are no error: the note appears only when the user named no path, and
            // the session's own choice is kept.
            if (!session.devicePath() && session.meterCount() > 1) {
                context.err << "tz480k: " << session.meterCount() << " meters are plugged in; using "
                            << session.meter()->path << " (choose another with --device)\n";
            }
            return std::nullopt;
        case LinkState::NoAccess:
            context.err << "tz480k: the meter at " << session.meter()->path
                        << " cannot be opened for reading and writing.\n"
                        << AccessHelp();
            return ExitCode::NoMeter;
        case LinkState::NotAMeter:
            // The path is dereferenced without a test, so this state relies on a device path
            // having been given. MeterAbsent below can arise with or without one and therefore
            // tests it.
            context.err << "tz480k: the HID device at " << *session.devicePath()
                        << " is not a TZ480-K meter (see 'tz480k list')\n";
            return ExitCode::NoMeter;
        case LinkState::MeterAbsent:
            if (session.devicePath()) {
                context.err << "tz480k: no HID device at " << *session.devicePath() << " (see 'tz480k list')\n";
            } else {
                context.err << "tz480k: no TZ480-K meter among the HID devices (see 'tz480k list')\n";
            }
            return ExitCode::NoMeter;
        case LinkState::NoHidDevice:
        // Still searching after the first pass is answered like finding no HID device at all.
        case LinkState::Searching:
            if (session.devicePath()) {
                context.err << "tz480k: no HID device found, so none at " << *session.devicePath()
                            << "; is the meter plugged in?\n";
                return ExitCode::NoMeter;
            }
            context.err << "tz480k: no HID device found; is the meter plugged in?\n";
            return ExitCode::NoMeter;
    }
    return ExitCode::NoMeter;
}

// Searches the table from the start and returns the first match. An unknown key comes back
// unchanged, so the caller still has something to show.
std::string EnglishText(std::string_view key) {
    for (const auto& text : lang::MessageTexts()) {
        if (text.key == key) {
            return std::string(text.english);
        }
    }
    return std::string(key);
}

}  // namespace tz::cli
