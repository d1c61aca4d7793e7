#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace tz::runs {

// The figures of an individuals chart (X chart with moving ranges) of a sequence of results, oldest first.
struct ControlChart {
    double centre = 0.0;              // the mean of the values
    double meanMovingRange = 0.0;     // the mean of |x[i] - x[i-1]|
    double lower = 0.0;               // centre - 2.66 * mean moving range
    double upper = 0.0;               // centre + 2.66 * mean moving range
    std::vector<std::size_t> beyond;  // the places of the values outside [lower, upper], in order
};

// 2.66 = 3 / d2, d2 = 1.128 for moving ranges of two.
inline constexpr double MovingRangeFactor = 2.66;

// Absent below two values (no moving range).
[[nodiscard]] std::optional<ControlChart> IndividualsChart(std::span<const double> values);

}  // namespace tz::runs
