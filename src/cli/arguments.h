#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tz::cli {

enum class Subcommand {
    Help,
    Version,
    List,
    Watch,
    Log,
    ConfigShow,
    ConfigSave,
    ConfigLoad,
    ConfigDiff,
    ResetMinMax,
    FactoryReset,
    Runs,
    Publish,
};

// The optional fields of a record; the value is always written.
struct RecordFields {
    bool date = true;
    bool time = true;
    bool count = true;
    bool outputs = true;

    friend bool operator==(const RecordFields&, const RecordFields&) = default;
};

// What `publish` is asked to do. The password is not here: it never comes from the command line.
struct PublishRequest {
    std::string broker;  // mqtt://host[:port] or mqtts://host[:port]
    std::string topic = "tz480k";
    std::optional<std::string> id;  // the host name when absent
    std::optional<std::chrono::milliseconds> every;
    int qos = 1;
    std::optional<std::size_t> queue;  // ten minutes of messages when absent
    std::optional<std::string> user;
    std::optional<std::string> passwordFile;
    std::optional<std::string> caFile;
    std::optional<std::string> certFile;
    std::optional<std::string> keyFile;
    bool insecure = false;
    bool runs = false;  // --runs: each finished run is published too, found and judged as `runs` does
};

// One run of the program as the command line asks for it. The values that code beside the command's own
// file reads (main, the tests) are fields here; a command keeps its other values in a struct of its own
// file, in `own` (see OwnValues).
struct Invocation {
    Subcommand command = Subcommand::Help;
    std::string helpTopic;  // help: the command ("runs", "config diff") or group ("config") asked about; "" for all
    bool simulate = false;
    std::optional<std::string> devicePath;
    std::optional<std::string> locale;  // a locale name such as "pl_PL"; the user's regional settings if absent
    std::string file;                   // log, config save/load/diff
    bool json = false;                  // config show, runs
    bool dryRun = false;                // config load
    bool yes = false;                   // factory-reset
    int speedIndex = 0;                 // log: the acquisition speed, 0 ("100 / s.") to 8 ("1 / h.")
    bool trigger = false;               // log: a record at each rising edge of the trigger input; runs: runs by it
    RecordFields fields;                // log
    std::optional<std::chrono::milliseconds> duration;  // log, watch, publish, runs: end after this long
    PublishRequest publish;                             // publish
    bool pulls = false;                                 // with --simulate: the meter measures pulls (--profile pulls)
    std::any own;                                       // the command's own values, when it has such
};

// The struct of the command's own values in `invocation`, made with its defaults on first use.
template <class Values>
Values& OwnValues(Invocation& invocation) {
    if (!invocation.own.has_value()) {
        invocation.own.emplace<Values>();
    }
    return std::any_cast<Values&>(invocation.own);
}
template <class Values>
const Values& OwnValues(const Invocation& invocation) {
    static const Values defaults;
    const auto* values = std::any_cast<Values>(&invocation.own);
    return values ? *values : defaults;
}

struct UsageError {
    std::string message;
};

// Parses the arguments behind the program's name, as the commands declare them (command_table.h). Options
// may stand before or after the subcommand, as "--name value" or "--name=value".
[[nodiscard]] std::variant<Invocation, UsageError> ParseArguments(std::span<const std::string> arguments);

// "100/s" ... "1/h": the acquisition speed index; nothing for any other text.
[[nodiscard]] std::optional<int> ParseRate(std::string_view text);
// The rate text of a speed index ("100/s" for 0).
[[nodiscard]] std::string_view RateText(int speedIndex);
// "5s", "250ms", "1.5s", "10min", "2h", "90" (seconds): nothing for anything else, zero and negatives.
[[nodiscard]] std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text);
// "date,time,count,outputs" or a part of it ("value" alone for the value only).
[[nodiscard]] std::optional<RecordFields> ParseFields(std::string_view text);
// A number with "." or "," as decimal separator; nothing for anything else, infinities and NaN.
[[nodiscard]] std::optional<double> ParseNumber(std::string_view text);
// A time that may be zero: "0", "0.2", "200ms", "1.5s"; seconds.
[[nodiscard]] std::optional<double> ParseSeconds(std::string_view text);

// The text of `tz480k --help`.
[[nodiscard]] std::string HelpText();
// The help of one command ("runs", "config diff") or of a group of them ("config"): its usage, its options and
// the common ones. The whole help for a name that is neither.
[[nodiscard]] std::string HelpText(std::string_view command);

}  // namespace tz::cli
