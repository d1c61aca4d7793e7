/*
 * Works out the centre, the limits and the outlying points of an individuals chart in two passes,
 * as the limits need all values first.
 */
#include "runs/control_chart.h"

#include <cmath>

namespace tz::runs {

std::optional<ControlChart> IndividualsChart(std::span<const double> values) {
    if (values.size() < 2) {
        return std::nullopt;
    }
    ControlChart chart;
    double sum = 0.0;
    double ranges = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        if (i > 0) {
            ranges += std::fabs(values[i] - values[i - 1]);
        }
    }
    chart.centre = sum / static_cast<double>(values.size());
    // One range fewer than values: 10, 12, 11 have ranges 2 and 1, mean 1.5, so the limits are 11
    // ± 3.99.
    chart.meanMovingRange = ranges / static_cast<double>(values.size() - 1);
    chart.lower = chart.centre - MovingRangeFactor * chart.meanMovingRange;
    chart.upper = chart.centre + MovingRangeFactor * chart.meanMovingRange;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // A value exactly on a limit is within.
        if (values[i] < chart.lower || values[i] > chart.upper) {
            chart.beyond.push_back(i);
        }
    }
    return chart;
}

}  // namespace tz::runs
