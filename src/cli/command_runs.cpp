#include "cli/commands.h"
#include "cli/run_loop.h"

#include "runs/batch.h"
#include "runs/detector.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"

#include <QCoreApplication>
#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace tz::cli {

namespace {

// A log of twelve days at 100 records a second; beyond it the file is not a log of the meter.
constexpr std::uintmax_t MaxLogBytes = 512ull * 1024 * 1024;
constexpr std::uintmax_t MaxRunsFileBytes = 64ull * 1024 * 1024;
constexpr long EventsEveryLines = 1 << 16;

std::string Json(double x) {
    if (!std::isfinite(x)) {
        return "null";
    }
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, x);
    return error == std::errc() ? std::string(text, end) : "null";
}

std::string Json(const std::optional<double>& x) {
    return x ? Json(*x) : "null";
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
                context_.err << "tz480k: " << existing.error << '\n';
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

    ExitCode conclude() {
        const runs::Statistics s = batch_.statistics();
        if (invocation_.json) {
            writeJson(s);
        } else {
            writeStatistics(s);
        }
        if (fileFailed_) {
            context_.err << "tz480k: not every run reached " << *invocation_.runs.out << '\n';
            return ExitCode::FileError;
        }
        return s.failed > 0 ? ExitCode::RunsFailed : ExitCode::Done;
    }

private:
    void finished(const runs::RunResult& result) {
        const runs::RunRecord& r = batch_.add(result, runStamp_);
        if (!invocation_.json) {
            context_.out << "run " << r.run << "  " << TimeText(r.start) << "  peak "
                         << numtext::FixedText(r.result.peak, 15, decimals_, context_.separators) << "  "
                         << runs::VerdictWord(r.verdict) << std::endl;
        }
        if (invocation_.runs.out) {
            const std::string error = runs::AppendUserFile(*invocation_.runs.out, runs::RunsFileHeader,
                                                           runs::RunsFileLine(r, decimals_, context_.separators));
            if (!error.empty() && !fileFailed_) {
                context_.err << "tz480k: " << error << "; the runs are still counted\n";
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
        std::string text = "{\"runs\": [";
        bool first = true;
        for (const runs::RunRecord& r : batch_.runs()) {
            text += first ? "\n  " : ",\n  ";
            first = false;
            text += "{\"run\": " + std::to_string(r.run) + ", \"start\": " + Json(r.result.start) +
                    ", \"duration\": " + Json(r.result.duration) + ", \"peak\": " + Json(r.result.peak) +
                    ", \"peakTime\": " + Json(r.result.peakTime) + ", \"mean\": " + Json(r.result.mean) +
                    ", \"impulse\": " + Json(r.result.impulse) + ", \"verdict\": \"" + runs::VerdictWord(r.verdict) +
                    "\"}";
        }
        text += first ? "],\n" : "\n],\n";
        text += " \"statistics\": {\"count\": " + std::to_string(s.count) +
                ", \"passed\": " + std::to_string(s.passed) + ", \"failed\": " + std::to_string(s.failed) +
                ", \"mean\": " + Json(s.mean) + ", \"stddev\": " + Json(s.stddev) + ", \"min\": " + Json(s.min) +
                ", \"max\": " + Json(s.max) + ", \"range\": " + Json(s.range) + ", \"cp\": " + Json(s.cp) +
                ", \"cpk\": " + Json(s.cpk) + "}}\n";
        context_.out << text << std::flush;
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
    const runs::FileText log = runs::ReadUserFile(path, MaxLogBytes);
    if (!log.ok()) {
        context.err << "tz480k: " << log.error << '\n';
        return ExitCode::FileError;
    }
    long taken = 0;
    bool stopped = false;
    const auto bad = runs::ReadLogSamples(log.text, invocation.runs.rate, [&](const runs::LogSample& s) {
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
    if (bad) {
        context.err << "tz480k: " << path << ", line " << *bad << ": not a record of the log\n";
        return ExitCode::FileError;
    }
    report.end();
    return report.conclude();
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
