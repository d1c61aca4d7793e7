/*
 * Reduces a time span of a measurement history to a curve small enough to draw. The span's time
 * limits become a range of sample indices, whose peaks are found first; then either the samples
 * are copied or a cursor moves forward through them column by column. The history's kept extremes
 * do the heavy work, so a column needn't visit each of its samples.
 */
#include "history/decimation.h"

#include <algorithm>
#include <cmath>

namespace tz::history {

void FindPeaks(const MeasurementHistory& history, std::size_t first, std::size_t last, Curve& out) {
    out.highest.reset();
    out.lowest.reset();
    const MinMax extremes = history.minMax(first, last);
    if (!extremes.valid()) {
        return;
    }
    // The target is a value the history itself stored, so an exact float comparison finds it.
    const auto peakAt = [&](float target) -> std::optional<Peak> {
        const std::size_t i = history.find(first, last, target);
        return i < last ? std::optional(Peak{history.timeAt(i), target}) : std::nullopt;
    };
    out.highest = peakAt(extremes.maximum);
    out.lowest = peakAt(extremes.minimum);
}

void DecimateSpan(const MeasurementHistory& history, std::int64_t startMs, std::int64_t endMs, int columns,
                  Curve& out) {
    out.points.clear();
    out.highest.reset();
    out.lowest.reset();
    const std::size_t first = history.lowerBound(startMs);
    const std::size_t last = history.lowerBound(endMs);
    out.firstIndex = first;
    out.sampleCount = last - first;
    if (first >= last || columns <= 0 || endMs <= startMs) {
        return;
    }
    FindPeaks(history, first, last, out);

    if (out.sampleCount <= 2 * static_cast<std::size_t>(columns)) {
        for (std::size_t i = first; i < last; ++i) {
            const float v = history.valueAt(i);
            if (std::isfinite(v)) {
                out.points.push_back({static_cast<double>(history.timeAt(i)), v});
            }
        }
        return;
    }

    const double width = static_cast<double>(endMs - startMs) / columns;
    // One column more than asked, since anchored columns straddle both ends of the span.
    const double anchor = std::floor(static_cast<double>(startMs) / width) * width;
    std::size_t from = first;
    bool havePrevious = false;
    float previous = 0.0f;
    for (int c = 0; c <= columns && from < last; ++c) {
        const double columnEnd = anchor + (c + 1) * width;
        // Sample times are whole milliseconds, so rounding up keeps the column's end exclusive:
        // with an end of 1033.3 the limit is 1034, and a sample at 1033 still belongs here.
        const auto endTime = static_cast<std::int64_t>(std::ceil(columnEnd));
        const std::size_t to = std::min(last, history.lowerBound(endTime));
        if (to <= from) {
            continue;
        }
        const MinMax mm = history.minMax(from, to);
        // Moved on before the validity test, or a column without finite values would hand its
        // samples to the next one.
        from = to;
        if (!mm.valid()) {
            continue;
        }
        // The column's centre, kept inside the span: for a column 1000 to 1100 and a span starting
        // at 1080, the centre 1050 becomes 1080.
        const double x =
            std::max(static_cast<double>(startMs), std::min(columnEnd - width / 2, static_cast<double>(endMs)));
        if (mm.minimum == mm.maximum) {
            out.points.push_back({x, mm.minimum});
            previous = mm.minimum;
        } else {
            // After a previous value of 5, a column from 1 to 6 draws 6 first (distance 1 against
            // 4), then 1, which the next column joins on to.
            const bool risingFirst =
                !havePrevious || std::abs(previous - mm.minimum) <= std::abs(previous - mm.maximum);
            const float a = risingFirst ? mm.minimum : mm.maximum;
            const float b = risingFirst ? mm.maximum : mm.minimum;
            out.points.push_back({x, a});
            out.points.push_back({x, b});
            previous = b;
        }
        havePrevious = true;
    }
}

}  // namespace tz::history
