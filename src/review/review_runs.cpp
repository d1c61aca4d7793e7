/*
 * Replays a stored series through the run detector and gathers the judged runs, each with the
 * sample positions it covers. FindRuns sets the limits before it adds a run, feeds the samples in
 * order and then closes what is still open at the end. RunCurve later cuts a run out of the same
 * series by those positions, and counts time in periods instead of reading the recorded times.
 */
#include "review/review_runs.h"

#include "runs/log_reader.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace tz::review {

std::optional<runs::Timestamp> SampleStamp(const SampleSeries& series, std::size_t index) {
    if (index >= series.size()) {
        return std::nullopt;
    }
    const double t = series.times()[index];
    switch (series.timeSource()) {
        case TimeSource::DateAndTime:
            return runs::PlainTimestamp(t);
        case TimeSource::TimeOnly: {
            // Times count on past midnight, so whole days are taken off first: 90000 s leaves 3600
            // s, which is 01:00:00. The zeroed date then says that only the time of day is known.
            runs::Timestamp stamp = runs::PlainTimestamp(std::fmod(t, 86400.0));
            stamp.year = stamp.month = stamp.day = 0;
            return stamp;
        }
        case TimeSource::Counted:
            break;
    }
    return std::nullopt;
}

double RunsPeriod(const SampleSeries& series) {
    const auto& times = series.times();
    // A log with fewer than LogPeriodRecords records gives what it has; without the min the span
    // would reach past the end of the vector.
    const std::size_t first = std::min(times.size(), runs::LogPeriodRecords);
    return runs::LogPeriod(series.timeSource() != TimeSource::Counted, std::span(times.data(), first), series.rate());
}

ReviewRuns FindRuns(const SampleSeries& series, const runs::DetectorSettings& settings, const runs::Limits& limits,
                    const runs::ResultLimits& others) {
    ReviewRuns found;
    found.batch.setLimits(limits);
    found.batch.setResultLimits(others);
    runs::DetectorSettings onMeterClock = settings;
    onMeterClock.period = RunsPeriod(series);
    runs::Detector detector(onMeterClock);
    const auto& times = series.times();
    const auto& values = series.values();
    const auto& status = series.status();
    const auto& decimals = series.decimals();
    std::size_t runFirst = 0;
    bool wasInRun = false;
    int shown = 3;
    const auto finished = [&](const runs::RunResult& result) {
        // runFirst still holds the start of the run being closed, because the loop moves it only
        // after the result of feed has been handled.
        found.batch.add(runs::AsShown(result, shown), SampleStamp(series, runFirst));
        RunSpan span;
        span.first = runFirst;
        // Result indices count from the run's start: a run starting at sample 200 with endIndex 40
        // ends at sample 240.
        span.last = std::min(runFirst + static_cast<std::size_t>(result.endIndex), series.size() - 1);
        span.peak = std::min(runFirst + static_cast<std::size_t>(result.peakIndex), series.size() - 1);
        span.period = onMeterClock.period;
        found.spans.push_back(span);
    };
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Must precede feed: a run is rounded to the decimals of the sample that closes it, or of
        // the last sample when finish closes it.
        shown = decimals[i];
        if (auto result = detector.feed({values[i], status[i], times[i]})) {
            finished(*result);
        }
        if (detector.inRun() && !wasInRun) {
            runFirst = i;
        }
        wasInRun = detector.inRun();
    }
    if (auto result = detector.finish()) {
        finished(*result);
    }
    return found;
}

void RunCurve(const SampleSeries& series, const RunSpan& span, bool alignAtPeak, double before, double after,
              std::vector<CurvePoint>& out) {
    out.clear();
    if (span.first >= series.size()) {
        return;
    }
    // On the meter's clock, as the run was measured: sample i lies (i - zero) periods from the zero.
    const auto count = [&span](double seconds) {
        // Rounds up to whole samples, 0.025 s at a period of 0.01 s giving 3; the small
        // subtraction keeps a quotient a hair above 3 from becoming 4. Negative times give 0.
        return static_cast<std::size_t>(std::max(0.0, std::ceil(seconds / span.period - 1e-9)));
    };
    const std::size_t zero = alignAtPeak ? span.peak : span.first;
    // The min keeps the unsigned subtraction from wrapping: a run starting at sample 5 with 8
    // samples asked for begins at 0.
    const std::size_t first = span.first - std::min(span.first, count(before));
    const std::size_t last = std::min(series.size(), span.last + count(after));
    for (std::size_t i = first; i < last; ++i) {
        out.push_back({(static_cast<double>(i) - static_cast<double>(zero)) * span.period, series.values()[i]});
    }
}

}  // namespace tz::review
