#include "cli/arguments.h"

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

struct OptionSpec {
    std::string_view name;
    bool takesValue;
};
constexpr std::array<OptionSpec, 37> Options = {
    {{"--help", false},    {"--profile", true},   {"--from-csv", true},     {"--start", true},
     {"--end", true},      {"--hold", true},      {"--min-duration", true}, {"--low", true},
     {"--high", true},     {"--direction", true}, {"--count", true},        {"--out", true},
     {"--version", false}, {"--simulate", false}, {"--device", true},       {"--locale", true},
     {"--json", false},    {"--dry-run", false},  {"--yes", false},         {"--rate", true},
     {"--trigger", false}, {"--duration", true},  {"--fields", true},       {"-h", false},
     {"--broker", true},   {"--topic", true},     {"--id", true},           {"--every", true},
     {"--qos", true},      {"--queue", true},     {"--user", true},         {"--password-file", true},
     {"--cafile", true},   {"--cert", true},      {"--key", true},          {"--insecure", false},
     {"--strict", false}}};

const OptionSpec* FindOption(std::string_view name) {
    for (const auto& option : Options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Which options each subcommand takes beside the common ones.
bool OptionAllowed(Subcommand command, std::string_view option) {
    if (option == "--simulate" || option == "--device" || option == "--locale" || option == "--help" ||
        option == "-h" || option == "--version" || option == "--profile") {
        return true;
    }
    switch (command) {
        case Subcommand::Log:
            return option == "--rate" || option == "--trigger" || option == "--duration" || option == "--fields";
        case Subcommand::Watch:
            return option == "--duration";
        case Subcommand::Runs:
            return option == "--from-csv" || option == "--rate" || option == "--start" || option == "--end" ||
                   option == "--hold" || option == "--min-duration" || option == "--low" || option == "--high" ||
                   option == "--direction" || option == "--trigger" || option == "--count" || option == "--duration" ||
                   option == "--out" || option == "--json" || option == "--strict";
        case Subcommand::ConfigShow:
            return option == "--json";
        case Subcommand::ConfigLoad:
            return option == "--dry-run";
        case Subcommand::FactoryReset:
            return option == "--yes";
        case Subcommand::Publish:
            return option == "--duration" || option == "--broker" || option == "--topic" || option == "--id" ||
                   option == "--every" || option == "--qos" || option == "--queue" || option == "--user" ||
                   option == "--password-file" || option == "--cafile" || option == "--cert" || option == "--key" ||
                   option == "--insecure";
        default:
            return false;
    }
}

std::string_view CommandName(Subcommand command) {
    switch (command) {
        case Subcommand::List:
            return "list";
        case Subcommand::Watch:
            return "watch";
        case Subcommand::Log:
            return "log";
        case Subcommand::ConfigShow:
            return "config show";
        case Subcommand::ConfigSave:
            return "config save";
        case Subcommand::ConfigLoad:
            return "config load";
        case Subcommand::ConfigDiff:
            return "config diff";
        case Subcommand::ResetMinMax:
            return "reset-minmax";
        case Subcommand::FactoryReset:
            return "factory-reset";
        case Subcommand::Runs:
            return "runs";
        case Subcommand::Publish:
            return "publish";
        default:
            return "";
    }
}

// A topic level may hold neither the wildcards nor the level separator; an empty one is refused too.
bool IsTopicLevel(std::string_view text) {
    return !text.empty() && text.find_first_of("/+#") == std::string_view::npos &&
           std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
}

// The options of publish; the problem with the value when there is one. Other options give nothing.
std::optional<std::string> TakePublishOption(const std::string& name, const std::string& value,
                                             PublishRequest& publish) {
    if (name == "--broker") {
        if (!value.starts_with("mqtt://") && !value.starts_with("mqtts://")) {
            return "--broker '" + value + "' is not a URL such as mqtt://host, mqtt://host:1883 or mqtts://host";
        }
        publish.broker = value;
    } else if (name == "--topic") {
        // Levels of its own are allowed ("plant/hall2"), wildcards and empty levels are not.
        std::size_t start = 0;
        while (true) {
            const auto slash = value.find('/', start);
            if (!IsTopicLevel(
                    std::string_view(value).substr(start, slash == std::string::npos ? value.npos : slash - start))) {
                return "--topic '" + value + "': levels must not be empty nor hold + or #";
            }
            if (slash == std::string::npos) {
                break;
            }
            start = slash + 1;
        }
        publish.topic = value;
    } else if (name == "--id") {
        if (!IsTopicLevel(value)) {
            return "--id '" + value + "' must be one topic level: not empty, without /, + or #";
        }
        publish.id = value;
    } else if (name == "--every") {
        publish.every = ParseDuration(value);
        if (!publish.every) {
            return "--every '" + value + "' is not a time such as 1s, 500ms or 1min";
        }
        if (*publish.every < std::chrono::milliseconds(10)) {
            return "--every '" + value + "' is shorter than the meter's 10 ms between measurements";
        }
    } else if (name == "--qos") {
        if (value != "0" && value != "1" && value != "2") {
            return "--qos '" + value + "' is not 0, 1 or 2";
        }
        publish.qos = value[0] - '0';
    } else if (name == "--queue") {
        std::size_t count = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        if (error != std::errc() || end != value.data() + value.size() || count == 0 || count > 100'000'000) {
            return "--queue '" + value + "' is not a number of messages from 1 to 100000000";
        }
        publish.queue = count;
    } else if (name == "--user") {
        if (value.empty()) {
            return std::string("--user needs a user name");
        }
        publish.user = value;
    } else if (name == "--password-file" || name == "--cafile" || name == "--cert" || name == "--key") {
        if (value.empty()) {
            return name + " needs a file name";
        }
        auto& target = name == "--password-file" ? publish.passwordFile
                       : name == "--cafile"      ? publish.caFile
                       : name == "--cert"        ? publish.certFile
                                                 : publish.keyFile;
        target = value;
    } else if (name == "--insecure") {
        publish.insecure = true;
    }
    return std::nullopt;
}

bool TakesFile(Subcommand command) {
    return command == Subcommand::Log || command == Subcommand::ConfigSave || command == Subcommand::ConfigLoad ||
           command == Subcommand::ConfigDiff;
}

}  // namespace

std::optional<int> ParseRate(std::string_view text) {
    for (std::size_t i = 0; i < RateTexts.size(); ++i) {
        if (RateTexts[i] == text) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::string_view RateText(int speedIndex) {
    if (speedIndex < 0 || speedIndex >= static_cast<int>(RateTexts.size())) {
        return "?";
    }
    return RateTexts[static_cast<std::size_t>(speedIndex)];
}

std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text) {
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
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    static const std::map<std::string_view, double> unitMs = {{"", 1000.0},    {"s", 1000.0},     {"ms", 1.0},
                                                              {"m", 60'000.0}, {"min", 60'000.0}, {"h", 3'600'000.0}};
    const auto found = unitMs.find(unit);
    if (found == unitMs.end()) {
        return std::nullopt;
    }
    const double ms = std::round(value * found->second);
    // A year is far more than a rig runs unattended; beyond it the text is a typing error.
    constexpr double LongestMs = 366.0 * 24 * 3'600'000.0;
    if (!(ms >= 1.0) || ms > LongestMs) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

std::optional<RecordFields> ParseFields(std::string_view text) {
    RecordFields fields{false, false, false, false};
    std::size_t start = 0;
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
    if (text.empty() || text.front() == ' ' || text.back() == ' ') {
        return std::nullopt;
    }
    return runs::ReadEitherDecimal(text);
}

std::optional<double> ParseSeconds(std::string_view text) {
    if (const auto number = ParseNumber(text); number && *number == 0.0) {
        return 0.0;
    }
    if (const auto ms = ParseDuration(text)) {
        return static_cast<double>(ms->count()) / 1000.0;
    }
    return std::nullopt;
}

std::variant<Invocation, UsageError> ParseArguments(std::span<const std::string> arguments) {
    Invocation inv;
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> options;  // in order, value empty for flags

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--") {
            for (++i; i < arguments.size(); ++i) {
                words.push_back(arguments[i]);
            }
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
            continue;
        }
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const OptionSpec* spec = FindOption(name);
        if (!spec) {
            return UsageError{"unknown option '" + name + "'"};
        }
        std::string value;
        if (spec->takesValue) {
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return UsageError{"option '" + name + "' needs a value"};
            }
        } else if (eq != std::string::npos) {
            return UsageError{"option '" + name + "' takes no value"};
        }
        options.emplace_back(name, value);
    }

    for (const auto& [name, value] : options) {
        if (name == "--help" || name == "-h") {
            inv.command = Subcommand::Help;
            return inv;
        }
        if (name == "--version") {
            inv.command = Subcommand::Version;
            return inv;
        }
    }

    if (words.empty()) {
        return UsageError{"no command given"};
    }
    std::size_t used = 1;
    const std::string& first = words[0];
    if (first == "help") {
        inv.command = Subcommand::Help;
        return inv;
    }
    if (first == "list") {
        inv.command = Subcommand::List;
    } else if (first == "watch") {
        inv.command = Subcommand::Watch;
    } else if (first == "log") {
        inv.command = Subcommand::Log;
    } else if (first == "reset-minmax") {
        inv.command = Subcommand::ResetMinMax;
    } else if (first == "factory-reset") {
        inv.command = Subcommand::FactoryReset;
    } else if (first == "runs") {
        inv.command = Subcommand::Runs;
    } else if (first == "publish") {
        inv.command = Subcommand::Publish;
    } else if (first == "config") {
        if (words.size() < 2) {
            return UsageError{"'config' needs one of: show, save, load, diff"};
        }
        const std::string& second = words[1];
        used = 2;
        if (second == "show") {
            inv.command = Subcommand::ConfigShow;
        } else if (second == "save") {
            inv.command = Subcommand::ConfigSave;
        } else if (second == "load") {
            inv.command = Subcommand::ConfigLoad;
        } else if (second == "diff") {
            inv.command = Subcommand::ConfigDiff;
        } else {
            return UsageError{"unknown config command '" + second + "' (show, save, load, diff)"};
        }
    } else {
        return UsageError{"unknown command '" + first + "'"};
    }

    const std::string command(CommandName(inv.command));
    if (TakesFile(inv.command)) {
        if (words.size() <= used) {
            return UsageError{"'" + command + "' needs a FILE"};
        }
        inv.file = words[used++];
        if (inv.file.empty()) {
            return UsageError{"'" + command + "': the FILE name is empty"};
        }
    }
    if (words.size() > used) {
        return UsageError{"'" + command + "' does not take '" + words[used] + "'"};
    }

    bool rateGiven = false;
    for (const auto& [name, value] : options) {
        if (!OptionAllowed(inv.command, name)) {
            return UsageError{"'" + command + "' does not take the option '" + name + "'"};
        }
        if (name == "--simulate") {
            inv.simulate = true;
        } else if (name == "--device") {
            if (value.empty()) {
                return UsageError{"--device needs a path"};
            }
            inv.devicePath = value;
        } else if (name == "--locale") {
            if (value.empty()) {
                return UsageError{"--locale needs a locale name, for example pl_PL or en_US"};
            }
            inv.locale = value;
        } else if (name == "--json") {
            inv.json = true;
        } else if (name == "--strict") {
            inv.runs.strict = true;
        } else if (name == "--dry-run") {
            inv.dryRun = true;
        } else if (name == "--yes") {
            inv.yes = true;
        } else if (name == "--trigger") {
            inv.trigger = true;
        } else if (name == "--rate" && inv.command == Subcommand::Runs) {
            std::string_view number = value;
            if (number.ends_with("/s")) {
                number.remove_suffix(2);
            }
            const auto rate = ParseNumber(number);
            if (!rate || !(*rate > 0.0) || *rate > 1e6) {
                return UsageError{"--rate '" + value + "' is not a number of records a second, such as 100/s"};
            }
            inv.runs.rate = *rate;
            rateGiven = true;
        } else if (name == "--profile") {
            if (value != "pulls" && value != "cycle") {
                return UsageError{"--profile '" + value + "' is not cycle or pulls"};
            }
            inv.pulls = value == "pulls";
        } else if (name == "--from-csv" || name == "--out") {
            if (value.empty()) {
                return UsageError{name + " needs a file name"};
            }
            (name == "--out" ? inv.runs.out : inv.runs.fromCsv) = value;
        } else if (name == "--start" || name == "--end" || name == "--low" || name == "--high") {
            const auto number = ParseNumber(value);
            if (!number) {
                return UsageError{name + " '" + value + "' is not a number"};
            }
            (name == "--start" ? inv.runs.start
             : name == "--end" ? inv.runs.end
             : name == "--low" ? inv.runs.low
                               : inv.runs.high) = *number;
        } else if (name == "--hold" || name == "--min-duration") {
            const auto seconds = ParseSeconds(value);
            if (!seconds) {
                return UsageError{name + " '" + value + "' is not a time such as 0.2, 200ms or 1s"};
            }
            (name == "--hold" ? inv.runs.hold : inv.runs.minDuration) = *seconds;
        } else if (name == "--direction") {
            if (value != "up" && value != "down") {
                return UsageError{"--direction '" + value + "' is not up or down"};
            }
            inv.runs.down = value == "down";
        } else if (name == "--count") {
            long long count = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
            if (error != std::errc() || end != value.data() + value.size() || count < 1) {
                return UsageError{"--count '" + value + "' is not a number of runs from 1"};
            }
            inv.runs.count = count;
        } else if (name == "--rate") {
            const auto index = ParseRate(value);
            if (!index) {
                return UsageError{"--rate '" + value +
                                  "' is not one of 100/s, 50/s, 20/s, 10/s, 1/s, 10/min, 1/min, 10/h, 1/h"};
            }
            inv.speedIndex = *index;
            rateGiven = true;
        } else if (name == "--duration") {
            inv.duration = ParseDuration(value);
            if (!inv.duration) {
                return UsageError{"--duration '" + value + "' is not a time such as 30s, 500ms, 10min or 2h"};
            }
        } else if (auto problem = TakePublishOption(name, value, inv.publish)) {
            return UsageError{*problem};
        } else if (name == "--fields") {
            const auto fields = ParseFields(value);
            if (!fields) {
                return UsageError{"--fields '" + value + "': use names from date,time,count,outputs"};
            }
            inv.fields = *fields;
        }
    }
    if (inv.pulls && !inv.simulate) {
        return UsageError{"--profile is for the simulated meter: add --simulate"};
    }
    if (inv.command == Subcommand::Runs) {
        const RunsOptions& r = inv.runs;
        if (r.fromCsv && (inv.simulate || inv.devicePath || r.count || inv.duration)) {
            return UsageError{
                "--from-csv reads a log instead of the meter: it takes no --simulate, --device, "
                "--count or --duration"};
        }
        if (!r.fromCsv && r.strict) {
            return UsageError{"--strict is for --from-csv: it refuses a log with damaged lines"};
        }
        if (!r.fromCsv && rateGiven) {
            return UsageError{"--rate is for --from-csv: the meter's measurements carry their own time"};
        }
        if (r.count && inv.duration) {
            return UsageError{"--count and --duration exclude each other"};
        }
        if (inv.trigger && (r.start || r.end || r.hold || r.down)) {
            return UsageError{
                "--trigger takes the runs from the trigger input: no --start, --end, --hold or "
                "--direction"};
        }
        if (inv.trigger && r.fromCsv) {
            return UsageError{"--trigger needs the meter: a log does not record the trigger input"};
        }
        if (r.low && r.high && *r.low > *r.high) {
            return UsageError{"--low is above --high"};
        }
        return inv;
    }
    if (inv.trigger && rateGiven) {
        return UsageError{"--trigger and --rate exclude each other: a trigger record comes at each rising edge"};
    }
    if (inv.command == Subcommand::Publish && inv.publish.broker.empty()) {
        return UsageError{"publish needs --broker URL, for example --broker mqtt://localhost"};
    }
    if (inv.command == Subcommand::Publish) {
        const auto& publish = inv.publish;
        if (publish.passwordFile && !publish.user) {
            return UsageError{"--password-file goes with --user"};
        }
        if (publish.certFile.has_value() != publish.keyFile.has_value()) {
            return UsageError{"--cert and --key go together: the client certificate and its private key"};
        }
        if (!publish.broker.starts_with("mqtts://") && (publish.caFile || publish.certFile || publish.insecure)) {
            return UsageError{"--cafile, --cert, --key and --insecure are for an mqtts:// broker"};
        }
    }
    if (inv.command == Subcommand::FactoryReset && !inv.yes) {
        return UsageError{"factory-reset overwrites every setting of the meter; confirm with --yes"};
    }
    return inv;
}

std::string HelpText() {
    return R"(Usage: tz480k [OPTIONS] COMMAND [ARGUMENTS]

The TZ480K force meter from the command line: the same meter search, commands and
CSV records as the TZ480K-PC window, for scripts, test rigs and machines without a
display.

Commands:
  list                      the HID devices found, the meter marked, with its access
                            state; for a meter without access, how to grant it
  watch [--duration T]      live value, min, max, PK1/PK2, DIN1 and output voltage on
                            one refreshed line (one plain line a second when the output
                            is not a terminal) until Ctrl+C or the end of T
  log FILE [--rate R | --trigger] [--duration T] [--fields LIST]
                            appends measurement records to the CSV file FILE, exactly
                            as the window records them, until Ctrl+C, SIGTERM or the
                            end of T; every record taken is in the file at the end
      --rate R              100/s (default), 50/s, 20/s, 10/s, 1/s, 10/min, 1/min,
                            10/h or 1/h, counted in the meter's measurements
                            (100 a second); as in the window, a rising edge of the
                            trigger input also makes a record between rate records
      --trigger             one record at each rising edge of the trigger input
      --fields LIST         the fields beside the value, from date,time,count,outputs
                            (default: all four); "value" for the value alone
  config show [--json]      every parameter with its number, mnemonic, value, meaning
  config save FILE          the meter's configuration into an INI file
  config load FILE [--dry-run]
                            checks every value of FILE, then writes the settings to the
                            meter and reads them back; keys left out keep the meter's
                            value; --dry-run shows what would change and sends nothing
  config diff FILE          the parameters in which FILE and the meter differ
  runs [--count N | --duration T] [--out FILE] [RUN OPTIONS]
                            catches each test run (a pull or a push) in the meter's
                            measurements, prints one line per finished run (number,
                            start, peak, verdict) and the statistics at the end
  runs --from-csv LOG [--rate R] [--strict] [RUN OPTIONS]
                            the same over a log file written by the window or by
                            'tz480k log' (any fields, "." or "," decimals); time from
                            the time field, else the record counter, else the line, at
                            R records a second (default 100/s); lines that are not
                            records (a line cut by a power loss) are passed over and
                            counted, the first one named on standard error
      --strict              a log with such lines is a file error (exit 4)
      --start S --end E     a run starts at S and ends at E (default: S 10 % of the
                            meter's rated capacity, 10 for a log; E = S / 2)
      --hold T              the force stays behind E this long before a run ends (0.2)
      --min-duration T      shorter runs are dropped (0.05)
      --direction up|down   pulls (up, the default) or pushes (down: S and E negative)
      --trigger             a run lasts while the meter's trigger input is active
      --low L --high U      limits of the peak: a run passes when L <= peak <= U
      --out FILE            appends each run to the runs file FILE (the window's format)
      --json                one JSON document at the end instead of the lines (see
                            README: peak, mean, impulse with the meter's decimals,
                            times in seconds to the millisecond, start in ISO 8601)
  reset-minmax              resets the minimum and maximum held by the meter
  factory-reset --yes       restores the meter's factory settings
  publish --broker URL [--topic P] [--id ID] [--every T] [--qos N] [--duration T]
                            publishes every measurement to an MQTT broker (see
                            docs/mqtt.md) until Ctrl+C, SIGTERM or the end of T
      --broker URL          mqtt://host[:port] (port 1883) or mqtts://host[:port]
                            (TLS, port 8883)
      --topic P             topic prefix (default tz480k): messages go to
                            P/ID/measurement, P/ID/status and P/ID/config
      --id ID               the station's name in the topics (default: host name)
      --every T             one message per interval T with the interval's lowest
                            and highest value (lo, hi) instead of one per measurement
      --qos N               0, 1 (default) or 2
      --queue N             messages kept while the broker is away (default: ten
                            minutes of them); past it the oldest are dropped
      --user NAME           user name; the password comes from --password-file FILE
                            or the environment variable TZ480K_MQTT_PASSWORD
      --cafile FILE, --cert FILE, --key FILE
                            CA certificate(s) to check the broker with (default: the
                            system's), client certificate and key
      --insecure            no check of the broker's certificate and host name
      --device all          every meter found, each under ID/1, ID/2, ...

Options for every command:
  --simulate                use the built-in simulated meter instead of the USB meter
  --device PATH             the meter at PATH (for example /dev/hidraw3), when several
                            are plugged in; default: the first meter found
  --locale NAME             decimal separator of the values shown and recorded, for
                            example pl_PL or en_US; default: the regional settings
  --profile pulls           with --simulate: the simulated meter measures a pull every
                            3 s (peaks around 1000 N) instead of its slow cycle
  -h, --help                this text
  --version                 the program's version

Times T: 30s, 500ms, 10min, 2h (a number alone is seconds).

Exit codes:
  0  done
  1  usage: the command line is wrong
  2  no meter found, or no read and write access to it (see 'tz480k list')
  3  the meter refused a command, did not answer in time, or went away
  4  file error: a file could not be read or written, or holds a value or a key
     that is not accepted (for runs --from-csv: a log without a single record,
     or with --strict a line that is not one); a CA file without a certificate
     (publish --cafile)
  5  runs: at least one run failed its limits (0 when every run passed); wins over
     4 when runs were judged, since a failed part matters more than a damaged line
  7  publish --duration: measurements were taken but not every one could be
     delivered to the broker (the count is said on standard error)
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
