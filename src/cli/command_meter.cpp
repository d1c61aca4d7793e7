/*
 * Carries out the two commands that change the meter with one byte each: resetting its minimum and
 * maximum, and restoring its factory settings. Both go through SendAcknowledged, which connects,
 * sends the byte and succeeds only if the acknowledgement arrives in time. The factory reset needs
 * an explicit confirmation first.
 */
#include "cli/command_table.h"
#include "cli/commands.h"

#include "device/protocol.h"

namespace tz::cli {

namespace {

// Sends a one-byte command and waits for its acknowledgement; says what came of it.
ExitCode SendAcknowledged(std::uint8_t code, const Invocation& invocation, Context& context) {
    MeterSession session(context.backend, invocation.devicePath);
    if (const auto failed = ConnectMeter(session, context)) {
        return *failed;
    }
    // Must come before the send: a message with the same code that was already waiting could
    // otherwise pass for this command's acknowledgement.
    session.discardMessages();
    const std::uint8_t command[] = {code};
    if (!session.send(command)) {
        context.err << "tz480k: the command could not be written to the meter\n";
        return ExitCode::MeterFailed;
    }
    // The acknowledgement is recognised by carrying the command's own code. A timeout shows only
    // that no answer came, not that the meter ignored the command.
    if (!session.awaitMessage(code, context.answerTimeout)) {
        context.err << "tz480k: the meter did not acknowledge the command within "
                    << context.answerTimeout.count() / 1000.0 << " s\n";
        return ExitCode::MeterFailed;
    }
    const auto ack = device::AcknowledgementFor(code);
    context.err << "tz480k: " << (ack ? EnglishText(ack->textKey) : std::string("done")) << '\n';
    return ExitCode::Done;
}

}  // namespace

CommandEntry ResetMinMaxCommand() {
    return {.command = Subcommand::ResetMinMax,
            .name = "reset-minmax",
            .usage = {{"reset-minmax", "resets the minimum and maximum held by the meter"}}};
}

CommandEntry FactoryResetCommand() {
    return {.command = Subcommand::FactoryReset,
            .name = "factory-reset",
            .usage = {{"factory-reset --yes", "restores the meter's factory settings"}},
            .options = {{.name = "--yes",
                         .take = [](const std::string&, Invocation& invocation) -> Problem {
                             invocation.yes = true;
                             return std::nullopt;
                         }}},
            .check = [](const Invocation& invocation, const OptionsGiven&) -> Problem {
                if (!invocation.yes) {
                    return "factory-reset overwrites every setting of the meter; confirm with --yes";
                }
                return std::nullopt;
            }};
}

ExitCode RunResetMinMax(const Invocation& invocation, Context& context) {
    return SendAcknowledged(device::CmdResetMinMax, invocation, context);
}

ExitCode RunFactoryReset(const Invocation& invocation, Context& context) {
    // Asked again here although the option check does the same, so that a caller with an
    // invocation built another way sends nothing without confirmation.
    if (!invocation.yes) {
        context.err << "tz480k: factory-reset overwrites every setting of the meter; confirm with --yes\n";
        return ExitCode::Usage;
    }
    return SendAcknowledged(device::CmdFactoryReset, invocation, context);
}

}  // namespace tz::cli
