#pragma once

#include <span>
#include <vector>

namespace tz::runs {

// Bins of equal width [first + i * width, first + (i + 1) * width). The number of bins follows Sturges'
// rule (ceil(log2 n) + 1), then the width is rounded up to 1, 2, 2.5 or 5 times a power of ten and the
// first edge down to a multiple of it, so that every edge is a round number.
struct Histogram {
    double first = 0.0;
    double width = 1.0;
    std::vector<int> counts;

    [[nodiscard]] double edge(std::size_t i) const { return first + static_cast<double>(i) * width; }
};

[[nodiscard]] Histogram MakeHistogram(std::span<const double> values);

// The smallest of 1, 2, 2.5, 5 times a power of ten that is at least x (x > 0).
[[nodiscard]] double RoundStep(double x);

}  // namespace tz::runs
