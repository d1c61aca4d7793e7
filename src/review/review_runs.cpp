#include "review/review_runs.h"

#include "runs/log_reader.h"

#include <cmath>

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
            runs::Timestamp stamp = runs::PlainTimestamp(std::fmod(t, 86400.0));
            stamp.year = stamp.month = stamp.day = 0;
            return stamp;
        }
        case TimeSource::Counted:
            break;
    }
    return std::nullopt;
}

ReviewRuns FindRuns(const SampleSeries& series, const runs::DetectorSettings& settings, const runs::Limits& limits) {
    ReviewRuns found;
    found.batch.setLimits(limits);
    runs::Detector detector(settings);
    const auto& times = series.times();
    const auto& values = series.values();
    const auto& status = series.status();
    const auto& decimals = series.decimals();
    std::size_t runFirst = 0;
    bool wasInRun = false;
    int shown = 3;
    const auto finished = [&](const runs::RunResult& result) {
        const runs::RunRecord& r = found.batch.add(runs::AsShown(result, shown), SampleStamp(series, runFirst));
        RunSpan span;
        span.first = runFirst;
        span.last = series.indexAtOrAfter(result.start + result.duration);
        span.peak = series.indexAtOrAfter(result.start + result.peakTime);
        // The peak's time is the sample's own; the first sample of that time with the peak's value.
        for (std::size_t i = span.first; i <= span.last && i < series.size(); ++i) {
            if (values[i] == result.peak) {
                span.peak = i;
                break;
            }
        }
        span.last = std::min(span.last, series.size() - 1);
        span.peak = std::min(span.peak, series.size() - 1);
        (void)r;
        found.spans.push_back(span);
    };
    for (std::size_t i = 0; i < times.size(); ++i) {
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
    const auto& times = series.times();
    const double zero = times[alignAtPeak ? span.peak : span.first];
    const std::size_t first = series.indexAtOrAfter(times[span.first] - before);
    const std::size_t last = series.indexAtOrAfter(times[span.last] + after);
    for (std::size_t i = first; i < last && i < series.size(); ++i) {
        out.push_back({times[i] - zero, series.values()[i]});
    }
}

}  // namespace tz::review
