/*
 * Turns the argument list into an Invocation or a usage error, and builds the help from the same
 * command and option tables. ParseArguments first sorts the arguments into words and options, then
 * answers help and version, then finds the command from the leading words. After that it hands
 * each option's value to the take function of its table entry, which writes into the Invocation;
 * the common check and the command's own check come last and see it filled. The text parsers keep
 * no state and answer a bad text with an empty optional, which callers turn into a message.
 */
#include "cli/arguments.h"
#include "cli/command_table.h"

#include "runs/log_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

namespace tz::cli {

namespace {

// The window's nine acquisition speeds, in the order of its list.
constexpr std::array<std::string_view, 9> RateTexts = {"100/s",  "50/s",  "20/s", "10/s", "1/s",
                                                       "10/min", "1/min", "10/h", "1/h"};

// The help's second column, where what an entry does begins.
constexpr std::size_t HelpTextColumn = 28;

// The result points at the entry inside the table behind the span, so it lives only as long as
// that table. Null means no such name; if a name is listed twice, the first entry wins.
const OptionEntry* FindIn(std::span<const OptionEntry> options, std::string_view name) {
    for (const auto& option : options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// An option of any command, for reading the command line before its command is known: an option's name
// takes a value in every command that has it, or in none.
const OptionEntry* FindAnywhere(std::string_view name) {
    if (const auto* common = FindIn(CommonOptions(), name)) {
        return common;
    }
    // The first command that has the name answers. ParseArguments uses this entry only to learn
    // whether a value follows; the take function must come from FindFor, as the entry found here
    // may belong to another command.
    for (const auto& command : Commands()) {
        if (const auto* own = FindIn(command.options, name)) {
            return own;
        }
    }
    return nullptr;
}

// The option as `command` takes it: its own first, then the common one.
const OptionEntry* FindFor(const CommandEntry& command, std::string_view name) {
    const auto* own = FindIn(command.options, name);
    return own ? own : FindIn(CommonOptions(), name);
}

// Without a space, find gives npos and substr keeps the whole name: "config show" gives "config",
// while "runs" is its own first word.
std::string_view FirstWord(std::string_view name) {
    return name.substr(0, name.find(' '));
}

// The commands of the group `group` ("config"), each without the group's name ("show, save, load, diff").
std::string GroupMembers(std::string_view group) {
    std::string members;
    for (const auto& command : Commands()) {
        // The size test keeps out a command whose whole name is the group word; for it, substr
        // would start past the end and throw.
        if (command.name.size() > group.size() && FirstWord(command.name) == group) {
            members += (members.empty() ? "" : ", ") + std::string(command.name.substr(group.size() + 1));
        }
    }
    return members;
}

// The command that the words begin with, and how many words its name takes; a usage error when they name
// none.
std::variant<const CommandEntry*, UsageError> FindCommand(std::span<const std::string> words, std::size_t& used) {
    // The words must not be empty; both callers test that first. `used` is written only when a
    // command is found.
    const std::string& first = words[0];
    const std::string members = GroupMembers(first);
    for (const auto& command : Commands()) {
        if (command.name == first) {
            used = 1;
            return &command;
        }
    }
    // The member list tells a group from an unknown word: "config" alone gets a message naming
    // what may follow it, a word without members is simply unknown.
    if (members.empty()) {
        return UsageError{"unknown command '" + first + "'"};
    }
    if (words.size() < 2) {
        return UsageError{"'" + first + "' needs one of: " + members};
    }
    for (const auto& command : Commands()) {
        if (command.name == first + " " + words[1]) {
            used = 2;
            return &command;
        }
    }
    return UsageError{"unknown " + first + " command '" + words[1] + "' (" + members + ")"};
}

// What the words ask help about: a command, a group of commands, or (for anything else) the whole.
std::string HelpTopic(std::span<const std::string> words) {
    if (words.empty()) {
        return "";
    }
    std::size_t used = 0;
    // Words behind the command are ignored here, so "config diff x" still asks about "config
    // diff".
    const auto found = FindCommand(words, used);
    if (const auto* command = std::get_if<const CommandEntry*>(&found)) {
        return std::string((*command)->name);
    }
    // A group with a missing or unknown second word falls back to the group: "config foo" asks
    // about "config".
    return GroupMembers(words[0]).empty() ? "" : words[0];
}

// One entry of the help: the label indented, then the text's lines in the second column; the label has a
// line of its own when it reaches into that column.
void AppendEntry(std::string& help, std::size_t indent, std::string_view label, std::string_view text) {
    help.append(indent, ' ');
    help += label;
    std::size_t column = indent + label.size();
    // At least two spaces must stay between label and text. With an indent of 2, a label of 24
    // characters ends at column 26 and keeps its line; one of 25 gets a line of its own. This also
    // keeps the unsigned subtraction below from wrapping.
    if (column + 2 > HelpTextColumn) {
        help += '\n';
        column = 0;
    }
    while (true) {
        const std::size_t end = text.find('\n');
        help.append(HelpTextColumn - column, ' ');
        help += text.substr(0, end);
        help += '\n';
        // The end is tested after writing, so a text without a newline, even an empty one, still
        // finishes its line.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
        column = 0;
    }
}

void AppendOptions(std::string& help, std::size_t indent, std::span<const OptionEntry> options) {
    for (const auto& option : options) {
        // An option without help text is still accepted by the parser; it is just not listed.
        if (option.help.empty()) {
            continue;
        }
        std::string label(option.shownAs);
        if (label.empty()) {
            label = std::string(option.name) + (option.value.empty() ? "" : " ") + std::string(option.value);
        }
        AppendEntry(help, indent, label, option.help);
    }
}

// A command's usage lines with what each does, then its options.
void AppendCommand(std::string& help, const CommandEntry& command, std::string_view prefix) {
    for (const auto& usage : command.usage) {
        AppendEntry(help, 2, std::string(prefix) + std::string(usage.usage), usage.text);
    }
    AppendOptions(help, 6, command.options);
}

void AppendCommonOptions(std::string& help) {
    help += "\nOptions for every command:\n";
    AppendOptions(help, 2, CommonOptions());
}

}  // namespace

bool OptionsGiven::contains(std::string_view name) const {
    return std::any_of(options_.begin(), options_.end(), [&](const GivenOption& o) { return o.name == name; });
}

// Only the exact spelling matches, and the position in the list is the speed index: "10/s" gives
// 3.
std::optional<int> ParseRate(std::string_view text) {
    for (std::size_t i = 0; i < RateTexts.size(); ++i) {
        if (RateTexts[i] == text) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::string_view RateText(int speedIndex) {
    // An index outside the list gets a placeholder text instead of a read past the array.
    if (speedIndex < 0 || speedIndex >= static_cast<int>(RateTexts.size())) {
        return "?";
    }
    return RateTexts[static_cast<std::size_t>(speedIndex)];
}

std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text) {
    // The number ends at the first character that is neither digit nor point: "1.5s" splits into
    // "1.5" and "s". A sign is neither, so "-5s" has an empty number and is refused.
    std::size_t digits = 0;
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) {
        ++digits;
    }
    const std::string number(text.substr(0, digits));
    const std::string_view unit = text.substr(digits);
    if (number.empty() || number == ".") {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole number must be consumed: for "1.2.3" from_chars stops behind "1.2", and the text
    // is refused. A value too large for a double arrives here as an error.
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    // A missing unit means seconds, so "90" becomes 90000 ms. Units match exactly; "5 s" has the
    // unit " s" and is refused.
    static const std::map<std::string_view, double> unitMs = {{"", 1000.0},    {"s", 1000.0},     {"ms", 1.0},
                                                              {"m", 60'000.0}, {"min", 60'000.0}, {"h", 3'600'000.0}};
    const auto found = unitMs.find(unit);
    if (found == unitMs.end()) {
        return std::nullopt;
    }
    const double ms = std::round(value * found->second);
    // A year is far more than a rig runs unattended; beyond it the text is a typing error.
    constexpr double LongestMs = 366.0 * 24 * 3'600'000.0;
    // The test follows the rounding, so "0.5ms" counts as 1 ms while "0.4ms" becomes 0 and is
    // refused. The upper bound also keeps the cast below within the range of long long.
    if (!(ms >= 1.0) || ms > LongestMs) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

std::optional<RecordFields> ParseFields(std::string_view text) {
    // Everything starts switched off because the struct's own defaults are all on; only the names
    // in the text switch a field on.
    RecordFields fields{false, false, false, false};
    std::size_t start = 0;
    // The comparison includes the end of the text so that an empty last name is seen: "date,"
    // leaves start at 5, the size, and the empty name is refused. An empty text is refused the
    // same way.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view name = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        if (name == "date") {
            fields.date = true;
        } else if (name == "time") {
            fields.time = true;
        } else if (name == "count") {
            fields.count = true;
        } else if (name == "outputs") {
            fields.outputs = true;
        } else if (name != "value") {
            return std::nullopt;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return fields;
}

std::optional<double> ParseNumber(std::string_view text) {
    // The emptiness test must come first, since front and back need a character. Spaces at either
    // end are refused before the number reader sees the text.
    if (text.empty() || text.front() == ' ' || text.back() == ' ') {
        return std::nullopt;
    }
    return runs::ReadEitherDecimal(text);
}

std::optional<double> ParseSeconds(std::string_view text) {
    // Zero is settled first because ParseDuration refuses it. Other texts go through ParseDuration
    // and are therefore rounded to whole milliseconds: "200ms" gives 0.2.
    if (const auto number = ParseNumber(text); number && *number == 0.0) {
        return 0.0;
    }
    if (const auto ms = ParseDuration(text)) {
        return static_cast<double>(ms->count()) / 1000.0;
    }
    return std::nullopt;
}

// Has the form of an option's take function: an empty result accepts the value, a text becomes the
// usage error in ParseArguments.
Problem TakeDuration(const std::string& value, Invocation& invocation) {
    invocation.duration = ParseDuration(value);
    if (!invocation.duration) {
        return "--duration '" + value + "' is not a time such as 30s, 500ms, 10min or 2h";
    }
    return std::nullopt;
}

std::variant<Invocation, UsageError> ParseArguments(std::span<const std::string> arguments) {
    Invocation inv;
    std::vector<std::string> words;
    std::vector<GivenOption> options;  // in their order

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Everything behind "--" is a word, so a FILE whose name starts with a dash can be given.
        if (arg == "--") {
            words.insert(words.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        // A lone "-" and an empty argument count as words; the size test also guards the access to
        // the first character.
        if (arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        // Only the first "=" splits, so "--name=a=b" has the value "a=b". Without one, substr
        // keeps the whole argument as the name.
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const OptionEntry* option = FindAnywhere(name);
        if (!option) {
            return UsageError{"unknown option '" + name + "'"};
        }
        std::string value;
        if (!option->value.empty()) {
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken as the value whatever it looks like, even with a
                // leading dash, and the loop then skips it.
                value = arguments[++i];
            } else {
                return UsageError{"option '" + name + "' needs a value"};
            }
        } else if (eq != std::string::npos) {
            return UsageError{"option '" + name + "' takes no value"};
        }
        // Repeated options are all kept, and each is applied later in the order given.
        options.push_back({name, value});
    }

    // --help and --version answer whatever else the line holds.
    for (const auto& [name, value] : options) {
        // This stands before the command lookup, so help works with a missing or unknown command.
        // An unknown option or a missing value has already ended the reading by then.
        const OptionEntry* option = FindIn(CommonOptions(), name);
        if (option && option->endsReading) {
            (void)option->take(value, inv);
            if (inv.command == Subcommand::Help) {
                inv.helpTopic = HelpTopic(words);
            }
            return inv;
        }
    }
    if (words.empty()) {
        return UsageError{"no command given"};
    }
    // The words behind "help" are the topic; options on the same line are not applied.
    if (words[0] == "help") {
        inv.command = Subcommand::Help;
        inv.helpTopic = HelpTopic(std::span(words).subspan(1));
        return inv;
    }

    std::size_t used = 0;
    const auto found = FindCommand(words, used);
    if (const auto* error = std::get_if<UsageError>(&found)) {
        return *error;
    }
    const CommandEntry& command = *std::get<const CommandEntry*>(found);
    inv.command = command.command;
    const std::string name(command.name);
    if (command.takesFile) {
        // `used` is the index of the first word not yet read. For "config save x" it is 2, the
        // FILE is words[2], and any word from index 3 on is refused below.
        if (words.size() <= used) {
            return UsageError{"'" + name + "' needs a FILE"};
        }
        inv.file = words[used++];
        if (inv.file.empty()) {
            return UsageError{"'" + name + "': the FILE name is empty"};
        }
    }
    if (words.size() > used) {
        return UsageError{"'" + name + "' does not take '" + words[used] + "'"};
    }

    for (const auto& given : options) {
        // Now that the command is known, an option that only other commands have is refused, and
        // the take function is the one of this command.
        const OptionEntry* option = FindFor(command, given.name);
        if (!option) {
            return UsageError{"'" + name + "' does not take the option '" + given.name + "'"};
        }
        if (auto problem = option->take(given.value, inv)) {
            return UsageError{std::move(*problem)};
        }
    }
    // The checks wait until every option is applied, so they do not depend on the order in which
    // the options were typed.
    const OptionsGiven given(options);
    if (auto problem = CheckCommonOptions(inv, given)) {
        return UsageError{std::move(*problem)};
    }
    if (command.check) {
        if (auto problem = command.check(inv, given)) {
            return UsageError{std::move(*problem)};
        }
    }
    return inv;
}

std::string HelpText() {
    std::string help(HelpIntroduction());
    help += "\nCommands:\n";
    for (const auto& command : Commands()) {
        AppendCommand(help, command, "");
    }
    AppendCommonOptions(help);
    help += '\n';
    help += HelpClosing();
    return help;
}

std::string HelpText(std::string_view topic) {
    std::string help = "Usage:\n";
    bool any = false;
    for (const auto& command : Commands()) {
        // A group name matches each of its commands, a full name only its own. An empty topic
        // matches nothing and so ends in the whole help.
        if (!topic.empty() && (command.name == topic || FirstWord(command.name) == topic)) {
            AppendCommand(help, command, "tz480k [OPTIONS] ");
            any = true;
        }
    }
    if (!any) {
        return HelpText();
    }
    AppendCommonOptions(help);
    help += "\nTimes T, the exit codes and the other commands: 'tz480k --help'.\n";
    return help;
}

}  // namespace tz::cli
