/*
 * Carries out the config commands: shows the meter's configuration, saves it to a file, compares
 * it with a file, or writes a file's values to the meter. RunConfig drives them: it reads and
 * checks an input file first, then connects, reads the meter and passes both on to Show, Save,
 * Diff or Load. Results go to the output stream and messages to the error stream, so the output
 * can be piped. ReadMeter and ReadFile return an empty optional on success and the exit code to
 * end with on failure. The functions at the end declare the commands' names, usage and options for
 * the argument parser.
 */
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/config_file.h"
#include "cli/publish_core.h"
#include "cli/window_files.h"

#include "config/config_message.h"
#include "config/save_commands.h"
#include "userfile/shown_text.h"
#include "userfile/user_file.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace tz::cli {

namespace {

// A file name as a message repeats it: its escape sequences shown, not obeyed by the terminal.
std::string Shown(const std::string& name) {
    return userfile::ShownText(name, std::string::npos);
}

using config::MeterConfig;
using config::Parameter;
using config::SaveGroup;

// The division is by a double, so fractions survive: 1500 ms reads "1.5 s" and 2000 ms reads "2
// s".
std::string Seconds(std::chrono::milliseconds ms) {
    std::ostringstream text;
    text << ms.count() / 1000.0 << " s";
    return text.str();
}

// One state of the meter as ReadMeter got it. Load holds two of them, one from before sending and
// one read back afterwards.
struct MeterReading {
    MeterConfig values;
    std::string firmware;  // "1.6"
};

std::optional<ExitCode> ReadMeter(MeterSession& session, Context& context, MeterReading& reading) {
    // A message that does not arrive and one that cannot be decoded end the same way, with the
    // same text. `reading` is untouched in both cases, so callers must not use it after a failure.
    const auto message = session.readConfiguration(context.answerTimeout);
    const auto decoded = message ? config::DecodeConfigMessage(*message) : std::nullopt;
    if (!decoded) {
        context.err << "tz480k: the meter did not send its configuration within " << Seconds(context.answerTimeout)
                    << '\n';
        return ExitCode::MeterFailed;
    }
    reading.values = *decoded;
    // The version is written with the file separators, not the regional ones, because the same
    // text goes into saved files and the JSON document.
    reading.firmware = config::VersionText(config::FirmwareVersionOf(decoded->firmware), FileSeparators());
    return std::nullopt;
}

std::optional<ExitCode> ReadFile(const std::string& path, Context& context, ConfigFile& file) {
    const userfile::ReadResult read = userfile::ReadUserFile(path, userfile::ConfigFileLimit);
    if (!read.ok()) {
        context.err << "tz480k: " << userfile::ShownText(read.message, std::string::npos) << '\n';
        return ExitCode::FileError;
    }
    auto parsed = ParseConfigFile(read.bytes);
    // Every problem is listed before the file is refused, so one run shows them all. The form is
    // "path:line: message"; a problem without a positive line number belongs to no single line and
    // leaves that part out.
    if (!parsed.problems.empty()) {
        for (const auto& problem : parsed.problems) {
            context.err << Shown(path) << ':';
            if (problem.line > 0) {
                context.err << problem.line << ':';
            }
            context.err << ' ' << problem.message << '\n';
        }
        context.err << "tz480k: " << Shown(path) << " is refused; nothing was sent to the meter\n";
        return ExitCode::FileError;
    }
    // The caller's file is set only once the whole file is accepted, so it never holds part of a
    // refused one.
    file = std::move(parsed.file);
    return std::nullopt;
}

// The value as the Settings page shows it: the number boxes in the regional notation, the lists as items.
std::string ShownValue(const MeterConfig& values, Parameter p, const numtext::Separators& separators) {
    return config::IsNumberBox(p) ? config::BoxTextFor(values, p, separators) : FileValueText(values, p);
}

// Counts bytes and never cuts: a text longer than the width is returned whole and pushes the rest
// of its line to the right.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

ExitCode Show(const Invocation& invocation, Context& context, MeterSession& session, const MeterReading& reading) {
    const MeterConfig& values = reading.values;
    // The JSON document is the whole output in this mode; the heading and the table below are left
    // out so that it stays parsable.
    if (invocation.json) {
        context.out << ConfigDocument(session.meter()->path, values, reading.firmware, context.separators);
        return ExitCode::Done;
    }
    context.out << "TZ480K at " << session.meter()->path << ", firmware " << reading.firmware << "\n"
                << "No.  Key   Value        Meaning\n";
    for (const auto& info : config::Parameters) {
        const std::string meaning = ValueMeaning(values, info.id);
        // Room for seven characters and the terminator; "%3d" pads to three, and snprintf would
        // cut a longer number instead of writing past the end.
        char number[8];
        std::snprintf(number, sizeof number, "%3d", info.number);
        context.out << number << "  " << Padded(std::string(info.mnemonic), 4) << "  "
                    << Padded(ShownValue(values, info.id, context.separators), 11) << "  " << info.meaning
                    << (meaning.empty() ? "" : ": " + meaning) << '\n';
    }
    return ExitCode::Done;
}

ExitCode Save(const Invocation& invocation, Context& context, MeterSession& session, const MeterReading& reading) {
    // An empty refusal means the file may be written. The test must come before the write, since
    // afterwards the file would already be replaced.
    if (const std::string refusal = WindowFileRefusal(invocation.file, context.windowSettings); !refusal.empty()) {
        context.err << "tz480k: " << userfile::ShownText(refusal, std::string::npos) << '\n';
        return ExitCode::FileError;
    }
    const userfile::FileResult written =
        userfile::WriteUserFile(invocation.file, WriteConfigFile(reading.values, reading.firmware));
    if (!written.ok()) {
        context.err << "tz480k: " << userfile::ShownText(written.message, std::string::npos) << '\n';
        return ExitCode::FileError;
    }
    // The confirmation goes to the error stream as well, so a save leaves the output stream empty.
    context.err << "tz480k: the configuration of the meter at " << session.meter()->path << " is saved in "
                << Shown(invocation.file) << '\n';
    return ExitCode::Done;
}

// Both values are printed in the notation of the file, whatever the regional settings, so the
// output can be compared with the file or copied into it. The labels name the side each value
// comes from: Diff puts the file first, Load the meter.
void PrintDifference(std::ostream& out, Parameter p, const std::string& left, const MeterConfig& a,
                     const std::string& right, const MeterConfig& b) {
    const auto& info = config::Info(p);
    out << info.mnemonic << ": " << left << ' ' << FileValueText(a, p) << ", " << right << ' ' << FileValueText(b, p)
        << "  (" << info.number << ", " << info.meaning << ")\n";
}

// As diff(1): 1 when they differ, so that a script needs no look at the output.
ExitCode Diff(const ConfigFile& file, Context& context, const MeterReading& reading) {
    // Merge fills the keys the file leaves out from the meter's values. The sets test below passes
    // over them, so a file with a few keys is compared in those alone.
    const MeterConfig inFile = Merge(reading.values, file);
    bool differ = false;
    for (const auto& info : config::Parameters) {
        if (file.sets(info.id) && !SameValue(inFile, reading.values, info.id)) {
            PrintDifference(context.out, info.id, "file", inFile, "meter", reading.values);
            differ = true;
        }
    }
    return differ ? ExitCode::Differ : ExitCode::Done;
}

std::string_view GroupName(SaveGroup group) {
    switch (group) {
        case SaveGroup::Relays:
            return "relay output settings";
        case SaveGroup::Measure:
            return "measurement settings";
        case SaveGroup::RS485:
            return "RS485 settings";
        case SaveGroup::Others:
            return "other settings";
    }
    // Reached only for a value outside the four groups, all of which have a name above.
    return "";
}

// Works in stages: checks the values the file leaves out, prints the differences, builds all the
// commands, sends them one by one, and reads the meter back to compare. A failure before the
// sending loop leaves the meter as it was, and a dry run ends before any command is built. Once
// sending has begun, a meter that stops answering leads to a report of each group's state.
ExitCode Load(const Invocation& invocation, const ConfigFile& file, Context& context, MeterSession& session,
              const MeterReading& reading) {
    const MeterConfig target = Merge(reading.values, file);
    // A parameter the file leaves out is sent back as the meter holds it, which the page must accept too.
    bool refused = false;
    for (const auto& info : config::Parameters) {
        if (!file.sets(info.id)) {
            if (const auto problem = CheckValue(target, info.id)) {
                context.err << "tz480k: the meter holds " << *problem << "; set " << info.mnemonic << " in "
                            << Shown(invocation.file) << '\n';
                // The loop goes on after a problem so that every such parameter is reported at
                // once. Setting the key in the file cures it, because the file's value then
                // replaces the meter's.
                refused = true;
            }
        }
    }
    if (refused) {
        context.err << "tz480k: nothing was sent to the meter\n";
        return ExitCode::FileError;
    }
    // Counted against the reading taken before anything is sent, and used both in the dry run's
    // message and in the final one. The differences are printed in a real load too, ahead of the
    // sending.
    int changes = 0;
    for (const auto& info : config::Parameters) {
        if (!SameValue(reading.values, target, info.id)) {
            PrintDifference(context.out, info.id, "meter", reading.values, "file", target);
            ++changes;
        }
    }
    if (invocation.dryRun) {
        context.err << "tz480k: every value of " << Shown(invocation.file) << " is accepted; " << changes
                    << (changes == 1 ? " parameter" : " parameters") << " would change (dry run: nothing sent)\n";
        return ExitCode::Done;
    }

    const config::PageValues page = PageFor(target);
    // This is also the order of sending. The other settings must stay last: their save is not
    // acknowledged, and the report after a failed read-back takes the last index for the only
    // group in doubt.
    constexpr std::array Groups = {SaveGroup::Relays, SaveGroup::Measure, SaveGroup::RS485, SaveGroup::Others};
    // Every command is built before the first is sent: a group refused on the way would leave the meter
    // half configured.
    std::array<std::vector<std::uint8_t>, Groups.size()> commands;
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        // Each group is built and sent even when none of its values change; the page holds the
        // full target, so unchanged values are written again as they were.
        const config::SaveOutcome outcome = config::BuildSaveCommand(Groups[g], page, 0, FileSeparators());
        if (outcome.refused) {
            context.err << "tz480k: " << config::Info(*outcome.refused).mnemonic
                        << " cannot be written; nothing was sent to the meter\n";
            return ExitCode::FileError;
        }
        commands[g] = outcome.command;
    }
    // When the meter stops answering partway, the user learns which groups it holds from the file, so that
    // a half-configured meter is never taken for a configured one.
    const auto reportPartial = [&](std::size_t acknowledged, std::string_view unsure) {
        context.err << "tz480k: the meter at " << session.meter()->path << " is only partly configured from "
                    << Shown(invocation.file) << ":\n";
        // Groups before the index `acknowledged` are done, the one at it gets the caller's
        // wording, and those behind it were never sent. With 1, the relay settings are "written",
        // the measurement settings get `unsure`, and the last two are "not written".
        for (std::size_t g = 0; g < Groups.size(); ++g) {
            context.err << "tz480k:   " << GroupName(Groups[g]) << ": "
                        << (g < acknowledged    ? "written"
                            : g == acknowledged ? unsure
                                                : "not written")
                        << '\n';
        }
        context.err << "tz480k: load the file again once the meter answers\n";
    };
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        const SaveGroup group = Groups[g];
        // Drops messages that came in earlier, so that an old one with the same code is not taken
        // for this group's acknowledgement. It has to happen before the send; afterwards it could
        // throw away the real answer.
        session.discardMessages();
        if (!session.send(commands[g])) {
            context.err << "tz480k: the " << GroupName(group) << " could not be written to the meter\n";
            reportPartial(g, "not written");
            return ExitCode::MeterFailed;
        }
        // A command starts with its code, and the acknowledgement is awaited under that same code.
        const std::uint8_t code = commands[g][0];
        // The meter acknowledges every save but that of the other settings; that one the read-back below
        // confirms.
        if (code != device::CmdSaveOthers && !session.awaitMessage(code, context.answerTimeout)) {
            context.err << "tz480k: the meter did not acknowledge the " << GroupName(group) << " within "
                        << Seconds(context.answerTimeout) << '\n';
            reportPartial(g, "sent, not acknowledged (the meter may or may not hold it)");
            return ExitCode::MeterFailed;
        }
    }

    MeterReading after;
    // At this point the first three groups are acknowledged. If the read-back fails, only the last
    // one, index 3, is unconfirmed.
    if (const auto failed = ReadMeter(session, context, after)) {
        reportPartial(Groups.size() - 1, "sent, not confirmed (the meter did not send its configuration back)");
        return *failed;
    }
    int notTaken = 0;
    // All parameters are compared with the target, not just the changed ones, because whole groups
    // were written. The loop reports every mismatch before the command fails.
    for (const auto& info : config::Parameters) {
        if (!SameValue(after.values, target, info.id)) {
            context.err << "tz480k: the meter did not take " << info.mnemonic << ": sent "
                        << FileValueText(target, info.id) << ", it holds " << FileValueText(after.values, info.id)
                        << '\n';
            ++notTaken;
        }
    }
    if (notTaken > 0) {
        return ExitCode::MeterFailed;
    }
    // Reached only when the read-back matches the target in every parameter. A file that agreed
    // with the meter from the start ends here too, with "0 parameters changed".
    context.err << "tz480k: the meter at " << session.meter()->path << " holds every value of "
                << Shown(invocation.file) << " (" << changes << (changes == 1 ? " parameter" : " parameters")
                << " changed)\n";
    return ExitCode::Done;
}

}  // namespace

std::string ConfigDocument(const std::string& devicePath, const config::MeterConfig& values,
                           const std::string& firmware, const numtext::Separators& separators) {
    std::ostringstream out;
    out << "{\n  \"device\": " << publish::JsonQuoted(devicePath)
        << ",\n  \"firmware\": " << publish::JsonQuoted(firmware) << ",\n  \"parameters\": [\n";
    bool first = true;
    for (const auto& info : config::Parameters) {
        // The value is taken in the file's notation because it stands unquoted as a JSON number;
        // the regional notation appears only in the quoted "text" member.
        const std::string number = FileValueText(values, info.id);
        // JSON has no infinity or NaN, so a number box holding one is written as null. List
        // parameters skip the test and keep their number.
        const bool finite = !config::IsNumberBox(info.id) || std::isfinite(std::strtod(number.c_str(), nullptr));
        // The comma is written ahead of each element but the first, which leaves none behind the
        // last, where JSON does not allow one.
        out << (first ? "" : ",\n") << "    {\"number\": " << info.number
            << ", \"mnemonic\": " << publish::JsonQuoted(info.mnemonic)
            << ", \"value\": " << (finite ? number : std::string("null"))
            << ", \"text\": " << publish::JsonQuoted(ShownValue(values, info.id, separators))
            << ", \"valueMeaning\": " << publish::JsonQuoted(ValueMeaning(values, info.id))
            << ", \"meaning\": " << publish::JsonQuoted(info.meaning) << '}';
        first = false;
    }
    out << "\n  ]\n}\n";
    return out.str();
}

// Gives the same text that ReadMeter stores in its reading, for callers that hold only the decoded
// values.
std::string FirmwareText(const config::MeterConfig& values) {
    return config::VersionText(config::FirmwareVersionOf(values.firmware), FileSeparators());
}

// The handler only sets a flag and returns no problem, so it cannot refuse. Show reads the flag to
// choose between the table and the JSON document.
CommandEntry ConfigShowCommand() {
    return {.command = Subcommand::ConfigShow,
            .name = "config show",
            .usage = {{"config show [--json]", "every parameter with its number, mnemonic, value, meaning"}},
            .options = {{.name = "--json", .take = [](const std::string&, Invocation& invocation) -> Problem {
                             invocation.json = true;
                             return std::nullopt;
                         }}}};
}

// takesFile makes ParseArguments demand exactly one word behind the name and put it into
// invocation.file, which Save then writes to.
CommandEntry ConfigSaveCommand() {
    return {.command = Subcommand::ConfigSave,
            .name = "config save",
            .takesFile = true,
            .usage = {{"config save FILE", "the meter's configuration into an INI file"}}};
}

// The dry-run flag is read in two places: Load stops before sending, and RunConfig adds a message
// when no meter can be reached.
CommandEntry ConfigLoadCommand() {
    return {.command = Subcommand::ConfigLoad,
            .name = "config load",
            .takesFile = true,
            .usage = {{"config load FILE [--dry-run]",
                       "checks every value of FILE, then writes the settings to the\n"
                       "meter and reads them back; keys left out keep the meter's\n"
                       "value; --dry-run shows what would change and sends nothing"}},
            .options = {{.name = "--dry-run", .take = [](const std::string&, Invocation& invocation) -> Problem {
                             invocation.dryRun = true;
                             return std::nullopt;
                         }}}};
}

// Here FILE is only read. The result is also in the exit code, which differs between equal and
// different values.
CommandEntry ConfigDiffCommand() {
    return {.command = Subcommand::ConfigDiff,
            .name = "config diff",
            .takesFile = true,
            .usage = {{"config diff FILE", "the parameters in which FILE and the meter differ"}}};
}

ExitCode RunConfig(const Invocation& invocation, Context& context) {
    // Stays at its defaults for show and save, which do not use it; only load and diff fill it.
    ConfigFile file;
    const bool readsFile = invocation.command == Subcommand::ConfigLoad || invocation.command == Subcommand::ConfigDiff;
    // A file is checked before the meter is even looked for: a refused file never reaches it.
    if (readsFile) {
        if (const auto failed = ReadFile(invocation.file, context, file)) {
            return *failed;
        }
    }
    MeterSession session(context.backend, invocation.devicePath);
    if (const auto failed = ConnectMeter(session, context)) {
        // The file has already passed its check, so a dry run can report that much without a
        // meter. The exit code is still that of the failed connection, as nothing was compared.
        if (invocation.dryRun) {
            context.err << "tz480k: every value of " << Shown(invocation.file)
                        << " is accepted; without a meter it cannot be compared\n";
        }
        return *failed;
    }
    MeterReading reading;
    // Every config command starts from the meter's present values, even load: they fill the keys
    // the file leaves out and are the base for counting changes.
    if (const auto failed = ReadMeter(session, context, reading)) {
        return *failed;
    }
    switch (invocation.command) {
        case Subcommand::ConfigShow:
            return Show(invocation, context, session, reading);
        case Subcommand::ConfigSave:
            return Save(invocation, context, session, reading);
        case Subcommand::ConfigDiff:
            return Diff(file, context, reading);
        case Subcommand::ConfigLoad:
            return Load(invocation, file, context, session, reading);
        // Reached only if the function is called for a subcommand that is not one of the four
        // config commands.
        default:
            return ExitCode::Usage;
    }
}

}  // namespace tz::cli
