/*
 * Turns command lines written as one string into words, parses them and checks the Invocation or
 * the UsageError that comes back. Accepted is the way in for lines that must parse, while the
 * error tests call Parse and look into the variant themselves. Rates, durations and the help text
 * are checked through their own functions, without a whole line. The option test walks the table
 * from Commands(), so an option added there is covered without an edit here.
 */
#include "cli/arguments.h"
#include "cli/command_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace tz::cli {
namespace {

using namespace std::chrono_literals;

// Splits at runs of white space and knows no quoting, so no argument in these tests can hold a
// space. An empty line gives no words, which is the "no command" case.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

std::variant<Invocation, UsageError> Parse(const std::string& line) {
    const auto words = Words(line);
    return ParseArguments(words);
}

// A usage error marks the test as failed but does not end it: the caller goes on with a default
// Invocation, so its later expectations may fail too.
Invocation Accepted(const std::string& line) {
    auto parsed = Parse(line);
    if (auto* error = std::get_if<UsageError>(&parsed)) {
        ADD_FAILURE() << line << ": " << error->message;
        return {};
    }
    return std::get<Invocation>(parsed);
}

TEST(Arguments, SubcommandsWithTheirFilesAndOptions) {
    // Shows three places at once: an option ahead of the command, a value in the next word and a
    // value after an equals sign.
    const Invocation log = Accepted("--simulate log out.csv --rate 10/min --duration=90s --fields date,count");
    EXPECT_EQ(log.command, Subcommand::Log);
    EXPECT_TRUE(log.simulate);
    EXPECT_EQ(log.file, "out.csv");
    EXPECT_EQ(log.speedIndex, 5);
    EXPECT_EQ(log.duration, 90s);
    // date and count set the first and third flags; a field that is not listed is off, unlike a
    // line without --fields, which keeps the defaults.
    EXPECT_EQ(log.fields, (RecordFields{true, false, true, false}));

    const Invocation defaults = Accepted("log out.csv");
    EXPECT_EQ(defaults.speedIndex, 0);
    EXPECT_FALSE(defaults.trigger);
    EXPECT_FALSE(defaults.duration);
    EXPECT_EQ(defaults.fields, RecordFields{});

    const Invocation load = Accepted("config load rig.ini --dry-run --device /dev/hidraw3 --locale pl_PL");
    EXPECT_EQ(load.command, Subcommand::ConfigLoad);
    EXPECT_TRUE(load.dryRun);
    EXPECT_EQ(load.devicePath, "/dev/hidraw3");
    EXPECT_EQ(load.locale, "pl_PL");

    EXPECT_EQ(Accepted("config show --json").json, true);
    EXPECT_EQ(Accepted("config diff a.ini").command, Subcommand::ConfigDiff);
    EXPECT_EQ(Accepted("config save a.ini").command, Subcommand::ConfigSave);
    EXPECT_EQ(Accepted("factory-reset --yes").command, Subcommand::FactoryReset);
    EXPECT_EQ(Accepted("list --help").command, Subcommand::Help);
    EXPECT_EQ(Accepted("--version").command, Subcommand::Version);
    EXPECT_TRUE(Accepted("log t.csv --trigger").trigger);
}

TEST(Arguments, UsageErrorsNameWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "no command"},
        {"lsit", "unknown command 'lsit'"},
        {"config", "needs one of"},
        {"config show extra", "does not take 'extra'"},
        {"config load", "needs a FILE"},
        {"log", "needs a FILE"},
        {"list --json", "does not take the option '--json'"},
        {"log a.csv --rate 7/s", "--rate '7/s' is not one of 100/s, 50/s, 20/s, 10/s, 1/s, 10/min, 1/min, 10/h, 1/h"},
        {"log a.csv --duration soon", "--duration 'soon'"},
        {"log a.csv --duration 0s", "--duration '0s'"},
        {"log a.csv --fields date,hour", "--fields 'date,hour'"},
        {"log a.csv --trigger --rate 1/s", "exclude each other"},
        {"factory-reset", "confirm with --yes"},
        {"runs --out=", "--out needs a file name"},
        {"runs --from-csv=", "--from-csv needs a file name"},
        {"list --device", "needs a value"},
        {"list --frobnicate", "unknown option '--frobnicate'"},
        {"list --simulate=yes", "takes no value"},
    };
    for (const auto& [line, expected] : cases) {
        const auto parsed = Parse(line);
        // Must be an ASSERT: std::get below throws if the line was accepted.
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << line;
        EXPECT_NE(std::get<UsageError>(parsed).message.find(expected), std::string::npos)
            << line << " gave: " << std::get<UsageError>(parsed).message;
    }
}

// The command line is read before its command is known, so an option's name must take a value in every
// command that has it or in none; each command's options are then read as that command declares them.
TEST(Arguments, EveryOptionTakesAValueAsItsCommandSays) {
    for (const auto& command : Commands()) {
        for (const auto& option : command.options) {
            std::string line = std::string(command.name) + " " + std::string(option.name);
            const std::string name(option.name);
            // The whole message is compared. A flag is given a value it does not take, so --json
            // becomes --json=x and "takes no value" is expected; an option with a value is left as
            // the last word, so --rate ends the line and "needs a value" is expected.
            const std::string expected =
                "option '" + name + (option.value.empty() ? "' takes no value" : "' needs a value");
            if (option.value.empty()) {
                line += "=x";
            }
            const auto parsed = Parse(line);
            ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << line;
            EXPECT_EQ(std::get<UsageError>(parsed).message, expected) << line;
        }
    }
}

TEST(Arguments, RatesAreTheWindowsNineSpeeds) {
    const std::pair<const char*, int> rates[] = {{"100/s", 0},  {"50/s", 1},  {"20/s", 2}, {"10/s", 3}, {"1/s", 4},
                                                 {"10/min", 5}, {"1/min", 6}, {"10/h", 7}, {"1/h", 8}};
    // Checked in both directions, so that text and index stay inverses: 10/min gives 5, and 5
    // gives 10/min.
    for (const auto& [text, index] : rates) {
        EXPECT_EQ(ParseRate(text), index) << text;
        EXPECT_EQ(RateText(index), text);
    }
    EXPECT_FALSE(ParseRate("100"));
    EXPECT_FALSE(ParseRate("2/s"));
}

TEST(Arguments, Durations) {
    // A bare number counts as seconds and m means the same as min. Fractions are kept down to the
    // millisecond: 1.5s is 1500 ms.
    const std::pair<const char*, std::chrono::milliseconds> valid[] = {
        {"5s", 5s}, {"250ms", 250ms}, {"1.5s", 1500ms}, {"10min", 10min}, {"10m", 10min}, {"2h", 2h}, {"90", 90s}};
    for (const auto& [text, expected] : valid) {
        EXPECT_EQ(ParseDuration(text), expected) << text;
    }
    // Zero is refused, and so is 0.0001ms, which is less than the one millisecond the result can
    // hold. A sign, an inner space, an exponent or an unknown unit spoils the whole text; nothing
    // is cut off to make it fit.
    for (const char* text : {"", "s", "-5s", "5 s", "5sec", "0", "0.0001ms", "1e3s", "100000h"}) {
        EXPECT_FALSE(ParseDuration(text)) << text;
    }
}

TEST(Arguments, HelpDocumentsEveryExitCode) {
    const std::string help = HelpText();
    for (const char* line : {"0  done", "1  usage", "2  no meter", "3  the meter refused", "4  file error"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace tz::cli
