#pragma once

#include "device/meter_model.h"
#include "device/simulated_backend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tz::test {

// The simulated meter's n-th measurement (t = n × 10 ms after it was plugged in) carries forceAt(t), so
// records of consecutive measurements, none lost and none twice, follow that sequence from some n0 on. This
// tells records lost from a slow machine, which only has fewer of them.
struct MeasurementRun {
    std::optional<long> firstMeasurement;  // n0, when every record fits
    std::size_t longestFit = 0;            // otherwise: how many records from the start fit at best
};

// `values` are the records' value fields as written ("95.49"); each is compared within half a unit of its
// last decimal. `latestStart` bounds n0: the meter sends no more than one measurement per 10 ms since it was
// plugged in.
inline MeasurementRun FollowSimulatedMeasurements(const std::vector<std::string>& values, long latestStart) {
    std::vector<double> numbers;
    std::vector<double> tolerances;
    for (const std::string& text : values) {
        const std::size_t point = text.find('.');
        const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
        numbers.push_back(std::strtod(text.c_str(), nullptr));
        tolerances.push_back(0.5 * std::pow(10.0, -decimals) + 1e-4);
    }
    MeasurementRun run;
    for (long n0 = 0; n0 <= latestStart; ++n0) {
        std::size_t k = 0;
        for (; k < numbers.size(); ++k) {
            const long n = n0 + static_cast<long>(k);
            const auto force = static_cast<float>(device::MeterModel::forceAt(
                static_cast<double>(n * device::SimulatedHidBackend::MeasurementIntervalMs) / 1000.0));
            if (std::abs(numbers[k] - force) > tolerances[k]) {
                break;
            }
        }
        if (k == numbers.size()) {
            run.firstMeasurement = n0;
            return run;
        }
        run.longestFit = std::max(run.longestFit, k);
    }
    return run;
}

}  // namespace tz::test
