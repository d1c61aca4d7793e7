#pragma once

#include "review/sample_series.h"
#include "runs/batch.h"
#include "runs/detector.h"
#include "runs/results.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace tz::review {

// Where a run lies among the samples of the series.
struct RunSpan {
    std::size_t first = 0;              // its start sample
    std::size_t last = 0;               // its end sample
    std::size_t peak = 0;               // the sample of its peak
    double period = runs::MeterPeriod;  // seconds from one of its samples to the next, on the meter's clock
};

// The runs of a whole file, as tz480k runs --from-csv finds and judges them for the same settings.
struct ReviewRuns {
    runs::Batch batch;
    std::vector<RunSpan> spans;  // one per run of the batch, in the same order
};

// The date and time a sample's record carried; none for a log without a time field.
[[nodiscard]] std::optional<runs::Timestamp> SampleStamp(const SampleSeries& series, std::size_t index);

// Seconds from one record of the series to the next on the meter's clock (runs::LogPeriod of its first records).
[[nodiscard]] double RunsPeriod(const SampleSeries& series);

// Detects and judges every run of the series (again, after a change of settings), within a run on the meter's
// clock (RunsPeriod), whatever period `settings` holds: breaks, the window's mean and the force at a time as
// `settings` asks, each run judged on its peak against `limits` and on the other results against `others`.
[[nodiscard]] ReviewRuns FindRuns(const SampleSeries& series, const runs::DetectorSettings& settings,
                                  const runs::Limits& limits, const runs::ResultLimits& others = {});

// A run's curve from `before` seconds ahead of its start to `after` seconds past its end, its time measured
// from the start (alignAtPeak false) or from the peak on the meter's clock.
void RunCurve(const SampleSeries& series, const RunSpan& span, bool alignAtPeak, double before, double after,
              std::vector<CurvePoint>& out);

}  // namespace tz::review
