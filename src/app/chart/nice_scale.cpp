#include "app/chart/nice_scale.h"

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

// Ticks of the automatic scale: seven take in 0 .. 1146 as 0 .. 1200 in steps of 200.
constexpr int AutoValueTicks = 7;

}  // namespace

int DecimalsForInterval(double interval) {
    if (!(interval > 0.0)) {
        return 0;
    }
    return std::clamp(static_cast<int>(std::ceil(-std::log10(interval) - 1e-9)), 0, 6);
}

NiceScale AutoValueScale(double lowest, double highest) {
    if (!std::isfinite(lowest) || !std::isfinite(highest)) {
        return {-1.0, 1.0, 3};
    }
    // A flat line stands in the middle of a small scale around it.
    if (!(highest > lowest)) {
        const double margin = std::max(1.0, std::abs(highest) * 0.05);
        return NiceScaleFor(lowest - margin, highest + margin, AutoValueTicks);
    }
    return NiceScaleFor(lowest, highest, AutoValueTicks);
}

NiceScale NiceScaleFor(double low, double high, int ticks) {
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) {
        return {low, high, ticks};
    }
    const double rough = (high - low) / std::max(1, ticks - 1);
    // The power of ten is made of exact tens: pow() may miss 10^-3 by a hair (MinGW's does), and a step a
    // hair too large would put the round ends one step off.
    const int exponent = static_cast<int>(std::floor(std::log10(rough)));
    double tens = 1.0;
    for (int k = 0; k < std::abs(exponent); ++k) {
        tens *= 10.0;
    }
    const double magnitude = exponent >= 0 ? tens : 1.0 / tens;
    double step = magnitude * 10.0;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (rough <= factor * magnitude) {
            step = factor * magnitude;
            break;
        }
    }
    // An end that lies on a step within rounding stays on it.
    constexpr double Slack = 1e-9;
    const double niceLow = std::floor(low / step + Slack) * step;
    const double niceHigh = std::ceil(high / step - Slack) * step;
    return {niceLow, niceHigh, static_cast<int>(std::lround((niceHigh - niceLow) / step)) + 1};
}

}  // namespace tz::app
