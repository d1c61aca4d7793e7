#pragma once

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

// runs: how runs are found and judged; what is not given takes the defaults of the runs core.
struct RunsOptions {
    std::optional<std::string> fromCsv;  // a recorded log instead of the meter
    double rate = 100.0;                 // records a second of a log without times or counters
    std::optional<double> start;
    std::optional<double> end;
    std::optional<double> hold;         // seconds
    std::optional<double> minDuration;  // seconds
    std::optional<double> low;
    std::optional<double> high;
    bool down = false;
    std::optional<long long> count;  // end after this many runs
    std::optional<std::string> out;  // the runs file to append to
    bool strict = false;             // --from-csv: a damaged line makes a file error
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
};

// One run of the program as the command line asks for it.
struct Invocation {
    Subcommand command = Subcommand::Help;
    bool simulate = false;
    std::optional<std::string> devicePath;
    std::optional<std::string> locale;  // a locale name such as "pl_PL"; the user's regional settings if absent
    std::string file;                   // log, config save/load/diff
    bool json = false;                  // config show
    bool dryRun = false;                // config load
    bool yes = false;                   // factory-reset
    int speedIndex = 0;                 // log: the acquisition speed, 0 ("100 / s.") to 8 ("1 / h.")
    bool trigger = false;               // log: a record at each rising edge of the trigger input
    RecordFields fields;                // log
    std::optional<std::chrono::milliseconds> duration;  // log, watch, publish, runs: end after this long
    PublishRequest publish;                             // publish
    bool pulls = false;                                 // with --simulate: the meter measures pulls (--profile pulls)
    RunsOptions runs;                                   // runs
};

struct UsageError {
    std::string message;
};

// Parses the arguments behind the program's name. Options may stand before or after the subcommand, as
// "--name value" or "--name=value".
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

}  // namespace tz::cli
