#include "cli/commands.h"
#include "cli/run_loop.h"
#include "platform/local_time.h"

#include "runs/batch.h"
#include "runs/detector.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"
#include "userfile/shown_text.h"

#include <QCoreApplication>
#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace tz::cli {

namespace {

// A log of twelve days at 100 records a second; beyond it the file is not a log of the meter.
constexpr std::uintmax_t MaxLogBytes = 512ull * 1024 * 1024;
constexpr std::uintmax_t MaxRunsFileBytes = 64ull * 1024 * 1024;
constexpr long EventsEveryLines = 1 << 16;

// A number of a run as the runs file and the table write it, with its decimals and no float noise.
std::string Json(double x, int decimals) {
    if (!std::isfinite(x)) {
        return "null";
    }
    return numtext::FixedText(x, 15, decimals, {".", ""});
}

std::string Json(const std::optional<double>& x, int decimals) {
    return x ? Json(*x, decimals) : "null";
}

// A run's start in ISO 8601, as the MQTT documents write times: "2026-12-17T15:43:27.604+01:00" in the
// PC's local time with its offset from UTC then; a log with times but no dates gives "15:43:27.604".
std::string JsonTime(const std::optional<runs::Timestamp>& t) {
    if (!t) {
        return "null";
    }
    char text[64];
    if (t->year <= 0) {
        std::snprintf(text, sizeof text, "\"%02d:%02d:%02d.%03d\"", t->hour, t->minute, t->second, t->millisecond);
        return text;
    }
    std::tm local{};
    local.tm_year = t->year - 1900;
    local.tm_mon = t->month - 1;
    local.tm_mday = t->day;
    local.tm_hour = t->hour;
    local.tm_min = t->minute;
    local.tm_sec = t->second;
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    const long offset = moment != static_cast<std::time_t>(-1) ? platform::LocalTimeOf(moment).utcOffsetSeconds : 0;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld\"", t->year, t->month, t->day,
                  t->hour, t->minute, t->second, t->millisecond, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

std::string TimeText(const std::optional<runs::Timestamp>& t) {
    if (!t) {
        return "-";
    }
    char text[48];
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
    RunsReport(const Invocation& invocation, Context& context) : invocation_(invocation), context_(context) {}

    // Settles the detector's settings (the meter's rated capacity gives S when it is not given) and the
    // runs file's batch. False, said, when the settings or the runs file cannot be used.
    bool prepare(std::optional<double> ratedCapacity, ExitCode& failure) {
        const RunsOptions& o = invocation_.runs;
        runs::DetectorSettings s = runs::DefaultSettings(ratedCapacity);
        s.direction = o.down ? runs::Direction::Down : runs::Direction::Up;
        s.trigger = invocation_.trigger;
        if (o.down) {
            s.start = -s.start;
            s.end = -s.end;
        }
        if (o.start) {
            s.start = *o.start;
            s.end = o.end ? *o.end : *o.start / 2.0;
        } else if (o.end) {
            s.end = *o.end;
        }
        s.hold = o.hold.value_or(s.hold);
        s.minDuration = o.minDuration.value_or(s.minDuration);
        if (!runs::Valid(s)) {
            context_.err << "tz480k: the end threshold " << s.end << " must lie " << (o.down ? "above" : "below")
                         << " the start threshold " << s.start << '\n';
            failure = ExitCode::Usage;
            return false;
        }
        detector_.reset(s);
        batch_.setLimits({o.low, o.high});
        if (o.out) {
            const runs::FileText existing = runs::ReadUserFile(*o.out, MaxRunsFileBytes);
            if (existing.ok()) {
                const runs::LoadedBatch last = runs::ReadLastBatch(existing.text);
                // Each call of runs is a batch of its own, after those already in the file.
                batch_ = runs::Batch(last.runs.empty() ? 1 : last.batch + 1);
                batch_.setLimits({o.low, o.high});
            } else if (!existing.missing) {
                context_.err << "tz480k: " << userfile::ShownText(existing.error, std::string::npos) << '\n';
                failure = ExitCode::FileError;
                return false;
            }
        }
        return true;
    }

    void take(const runs::Sample& sample, std::optional<runs::Timestamp> stamp, int decimals) {
        decimals_ = decimals;
        if (auto result = detector_.feed(sample)) {
            finished(*result);
        }
        // A run starts at the sample that opened it; no sample ends one run and opens the next.
        if (detector_.inRun() && !wasInRun_) {
            runStamp_ = stamp;
        }
        wasInRun_ = detector_.inRun();
    }

    void end() {
        if (auto result = detector_.finish()) {
            finished(*result);
        }
        wasInRun_ = false;
    }

    [[nodiscard]] long long finishedRuns() const { return static_cast<long long>(batch_.runs().size()); }

    // The statistics, always; then the exit code: 5 when a run failed its limits, else 4 when a file let
    // the command down (`fileTrouble`: the log held no record, or a damaged line under --strict; or the runs
    // file could not take every run), else 0.
    ExitCode conclude(bool fileTrouble = false) {
        const runs::Statistics s = batch_.statistics();
        if (invocation_.json) {
            writeJson(s);
        } else {
            writeStatistics(s);
        }
        if (fileFailed_) {
            context_.err << "tz480k: not every run reached "
                         << userfile::ShownText(*invocation_.runs.out, std::string::npos) << '\n';
        }
        if (s.failed > 0) {
            return ExitCode::RunsFailed;
        }
        return fileFailed_ || fileTrouble ? ExitCode::FileError : ExitCode::Done;
    }

private:
    void finished(const runs::RunResult& result) {
        const runs::RunRecord& r = batch_.add(runs::AsShown(result, decimals_), runStamp_);
        if (!invocation_.json) {
            context_.out << "run " << r.run << "  " << TimeText(r.start) << "  peak "
                         << numtext::FixedText(r.result.peak, 15, decimals_, context_.separators) << "  "
                         << runs::VerdictWord(r.verdict) << std::endl;
        }
        if (invocation_.runs.out) {
            const std::string error = runs::AppendUserFile(*invocation_.runs.out, runs::RunsFileHeader,
                                                           runs::RunsFileLine(r, decimals_, context_.separators));
            if (!error.empty() && !fileFailed_) {
                context_.err << "tz480k: " << userfile::ShownText(error, std::string::npos)
                             << "; the runs are still counted\n";
            }
            fileFailed_ = fileFailed_ || !error.empty();
        }
    }

    std::string number(const std::optional<double>& x, int decimals) const {
        return x ? numtext::FixedText(*x, 15, decimals, context_.separators) : std::string("-");
    }

    void writeStatistics(const runs::Statistics& s) {
        context_.out << "runs " << s.count << "  passed " << s.passed << "  failed " << s.failed << "  mean "
                     << number(s.mean, decimals_ + 1) << "  s " << number(s.stddev, decimals_ + 1) << "  min "
                     << number(s.min, decimals_) << "  max " << number(s.max, decimals_) << "  range "
                     << number(s.range, decimals_) << "  Cp " << number(s.cp, 2) << "  Cpk " << number(s.cpk, 2)
                     << std::endl;
    }

    void writeJson(const runs::Statistics& s) {
        const int d = decimals_;
        std::string text = "{\"runs\": [";
        bool first = true;
        for (const runs::RunRecord& r : batch_.runs()) {
            text += first ? "\n  " : ",\n  ";
            first = false;
            text += "{\"run\": " + std::to_string(r.run) + ", \"start\": " + JsonTime(r.start) +
                    ", \"duration\": " + Json(r.result.duration, 3) + ", \"peak\": " + Json(r.result.peak, d) +
                    ", \"peakTime\": " + Json(r.result.peakTime, 3) + ", \"mean\": " + Json(r.result.mean, d) +
                    ", \"impulse\": " + Json(r.result.impulse, d) + ", \"verdict\": \"" + runs::VerdictWord(r.verdict) +
                    "\"}";
        }
        text += first ? "],\n" : "\n],\n";
        const runs::Limits& limits = batch_.limits();
        text += " \"limits\": {\"low\": " + JsonLimit(limits.low) + ", \"high\": " + JsonLimit(limits.high) + "},\n";
        text += " \"statistics\": {\"count\": " + std::to_string(s.count) +
                ", \"passed\": " + std::to_string(s.passed) + ", \"failed\": " + std::to_string(s.failed) +
                ", \"mean\": " + Json(s.mean, d + 1) + ", \"stddev\": " + Json(s.stddev, d + 1) +
                ", \"min\": " + Json(s.min, d) + ", \"max\": " + Json(s.max, d) + ", \"range\": " + Json(s.range, d) +
                ", \"cp\": " + Json(s.cp, 2) + ", \"cpk\": " + Json(s.cpk, 2) + "}}\n";
        context_.out << text << std::flush;
    }

    static std::string JsonLimit(const std::optional<double>& limit) {
        return limit ? numtext::GeneralText(*limit, 15, {".", ""}) : std::string("null");
    }

    const Invocation& invocation_;
    Context& context_;
    runs::Detector detector_;
    runs::Batch batch_;
    std::optional<runs::Timestamp> runStamp_;
    bool wasInRun_ = false;
    int decimals_ = 3;
    bool fileFailed_ = false;
};

ExitCode RunsFromLog(const Invocation& invocation, Context& context) {
    RunsReport report(invocation, context);
    ExitCode failure = ExitCode::Done;
    if (!report.prepare(std::nullopt, failure)) {
        return failure;
    }
    const std::string& path = *invocation.runs.fromCsv;
    const std::string shownPath = userfile::ShownText(path, std::string::npos);
    const runs::FileText log = runs::ReadUserFile(path, MaxLogBytes);
    if (!log.ok()) {
        context.err << "tz480k: " << userfile::ShownText(log.error, std::string::npos) << '\n';
        return ExitCode::FileError;
    }
    long taken = 0;
    bool stopped = false;
    const runs::LogReading reading =
        runs::ReadLogSamples(log.text, invocation.runs.rate, [&](const runs::LogSample& s) {
            if (stopped) {
                return;
            }
            report.take(s.sample, s.stamp, s.decimals);
            // A long log still gives way to Ctrl+C.
            if (++taken % EventsEveryLines == 0) {
                QCoreApplication::processEvents();
                stopped = context.stop.isRequested();
            }
        });
    if (reading.firstDamagedLine) {
        // As the window reloads its runs file: what is whole counts, the rest is said.
        context.err << "tz480k: " << shownPath << ", line " << *reading.firstDamagedLine << ": not a record of the log";
        if (reading.damagedLines > 1) {
            context.err << " (" << reading.damagedLines << " such lines passed over)";
        } else {
            context.err << " (passed over)";
        }
        context.err << '\n';
    }
    if (reading.records == 0) {
        context.err << "tz480k: " << shownPath << " holds no record of the log\n";
    }
    report.end();
    return report.conclude(reading.records == 0 || (invocation.runs.strict && reading.damagedLines > 0));
}

ExitCode RunsFromMeter(const Invocation& invocation, Context& context) {
    auto session = std::make_unique<MeterSession>(context.backend, invocation.devicePath);
    if (const auto failed = ConnectMeter(*session, context)) {
        return *failed;
    }
    RunLoop loop(*session, context);
    if (!loop.readConfiguration()) {
        return ExitCode::MeterFailed;
    }
    RunsReport report(invocation, context);
    ExitCode failure = ExitCode::Done;
    if (!report.prepare(loop.ratedCapacity(), failure)) {
        return failure;
    }
    bool countReached = false;
    session->setMeasurementHandler([&](const device::LiveMeasurement& live) {
        if (countReached) {
            return;
        }
        const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        report.take({live.CurrentValue, live.StatusBits, now}, runs::LocalTimestamp(now), loop.decimalPlaces());
        if (invocation.runs.count && report.finishedRuns() >= *invocation.runs.count) {
            countReached = true;
            context.stop.request();
        }
    });
    loop.run(invocation.duration, std::chrono::milliseconds(100), [] {});
    session->setMeasurementHandler(nullptr);
    session.reset();
    if (!countReached) {
        report.end();
    }
    const ExitCode result = report.conclude();
    if (result == ExitCode::Done && loop.meterWentAway()) {
        return ExitCode::MeterFailed;
    }
    return result;
}

}  // namespace

ExitCode RunRuns(const Invocation& invocation, Context& context) {
    return invocation.runs.fromCsv ? RunsFromLog(invocation, context) : RunsFromMeter(invocation, context);
}

}  // namespace tz::cli
