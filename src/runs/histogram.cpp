/*
 * Sorts the finite values into equal bins with round edges; NaN and infinities are dropped first,
 * and with nothing left the result has no counts. RoundStep turns a raw width into the round one
 * that the edges are built on.
 */
#include "runs/histogram.h"

#include <algorithm>
#include <cmath>

namespace tz::runs {

double RoundStep(double x) {
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // A hair of tolerance, so that 0.3 / 3 does not become 0.2 through its last bit.
        if (m * power >= x * (1.0 - 1e-12)) {
            return m * power;
        }
    }
    return 10.0 * power;
}

Histogram MakeHistogram(std::span<const double> values) {
    Histogram h;
    std::vector<double> finite;
    finite.reserve(values.size());
    for (const double v : values) {
        if (std::isfinite(v)) {
            finite.push_back(v);
        }
    }
    if (finite.empty()) {
        return h;
    }
    const auto [lo, hi] = std::minmax_element(finite.begin(), finite.end());
    const double n = static_cast<double>(finite.size());
    // Eight values from 3 to 17: 3 + 1 = 4 bins, raw width 3.5, rounded up to 5, first edge 0, and
    // floor(17 / 5) + 1 = 4 counts.
    const double bins = std::ceil(std::log2(n)) + 1.0;
    const double span = *hi - *lo;
    // Equal values still get a bin of a sensible width around them.
    const double raw = span > 0.0 ? span / bins : std::max(std::abs(*lo) * 0.01, 1e-9);
    h.width = RoundStep(raw);
    h.first = std::floor(*lo / h.width) * h.width;
    const auto count = static_cast<std::size_t>(std::floor((*hi - h.first) / h.width)) + 1;
    h.counts.assign(std::min<std::size_t>(count, 1000), 0);
    for (const double v : finite) {
        auto i = static_cast<std::size_t>(std::floor((v - h.first) / h.width));
        // An index past the last bin is counted in the last one.
        h.counts[std::min(i, h.counts.size() - 1)] += 1;
    }
    return h;
}

}  // namespace tz::runs
