#pragma once

// Value scales with round ends and round steps, for the Chart page and the report's pictures.

namespace tz::app {

// A value scale with round ends and ticks at round steps (1, 2, 2.5 or 5 times a power of ten) that takes in
// low .. high with about `ticks` ticks.
struct NiceScale {
    double low;
    double high;
    int ticks;
};
[[nodiscard]] NiceScale NiceScaleFor(double low, double high, int ticks);

// The automatic value scale: from the lowest to the highest value drawn, widened to round ends.
[[nodiscard]] NiceScale AutoValueScale(double lowest, double highest);

// Decimals that tell ticks this far apart from one another.
[[nodiscard]] int DecimalsForInterval(double interval);

}  // namespace tz::app
