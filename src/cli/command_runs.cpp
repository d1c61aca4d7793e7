/*
 * Turns force measurements, live from the meter or read from a log, into finished runs with
 * verdicts, statistics and an exit code. RunsCommand describes the options, whose values land in
 * the invocation; RunRuns then picks the source. Both sources feed one RunsReport, which needs
 * prepare first, then a take for each sample, end for a run still open, and conclude last; a log
 * also sets the period before its first take. A runs file that cannot be appended to does not stop
 * the catching, it only changes the exit code at the end.
 */
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/run_loop.h"
#include "cli/run_options.h"
#include "platform/local_time.h"

#include "inifile/ini_file.h"
#include "runs/batch.h"
#include "runs/detector.h"
#include "runs/log_reader.h"
#include "runs/results.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"
#include "userfile/shown_text.h"
#include "userfile/user_file.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace tz::cli {

namespace {

// For the take functions, which write; code that only reads calls OwnValues on the const
// invocation instead.
RunsOptions& Own(Invocation& invocation) {
    return OwnValues<RunsOptions>(invocation);
}

// Refuses only an empty name. The files are opened later: the one of --out in RunsReport::prepare,
// the one of --from-csv in RunsFromLog.
Problem TakeFileName(std::string_view option, const std::string& value, std::optional<std::string>& into) {
    if (value.empty()) {
        return std::string(option) + " needs a file name";
    }
    into = value;
    return std::nullopt;
}

Problem TakeRate(const std::string& value, Invocation& invocation) {
    // "100/s" loses its last two characters and is read as 100, the same as a plain "100".
    std::string_view number = value;
    if (number.ends_with("/s")) {
        number.remove_suffix(2);
    }
    const auto rate = ParseNumber(number);
    // Written as !(x > 0) rather than x <= 0 so that a NaN, for which every comparison is false,
    // is refused as well; infinity falls to the upper bound.
    if (!rate || !(*rate > 0.0) || *rate > 1e6) {
        return "--rate '" + value + "' is not a number of records a second, such as 100/s";
    }
    Own(invocation).rate = *rate;
    return std::nullopt;
}

Problem TakeCount(const std::string& value, Invocation& invocation) {
    long long count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // The type is signed, so "-3" is read as a number and then refused by the lower bound.
    // Trailing text such as "20x" leaves end short of the text's end, and a number too large for
    // long long sets error.
    if (error != std::errc() || end != value.data() + value.size() || count < 1) {
        return "--count '" + value + "' is not a number of runs from 1";
    }
    Own(invocation).count = count;
    return std::nullopt;
}

Problem CheckRuns(const Invocation& invocation, const OptionsGiven& given) {
    const RunsOptions& r = OwnValues<RunsOptions>(invocation);
    // Ruled out first, so the checks further down meet --count and --duration only when the meter
    // is the source.
    if (r.fromCsv && (invocation.simulate || invocation.devicePath || r.count || invocation.duration)) {
        return "--from-csv reads a log instead of the meter: it takes no --simulate, --device, --count or --duration";
    }
    if (!r.fromCsv && r.strict) {
        return "--strict is for --from-csv: it refuses a log with damaged lines";
    }
    // Asks which options were typed instead of looking at the rate, because the rate has a default
    // and its value does not tell whether the user gave it.
    if (!r.fromCsv && given.contains("--rate")) {
        return "--rate is for --from-csv: the meter's measurements carry their own time";
    }
    if (r.count && invocation.duration) {
        return "--count and --duration exclude each other";
    }
    if (auto problem = CheckRunOptions(invocation, given)) {
        return problem;
    }
    if (invocation.trigger && r.fromCsv) {
        return "--trigger needs the meter: a log does not record the trigger input";
    }
    return std::nullopt;
}

}  // namespace

CommandEntry RunsCommand() {
    using V = const std::string&;
    using I = Invocation&;
    // --from-csv, --rate, --count and --duration carry no help text of their own; the two usage
    // texts above explain them.
    CommandEntry entry{
        .command = Subcommand::Runs,
        .name = "runs",
        .usage =
            {
                {"runs [--count N | --duration T] [--out FILE] [RUN OPTIONS]",
                 "catches each test run (a pull or a push) in the meter's\n"
                 "measurements, prints one line per finished run (number,\n"
                 "start, peak, verdict) and the statistics at the end"},
                {"runs --from-csv LOG [--rate R] [--strict] [RUN OPTIONS]",
                 "the same over a log file written by the window or by\n"
                 "'tz480k log' (any fields, \".\" or \",\" decimals); time from\n"
                 "the time field, else the record counter, else the line, at\n"
                 "R records a second (default 100/s); lines that are not\n"
                 "records (a line cut by a power loss) are passed over and\n"
                 "counted, the first one named on standard error"},
            },
        .options =
            {
                {.name = "--strict",
                 .help = "a log with such lines is a file error (exit 4)",
                 .take = [](V, I i) -> Problem {
                     Own(i).strict = true;
                     return std::nullopt;
                 }},
                {.name = "--out",
                 .value = "FILE",
                 .help = "appends each run to the runs file FILE (the window's format)",
                 .take = [](V v, I i) { return TakeFileName("--out", v, Own(i).out); }},
                {.name = "--json",
                 .help = "one JSON document at the end instead of the lines (see\n"
                         "README: peak, mean, impulse with the meter's decimals,\n"
                         "times in seconds to the millisecond, start in ISO 8601)",
                 .take = [](V, I i) -> Problem {
                     i.json = true;
                     return std::nullopt;
                 }},
                {.name = "--from-csv",
                 .value = "LOG",
                 .take = [](V v, I i) { return TakeFileName("--from-csv", v, Own(i).fromCsv); }},
                {.name = "--rate", .value = "R", .take = TakeRate},
                {.name = "--count", .value = "N", .take = TakeCount},
                {.name = "--duration", .value = "T", .take = TakeDuration},
            },
        .check = CheckRuns,
    };
    // The options that find and judge runs, after --strict.
    const std::vector<OptionEntry> shared = RunOptionEntries();
    // begin() + 1 counts on --strict being the first entry of the list above. An option put in
    // front of it would move the place where the shared ones go in.
    entry.options.insert(entry.options.begin() + 1, shared.begin(), shared.end());
    return entry;
}

namespace {

// A log of twelve days at 100 records a second; beyond it the file is not a log of the meter.
constexpr std::uintmax_t MaxLogBytes = 512ull * 1024 * 1024;
// Bounds how much of an existing --out file prepare reads to find its last batch.
constexpr std::uintmax_t MaxRunsFileBytes = 64ull * 1024 * 1024;
// Counts records handed over, not lines of the file: 65536 of them, about eleven minutes of a log
// at 100 records a second.
constexpr long EventsEveryLines = 1 << 16;

std::string TimeText(const std::optional<runs::Timestamp>& t) {
    if (!t) {
        return "-";
    }
    char text[48];
    // A year of 0 marks a stamp that has a time of day but no date, which is shown as 14:05:09.250
    // alone.
    if (t->year > 0) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t->year, t->month, t->day, t->hour,
                      t->minute, t->second, t->millisecond);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t->hour, t->minute, t->second, t->millisecond);
    }
    return text;
}

// What runs collects, whichever the source; says each run as it ends.
class RunsReport {
public:
    // Only references to the invocation and the context are kept, options_ pointing into the
    // invocation, so both have to outlive the report.
    RunsReport(const Invocation& invocation, Context& context)
        : invocation_(invocation), options_(OwnValues<RunsOptions>(invocation)), context_(context) {}

    // Settles the detector's settings (the meter's rated capacity gives S when it is not given) and the
    // runs file's batch. False, said, when the settings or the runs file cannot be used.
    bool prepare(std::optional<double> ratedCapacity, ExitCode& failure) {
        const RunsOptions& o = options_;
        SavedRuns saved;
        // The steps build on each other: SettleRuns needs the saved runs and the setup, and the
        // catcher needs the settled settings. Each step that fails sets failure before returning,
        // so the caller can hand it on as the exit code.
        if (!LoadSavedRuns(o.judging, context_, saved)) {
            failure = ExitCode::FileError;
            return false;
        }
        std::optional<runs::Setup> setup;
        // The assignment inside the condition is meant: the setup is read only when one was named,
        // and ReadSetup itself fills in failure.
        if (o.judging.setup && !(setup = ReadSetup(o.judging, context_, failure))) {
            return false;
        }
        const auto settled =
            SettleRuns(o.judging, invocation_.trigger, o.fromCsv.has_value(), saved, setup, ratedCapacity);
        // settled holds either a message or the settings. A message means that the options do not
        // fit together with the saved values, hence the usage exit code.
        if (const auto* problem = std::get_if<std::string>(&settled)) {
            context_.err << "tz480k: " << *problem << '\n';
            failure = ExitCode::Usage;
            return false;
        }
        const RunsSettings& settings = std::get<RunsSettings>(settled);
        // Stands as it is when there is no --out or its file does not exist yet; otherwise the
        // reset below repeats it with a batch number.
        catcher_.reset(settings);
        if (o.out) {
            const runs::FileText existing = runs::ReadUserFile(*o.out, MaxRunsFileBytes);
            if (existing.ok()) {
                // A file whose last batch is 4 makes this call batch 5; a file without a run in it
                // starts at 1.
                const runs::LoadedBatch last = runs::ReadLastBatch(existing.text);
                // Each call of runs is a batch of its own, after those already in the file.
                catcher_.reset(settings, last.runs.empty() ? 1 : last.batch + 1);
            } else if (!existing.missing) {
                context_.err << "tz480k: " << userfile::ShownText(existing.error, std::string::npos) << '\n';
                failure = ExitCode::FileError;
                return false;
            }
        }
        return true;
    }

    // Seconds from one measurement to the next on the meter's clock (the meter's own unless set).
    void setPeriod(double period) { catcher_.setPeriod(period); }

    void take(const runs::Sample& sample, std::optional<runs::Timestamp> stamp, int decimals) {
        // The catcher gives a record only for the sample that finishes a run, and null for the
        // others.
        if (const runs::RunRecord* r = catcher_.take(sample, stamp, decimals)) {
            finished(*r);
        }
    }

    // Called when no more samples come, so that a run the catcher can still finish is reported
    // like the rest. It has to precede conclude, or that run would be absent from the statistics.
    void end() {
        if (const runs::RunRecord* r = catcher_.end()) {
            finished(*r);
        }
    }

    // Signed, so that it compares directly with the --count value.
    [[nodiscard]] long long finishedRuns() const { return static_cast<long long>(catcher_.batch().runs().size()); }

    // The statistics, always; then the exit code: 5 when a run failed its limits, else 4 when a file let
    // the command down (`fileTrouble`: the log held no record, or a damaged line under --strict; or the runs
    // file could not take every run), else 0.
    ExitCode conclude(bool fileTrouble = false) {
        const runs::Statistics s = catcher_.batch().statistics();
        if (invocation_.json) {
            writeJson(s);
        } else {
            writeStatistics(s);
        }
        // options_.out surely holds a name here, since fileFailed_ is set only within the branch
        // of finished that tests it.
        if (fileFailed_) {
            context_.err << "tz480k: not every run reached " << userfile::ShownText(*options_.out, std::string::npos)
                         << '\n';
        }
        // A failed run wins over file trouble: one run out of limits in a log with a damaged line
        // under --strict gives RunsFailed, not FileError.
        if (s.failed > 0) {
            return ExitCode::RunsFailed;
        }
        return fileFailed_ || fileTrouble ? ExitCode::FileError : ExitCode::Done;
    }

private:
    // Says the run at once and appends it to the runs file. Under --json nothing is printed here,
    // because writeJson takes the runs from the batch at the end; the append happens either way.
    void finished(const runs::RunRecord& r) {
        const int decimals = catcher_.decimals();
        if (!invocation_.json) {
            context_.out << "run " << r.run << "  " << TimeText(r.start) << "  peak "
                         << numtext::FixedText(r.result.peak, 15, decimals, context_.separators) << "  "
                         << runs::VerdictWord(r.verdict);
            // The peak is on the line already; another result that failed is named with its value.
            if (r.failedOn && *r.failedOn != runs::Result::Peak) {
                context_.out << ' ' << runs::ResultName(*r.failedOn, r.result) << ' '
                             << number(runs::ValueOf(r.result, *r.failedOn),
                                       *r.failedOn == runs::Result::Duration ? 3 : decimals);
            }
            // endl flushes, so a pipe or a log file shows each run when it ends and not when the
            // buffer fills.
            context_.out << std::endl;
        }
        if (options_.out) {
            // Chosen for each run by the fields it holds, so the header passed along matches the
            // line that goes with it.
            const char* header =
                runs::HasFieldsBesideThePeak(r) ? runs::RunsFileHeaderWithResults : runs::RunsFileHeader;
            const std::string error =
                runs::AppendUserFile(*options_.out, header, runs::RunsFileLine(r, decimals, context_.separators));
            // Said for the first failure only. Later runs are still tried, and the flag below
            // stays set even when one of them gets through, so conclude knows that the file is
            // incomplete.
            if (!error.empty() && !fileFailed_) {
                context_.err << "tz480k: " << userfile::ShownText(error, std::string::npos)
                             << "; the runs are still counted\n";
            }
            fileFailed_ = fileFailed_ || !error.empty();
        }
    }

    // A statistic without a value, such as the mean of no runs, is shown as a dash.
    std::string number(const std::optional<double>& x, int decimals) const {
        return x ? numtext::FixedText(*x, 15, decimals, context_.separators) : std::string("-");
    }

    void writeStatistics(const runs::Statistics& s) {
        // Mean and s get one decimal more than the readings: with readings to 0.1 N, the mean
        // shows hundredths while min, max and range keep tenths. Cp and Cpk are ratios and have
        // two decimals whatever the meter shows.
        const int d = catcher_.decimals();
        context_.out << "runs " << s.count << "  passed " << s.passed << "  failed " << s.failed << "  mean "
                     << number(s.mean, d + 1) << "  s " << number(s.stddev, d + 1) << "  min " << number(s.min, d)
                     << "  max " << number(s.max, d) << "  range " << number(s.range, d) << "  Cp " << number(s.cp, 2)
                     << "  Cpk " << number(s.cpk, 2) << std::endl;
    }

    void writeJson(const runs::Statistics& s) {
        const int d = catcher_.decimals();
        std::string text = "{\"runs\": [";
        bool first = true;
        for (const runs::RunRecord& r : catcher_.batch().runs()) {
            text += first ? "\n  " : ",\n  ";
            first = false;
            text += RunJson(r, d, {.batch = false, .results = options_.judging.results});
        }
        // first is still true when there was no run, which gives "runs": [] on one line; otherwise
        // the closing bracket goes on a line of its own after the last run.
        text += first ? "],\n" : "\n],\n";
        const runs::Limits& limits = catcher_.batch().limits();
        text +=
            " \"limits\": {\"low\": " + RunJsonLimit(limits.low) + ", \"high\": " + RunJsonLimit(limits.high) + "},\n";
        text += " \"statistics\": {\"count\": " + std::to_string(s.count) +
                ", \"passed\": " + std::to_string(s.passed) + ", \"failed\": " + std::to_string(s.failed) +
                ", \"mean\": " + RunJsonNumber(s.mean, d + 1) + ", \"stddev\": " + RunJsonNumber(s.stddev, d + 1) +
                ", \"min\": " + RunJsonNumber(s.min, d) + ", \"max\": " + RunJsonNumber(s.max, d) +
                ", \"range\": " + RunJsonNumber(s.range, d) + ", \"cp\": " + RunJsonNumber(s.cp, 2) +
                ", \"cpk\": " + RunJsonNumber(s.cpk, 2) + "}}\n";
        // Written in one piece, so standard output carries the document and nothing in between.
        context_.out << text << std::flush;
    }

    const Invocation& invocation_;
    const RunsOptions& options_;
    Context& context_;
    RunCatcher catcher_;
    bool fileFailed_ = false;
};

ExitCode RunsFromLog(const Invocation& invocation, Context& context) {
    RunsReport report(invocation, context);
    ExitCode failure = ExitCode::Done;
    // No meter, so no rated capacity to offer. Settings that do not fit are reported before a log
    // of possibly hundreds of megabytes is read.
    if (!report.prepare(std::nullopt, failure)) {
        return failure;
    }
    const RunsOptions& options = OwnValues<RunsOptions>(invocation);
    const std::string& path = *options.fromCsv;
    const std::string shownPath = userfile::ShownText(path, std::string::npos);
    const runs::FileText log = runs::ReadUserFile(path, MaxLogBytes);
    if (!log.ok()) {
        context.err << "tz480k: " << userfile::ShownText(log.error, std::string::npos) << '\n';
        return ExitCode::FileError;
    }
    long taken = 0;
    bool stopped = false;
    // The first records tell the log's period on the meter's clock; they wait until it is known.
    std::vector<runs::LogSample> first;
    bool periodKnown = false;
    // Fixes the period from the records held back, then replays them in their order. The period
    // must be set before the first take, since the catcher works with it from the first sample on.
    const auto settlePeriod = [&] {
        std::vector<double> times;
        for (const runs::LogSample& s : first) {
            times.push_back(s.sample.time);
        }
        // The test for an empty list guards front(), as a log without a record comes here too.
        report.setPeriod(runs::LogPeriod(!first.empty() && first.front().stamp.has_value(), times, options.rate));
        periodKnown = true;
        for (const runs::LogSample& s : first) {
            report.take(s.sample, s.stamp, s.decimals);
        }
        first.clear();
    };
    const runs::LogReading reading = runs::ReadLogSamples(log.text, options.rate, [&](const runs::LogSample& s) {
        // The callback has no way to end the reading, so after a stop it drops whatever is still
        // handed to it; the runs caught so far are reported as usual.
        if (stopped) {
            return;
        }
        if (!periodKnown) {
            first.push_back(s);
            // The record that fills the list is replayed with the others by settlePeriod, so it
            // must not be taken a second time; from the next one on the else branch applies.
            if (first.size() == runs::LogPeriodRecords) {
                settlePeriod();
            }
        } else {
            report.take(s.sample, s.stamp, s.decimals);
        }
        // A long log still gives way to Ctrl+C.
        if (++taken % EventsEveryLines == 0) {
            QCoreApplication::processEvents();
            stopped = context.stop.isRequested();
        }
    });
    // A log with fewer than LogPeriodRecords records never got that far inside the callback.
    // Without this call its records would stay in first and no run would be found.
    if (!periodKnown) {
        settlePeriod();
    }
    if (reading.firstDamagedLine) {
        // As the window reloads its runs file: what is whole counts, the rest is said.
        context.err << "tz480k: " << shownPath << ", line " << *reading.firstDamagedLine << ": not a record of the log";
        // One damaged line reads "(passed over)"; with three, the first is named and "(3 such
        // lines passed over)" follows.
        if (reading.damagedLines > 1) {
            context.err << " (" << reading.damagedLines << " such lines passed over)";
        } else {
            context.err << " (passed over)";
        }
        context.err << '\n';
    }
    // No early return: statistics of zero runs, or a JSON document with an empty list, still come
    // out, and conclude turns the missing records into a file error.
    if (reading.records == 0) {
        context.err << "tz480k: " << shownPath << " holds no record of the log\n";
    }
    report.end();
    return report.conclude(reading.records == 0 || (options.strict && reading.damagedLines > 0));
}

ExitCode RunsFromMeter(const Invocation& invocation, Context& context) {
    // Held by pointer so that the session can be released before the results are written.
    auto session = std::make_unique<MeterSession>(context.backend, invocation.devicePath);
    if (const auto failed = ConnectMeter(*session, context)) {
        return *failed;
    }
    RunLoop loop(*session, context);
    // Comes before prepare, which needs the rated capacity, and before the handler, which needs
    // the decimal places.
    if (!loop.readConfiguration()) {
        return ExitCode::MeterFailed;
    }
    RunsReport report(invocation, context);
    ExitCode failure = ExitCode::Done;
    if (!report.prepare(loop.ratedCapacity(), failure)) {
        return failure;
    }
    const std::optional<long long> count = OwnValues<RunsOptions>(invocation).count;
    bool countReached = false;
    // The handler refers to locals of this function, report and countReached among them, so it is
    // taken off again below before they go out of scope.
    session->setMeasurementHandler([&](const device::LiveMeasurement& live) {
        if (countReached) {
            return;
        }
        // The measurement's arrival, as the window and the log take it, to the millisecond as they do.
        const auto arrived = session->arrival().wall;
        // A time point equal to the epoch means that no arrival was noted; the current clock
        // stands in for it.
        const std::int64_t arrivalMs =
            arrived == std::chrono::system_clock::time_point{}
                ? QDateTime::currentMSecsSinceEpoch()
                : std::chrono::duration_cast<std::chrono::milliseconds>(arrived.time_since_epoch()).count();
        // Milliseconds since the epoch become seconds with a fraction, 1500 giving 1.5, the unit
        // that the sample and LocalTimestamp share.
        const double now = static_cast<double>(arrivalMs) / 1000.0;
        // The value as the meter shows it and a log records it, so that a run judged from the log agrees.
        report.take({runs::AsShown(live.CurrentValue, loop.decimalPlaces()), live.StatusBits, now},
                    runs::LocalTimestamp(now), loop.decimalPlaces());
        // Checked after each take: with --count 20 the measurement that finishes run 20 asks for
        // the stop, and the flag drops those that still arrive while the loop winds down.
        if (count && report.finishedRuns() >= *count) {
            countReached = true;
            context.stop.request();
        }
    });
    loop.run(invocation.duration, std::chrono::milliseconds(100), [] {});
    session->setMeasurementHandler(nullptr);
    session.reset();
    // Once the count is reached, end could add a run beyond the N asked for, so it is called only
    // after a stop by time, by the user or by the meter.
    if (!countReached) {
        report.end();
    }
    const ExitCode result = report.conclude();
    // A lost meter shows in the exit code only when nothing else went wrong; failed runs and file
    // errors keep their own codes.
    if (result == ExitCode::Done && loop.meterWentAway()) {
        return ExitCode::MeterFailed;
    }
    return result;
}

}  // namespace

// Naming a log is what selects the source; CheckRuns has already refused the options that would
// also ask for the meter.
ExitCode RunRuns(const Invocation& invocation, Context& context) {
    return OwnValues<RunsOptions>(invocation).fromCsv ? RunsFromLog(invocation, context)
                                                      : RunsFromMeter(invocation, context);
}

}  // namespace tz::cli
