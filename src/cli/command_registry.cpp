// The commands of tz480k, the options every one of them takes, and the whole help's fixed text.
#include "cli/command_table.h"

#include <array>

namespace tz::cli {

namespace {

// A flag without a value: the text parameter is there only because the take functions share one
// signature.
Problem TakeSimulate(const std::string&, Invocation& invocation) {
    invocation.simulate = true;
    return std::nullopt;
}

Problem TakeLocale(const std::string& value, Invocation& invocation) {
    if (value.empty()) {
        return "--locale needs a locale name, for example pl_PL or en_US";
    }
    invocation.locale = value;
    return std::nullopt;
}

Problem TakeProfile(const std::string& value, Invocation& invocation) {
    if (value != "pulls" && value != "cycle") {
        return "--profile '" + value + "' is not cycle or pulls";
    }
    // Written for both words, so a later "cycle" takes back an earlier "pulls".
    invocation.pulls = value == "pulls";
    return std::nullopt;
}

// Replaces whatever command the invocation held before, so "tz480k list --help" ends in the help
// and not in the list.
Problem TakeHelp(const std::string&, Invocation& invocation) {
    invocation.command = Subcommand::Help;
    return std::nullopt;
}

Problem TakeVersion(const std::string&, Invocation& invocation) {
    invocation.command = Subcommand::Version;
    return std::nullopt;
}

// -h has no help text and is shown through the shownAs of --help, so the pair takes one place in
// the help. Being constexpr at namespace scope, the table needs no initialisation at run time and
// lasts as long as the program, which the span from CommonOptions relies on.
constexpr std::array CommonOptionEntries = {
    OptionEntry{.name = "--simulate",
                .help = "use the built-in simulated meter instead of the USB meter",
                .take = TakeSimulate},
    OptionEntry{.name = "--device",
                .value = "PATH",
                .help = "the meter at PATH (for example /dev/hidraw3), when several\n"
                        "are plugged in; default: the first meter found",
                .take = TakeDevicePath},
    OptionEntry{.name = "--locale",
                .value = "NAME",
                .help = "decimal separator of the values shown and recorded, for\n"
                        "example pl_PL or en_US; default: the regional settings",
                .take = TakeLocale},
    OptionEntry{.name = "--profile",
                .value = "pulls",
                .help = "with --simulate: the simulated meter measures a pull every\n"
                        "3 s (peaks around 1000 N) instead of its slow cycle",
                .take = TakeProfile},
    OptionEntry{.name = "-h", .take = TakeHelp, .endsReading = true},
    OptionEntry{.name = "--help", .help = "this text", .take = TakeHelp, .shownAs = "-h, --help", .endsReading = true},
    OptionEntry{.name = "--version", .help = "the program's version", .take = TakeVersion, .endsReading = true},
};

}  // namespace

// Stands outside the unnamed namespace because PublishCommand lists it too. Any text but an empty
// one is stored, which is how the "all" of publish gets through; whether a meter is there is not
// looked at.
Problem TakeDevicePath(const std::string& value, Invocation& invocation) {
    if (value.empty()) {
        return "--device needs a path";
    }
    invocation.devicePath = value;
    return std::nullopt;
}

std::span<const OptionEntry> CommonOptions() {
    return CommonOptionEntries;
}

// TakeProfile cannot settle this, as --simulate may follow --profile on the line; the pair is
// judged from the values stored by both.
Problem CheckCommonOptions(const Invocation& invocation, const OptionsGiven&) {
    if (invocation.pulls && !invocation.simulate) {
        return "--profile is for the simulated meter: add --simulate";
    }
    return std::nullopt;
}

// Builds the list on the first call and hands out the same vector from then on, so references into
// it stay valid between calls. The language makes sure a local static is built once even if
// threads race for it. A new command has to be added to this list.
const std::vector<CommandEntry>& Commands() {
    // Made on first use, after every static of the commands' files.
    static const std::vector<CommandEntry> commands = {
        ListCommand(),        WatchCommand(),        LogCommand(),        ConfigShowCommand(),
        ConfigSaveCommand(),  ConfigLoadCommand(),   ConfigDiffCommand(), RunsCommand(),
        ResetMinMaxCommand(), FactoryResetCommand(), PublishCommand(),
    };
    return commands;
}

std::string_view HelpIntroduction() {
    // A raw string, so line breaks and indentation reach the help as typed here. The view stays
    // valid because a literal lasts for the whole run of the program.
    return R"(Usage: tz480k [OPTIONS] COMMAND [ARGUMENTS]

The TZ480K force meter from the command line: the same meter search, commands and
CSV records as the TZ480K-PC window, for scripts, test rigs and machines without a
display.
)";
}

std::string_view HelpClosing() {
    // The raw text ends at the first closing parenthesis directly followed by a double quote, so
    // that pair must not appear within it. The exit codes have to be kept in step with what the
    // commands return: for runs, RunsReport::conclude puts a failed run (5) ahead of a file error
    // (4), as told here.
    return R"(Times T: 30s, 500ms, 10min, 2h (a number alone is seconds).

Exit codes:
  0  done
  1  usage: the command line is wrong
  1  config diff: FILE and the meter differ (0 when they agree), as with diff(1)
  2  no meter found, or no read and write access to it (see 'tz480k list')
  3  the meter refused a command, did not answer in time, or went away
  4  file error: a file could not be read or written, or holds a value or a key
     that is not accepted (for runs --from-csv: a log without a single record,
     or with --strict a line that is not one); a CA file without a certificate
     (publish --cafile)
  5  runs: at least one run failed its limits (0 when every run passed); wins over
     4 when runs were judged, since a failed part matters more than a damaged line
  7  publish --duration: measurements or runs were taken but not every one could
     be delivered to the broker (the count, and each run, is said on standard
     error)
  6  the MQTT broker refused the user name, the password or the certificate, or
     its certificate did not pass the check (publish)

Messages go to standard error, data to standard output.

Examples:
  tz480k list
  tz480k config save rig.ini && tz480k --device /dev/hidraw5 config load rig.ini
  tz480k log run.csv --rate 10/s --duration 1h
  tz480k runs --count 20 --low 900 --high 1100 --out runs.csv
  tz480k runs --from-csv data.csv --start 100 --low 900 --high 1100 --json
  nohup tz480k log /var/log/force.csv --rate 1/s >/dev/null 2>tz480k.err &
  tz480k publish --broker mqtt://broker.lan --every 1s
)";
}

}  // namespace tz::cli
