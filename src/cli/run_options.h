#pragma once

// What finds and judges runs, as `runs` and `publish --runs` take it alike: the values of the run options,
// their one table and checks, the settings they give with the window's [Runs] section, the catcher that
// numbers and judges the runs of a stream, and the JSON of one run.

#include "cli/command_table.h"
#include "cli/context.h"
#include "cli/exit_codes.h"
#include "runs/batch.h"
#include "runs/detector.h"
#include "runs/results.h"
#include "runs/setups.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tz::cli {

// The run options as given; what is not given takes the settings file's, then the defaults of the runs core.
struct RunJudging {
    std::optional<double> start;
    std::optional<double> end;
    std::optional<double> hold;         // seconds
    std::optional<double> minDuration;  // seconds
    std::optional<double> low;
    std::optional<double> high;
    std::optional<bool> down;               // --direction; else the settings file's, else up
    std::optional<std::string> settings;    // the window's settings file, whose [Runs] section gives the defaults
    runs::RunInfo info;                     // --operator, --lot
    runs::BreakSettings breaking;           // --break, --activate
    bool breakGiven = false;                // --break, "off" too
    std::optional<std::string> setup;       // --setup: the named test setup gives what is not given here
    std::optional<std::string> setupsFile;  // --setups: its file, else setups.ini beside the settings file
    std::vector<runs::ResultLimit> limits;  // --limit, in the order given
    // Any of --break, --activate, --limit, --operator, --lot, --setup: the runs carry their results beside the
    // peak (JSON, lines, runs file).
    bool results = false;
};

// The own values of `runs`, and of `publish`, whose --runs takes the same run options.
struct RunsOptions {
    RunJudging judging;
    // runs alone:
    std::optional<std::string> fromCsv;  // a recorded log instead of the meter
    double rate = 100.0;                 // records a second of a log without times or counters
    std::optional<long long> count;      // end after this many runs
    std::optional<std::string> out;      // the runs file to append to
    bool strict = false;                 // --from-csv: a damaged line makes a file error
};

// The options that find and judge runs (--start ... --setups), in the order of the help, with their help.
[[nodiscard]] std::vector<OptionEntry> RunOptionEntries();
// The first of them given, if any: for a command that takes them only under a condition.
[[nodiscard]] std::optional<std::string_view> FirstRunOptionGiven(const OptionsGiven& given);
// What is wrong with the run options together.
[[nodiscard]] Problem CheckRunOptions(const Invocation& invocation, const OptionsGiven& given);

// Section [Runs] of the window's config.ini, as the Tests page writes it (tests_settings_binding.cpp): Mode 0 up,
// 1 down, 2 trigger; Start and End only once typed; RatedCapacity the meter's last seen.
struct SavedRuns {
    int mode = 0;
    std::optional<double> start;
    std::optional<double> end;
    std::optional<double> hold;
    std::optional<double> minDuration;
    runs::Limits limits;
    std::optional<double> ratedCapacity;
    // Break detection and the results judged beside the peak, as the page last took them.
    runs::BreakSettings breaking;
    runs::ResultLimitsReading results;
};

// The [Runs] section of --settings FILE, else of the window's own settings file where there is one (one that
// cannot be read leaves the built-in defaults, said). False, said, when --settings FILE cannot be read.
[[nodiscard]] bool LoadSavedRuns(const RunJudging& judging, Context& context, SavedRuns& saved);

// The setup that --setup names, from --setups FILE or setups.ini beside the settings file; nothing, said, with
// the exit code, when there is no such file, it is damaged, or it has no setup of that name.
[[nodiscard]] std::optional<runs::Setup> ReadSetup(const RunJudging& judging, Context& context, ExitCode& failure);

// The detector's settings, the limits that judge the runs, and what each run carries.
struct RunsSettings {
    runs::DetectorSettings detector;
    runs::Limits limits;
    runs::ResultLimits resultLimits;
    runs::RunInfo info;  // --operator, --lot, and the setup's name
};
// As the Tests page sets itself up: S and E follow the meter's rated capacity (for a log, the one the window
// last saw) until they are typed, the page's other settings as saved (a setup takes the place of all of them),
// the options given over them. `trigger`: --trigger; `fromLog`: the runs come from a log, which does not record
// the trigger input. What is wrong, for a person, when they do not make runs.
[[nodiscard]] std::variant<RunsSettings, std::string> SettleRuns(const RunJudging& judging, bool trigger, bool fromLog,
                                                                 const SavedRuns& saved,
                                                                 const std::optional<runs::Setup>& setup,
                                                                 std::optional<double> ratedCapacity);

// The runs in a stream of measurements, numbered and judged in a batch as each ends.
class RunCatcher {
public:
    // Starts afresh: a batch of that number with the settings' limits.
    void reset(const RunsSettings& settings, int batch = 1);
    // Seconds from one measurement to the next on the meter's clock (the meter's own unless set).
    void setPeriod(double period);
    // One measurement, with the date and time of its arrival; the run it ended, as kept in the batch.
    const runs::RunRecord* take(const runs::Sample& sample, std::optional<runs::Timestamp> stamp, int decimals);
    // The end of the stream: the run still open, incomplete (one in its final hold, complete).
    const runs::RunRecord* end();

    [[nodiscard]] runs::Batch& batch() { return batch_; }
    [[nodiscard]] const runs::Batch& batch() const { return batch_; }
    // The meter's decimal places with the latest measurement.
    [[nodiscard]] int decimals() const { return decimals_; }

private:
    const runs::RunRecord* finished(const runs::RunResult& result);

    runs::Detector detector_;
    runs::Batch batch_;
    runs::RunInfo info_;
    std::optional<runs::Timestamp> runStamp_;
    bool wasInRun_ = false;
    int decimals_ = 3;
};

// A number as the runs file and the table write it, with its decimals and no float noise; null when absent
// or not finite.
[[nodiscard]] std::string RunJsonNumber(double x, int decimals);
[[nodiscard]] std::string RunJsonNumber(const std::optional<double>& x, int decimals);
// A limit as typed (no decimals of its own), null when absent.
[[nodiscard]] std::string RunJsonLimit(const std::optional<double>& limit);
// A typed text as a JSON string: quotes, backslashes and control characters escaped.
[[nodiscard]] std::string RunJsonText(std::string_view text);

// What one run's JSON holds beside its numbers and verdict.
struct RunJsonFields {
    bool batch = false;    // "batch" first
    bool results = false;  // "setup", "operator", "lot" and the "results" object
};
// One run: {"run": 1, "start": "2026-12-17T15:43:27.604+01:00", "duration": 1.190, "peak": 979.99,
// "peakTime": 0.900, "mean": ..., "impulse": ..., ["setup": "", "operator": "", "lot": "", "results": {...},]
// "verdict": "pass"}; forces with `decimals`, times in seconds to the millisecond.
[[nodiscard]] std::string RunJson(const runs::RunRecord& run, int decimals, const RunJsonFields& fields);

}  // namespace tz::cli
