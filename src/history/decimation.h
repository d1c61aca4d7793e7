#pragma once

#include "history/measurement_history.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tz::history {

// A point of the curve: time in milliseconds since the Unix epoch (as a double, what a chart axis takes)
// and value.
struct CurvePoint {
    double timeMs = 0.0;
    float value = 0.0f;
};

// The largest or smallest value of a span and the arrival time of its first sample with that value.
struct Peak {
    std::int64_t timeMs = 0;
    float value = 0.0f;
};

// The curve of a span as drawn: at most two points per pixel column however many samples the span holds.
struct Curve {
    std::vector<CurvePoint> points;
    std::optional<Peak> highest;
    std::optional<Peak> lowest;
    std::size_t sampleCount = 0;  // samples in the span
    std::size_t firstIndex = 0;   // the span's samples are firstIndex .. firstIndex + sampleCount - 1
};

// The time span [startMs, endMs) split into `columns` pixel columns. Columns are anchored to whole multiples
// of their width on the clock, so that a span sliding forward keeps the same columns and the drawn curve does
// not shimmer from one frame to the next.
//
// When the span holds no more than two samples per column every sample is a point, at its own time. Otherwise
// each column that holds samples gives its smallest and largest value, in the order that joins on to the
// previous column with the shorter line; no minimum or maximum of any column is lost. Samples whose values
// are not finite numbers are left out.
//
// `out` is reused so that a frame allocates nothing once the vectors have grown.
void DecimateSpan(const MeasurementHistory& history, std::int64_t startMs, std::int64_t endMs, int columns, Curve& out);

// The peaks of the samples first .. last - 1 (none when none of them is a finite number).
void FindPeaks(const MeasurementHistory& history, std::size_t first, std::size_t last, Curve& out);

}  // namespace tz::history
