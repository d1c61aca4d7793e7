#pragma once

// What each command takes on the command line, declared in the command's own file: its options with their
// help, its usage lines and the checks of its options together. ParseArguments and the help read these
// tables; the commands are gathered in command_registry.cpp.

#include "cli/arguments.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tz::cli {

// What is wrong with the command line, as the usage error says it; nothing when all is well.
using Problem = std::optional<std::string>;

// One option: how it is written, what the help says of it, and how its value enters the invocation.
struct OptionEntry {
    std::string_view name;        // "--rate"
    std::string_view value = {};  // the value as the help names it ("R"); empty for an option without a value
    std::string_view help = {};   // the help's lines, broken at its width; empty when the usage line tells enough
    // Checks the value ("" for an option without one) and takes it into the invocation.
    Problem (*take)(const std::string& value, Invocation& invocation);
    std::string_view shownAs = {};  // the help's label when not "name value": "--start S --end E"
    bool endsReading = false;       // --help, --version: the rest of the command line is not checked
};

// The options given on the command line, for the checks that look at several of them.
struct GivenOption {
    std::string name;
    std::string value;  // "" for an option without a value
};
class OptionsGiven {
public:
    explicit OptionsGiven(std::span<const GivenOption> options) : options_(options) {}
    [[nodiscard]] bool contains(std::string_view name) const;

private:
    std::span<const GivenOption> options_;
};

// A way to call the command and what it does then.
struct UsageEntry {
    std::string_view usage;  // "log FILE [--rate R | --trigger] [--duration T] [--fields LIST]"
    std::string_view text;   // the help's lines, broken at its width
};

struct CommandEntry {
    Subcommand command;
    std::string_view name;   // "runs"; "config diff" for a command of a group
    bool takesFile = false;  // a FILE follows the name
    std::vector<UsageEntry> usage = {};
    std::vector<OptionEntry> options = {};  // its own, beside the common ones; one of these may stand for a common
                                            // option whose meaning it widens (publish's --device all)
    // Once every option is taken: what is wrong with them together.
    Problem (*check)(const Invocation& invocation, const OptionsGiven& given) = nullptr;
};

// Every command, in the order of the help.
[[nodiscard]] const std::vector<CommandEntry>& Commands();
// The options every command takes, and what is wrong with them together.
[[nodiscard]] std::span<const OptionEntry> CommonOptions();
[[nodiscard]] Problem CheckCommonOptions(const Invocation& invocation, const OptionsGiven& given);
// The whole help's text before the commands, and after the common options.
[[nodiscard]] std::string_view HelpIntroduction();
[[nodiscard]] std::string_view HelpClosing();

// Each command's entry, from its file.
[[nodiscard]] CommandEntry ListCommand();
[[nodiscard]] CommandEntry WatchCommand();
[[nodiscard]] CommandEntry LogCommand();
[[nodiscard]] CommandEntry ConfigShowCommand();
[[nodiscard]] CommandEntry ConfigSaveCommand();
[[nodiscard]] CommandEntry ConfigLoadCommand();
[[nodiscard]] CommandEntry ConfigDiffCommand();
[[nodiscard]] CommandEntry RunsCommand();
[[nodiscard]] CommandEntry ResetMinMaxCommand();
[[nodiscard]] CommandEntry FactoryResetCommand();
[[nodiscard]] CommandEntry PublishCommand();

// Values that several commands' options take alike.
[[nodiscard]] Problem TakeDuration(const std::string& value, Invocation& invocation);    // --duration T
[[nodiscard]] Problem TakeDevicePath(const std::string& value, Invocation& invocation);  // --device PATH

}  // namespace tz::cli
