/*
 * Judges peaks against limits, turns verdicts into words and back, and sums up a set of peaks.
 * Accumulator takes values one at a time and stores none beyond the first and the extremes; both
 * forms of Summarize end in one calculation, the span form by filling an Accumulator first.
 */
#include "runs/statistics.h"

#include <algorithm>
#include <cmath>

namespace tz::runs {

Verdict Judge(double peak, const Limits& limits) {
    if (limits.low && peak < *limits.low) {
        return Verdict::FailLow;
    }
    if (limits.high && peak > *limits.high) {
        return Verdict::FailHigh;
    }
    return Verdict::Pass;
}

const char* VerdictWord(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass:
            return "pass";
        case Verdict::FailLow:
            return "fail-low";
        case Verdict::FailHigh:
            return "fail-high";
        case Verdict::Incomplete:
            break;
    }
    return "incomplete";
}

// Compares against VerdictWord, so each word is spelled in one place only.
std::optional<Verdict> VerdictFromWord(std::string_view word) {
    for (const Verdict v : {Verdict::Pass, Verdict::FailLow, Verdict::FailHigh, Verdict::Incomplete}) {
        if (word == VerdictWord(v)) {
            return v;
        }
    }
    return std::nullopt;
}

void Accumulator::add(double x) {
    if (n_ == 0) {
        shift_ = x;
        min_ = x;
        max_ = x;
    }
    min_ = std::min(min_, x);
    max_ = std::max(max_, x);
    // Kept relative to the first value, the deviations are small numbers and lose no digits to its size.
    const double y = x - shift_;
    ++n_;
    const double delta = y - mean_;
    mean_ += delta / static_cast<double>(n_);
    // Uses the deviation from the old mean and from the new one: after 400, the value 404 gives
    // delta 4, mean_ 2 and m2_ 4 * 2 = 8.
    m2_ += delta * (y - mean_);
}

Statistics Summarize(const Accumulator& peaks, const Limits& limits) {
    Statistics s;
    s.count = peaks.count();
    if (s.count == 0) {
        return s;
    }
    s.mean = peaks.mean();
    s.min = peaks.min();
    s.max = peaks.max();
    s.range = peaks.max() - peaks.min();
    if (s.count < 2) {
        return s;
    }
    const double sd = std::sqrt(peaks.variance());
    s.stddev = sd;
    // Equal peaks have no spread to divide by, so cp and cpk stay absent.
    if (!(sd > 0.0)) {
        return s;
    }
    const double m = *s.mean;
    if (limits.low && limits.high) {
        s.cp = (*limits.high - *limits.low) / (6.0 * sd);
        // The nearer limit decides: limits 400 and 500, mean 460 and sd 10 give min(40, 60) / 30 =
        // 1.33.
        s.cpk = std::min(*limits.high - m, m - *limits.low) / (3.0 * sd);
    } else if (limits.high) {
        s.cpk = (*limits.high - m) / (3.0 * sd);
    } else if (limits.low) {
        s.cpk = (m - *limits.low) / (3.0 * sd);
    }
    return s;
}

Statistics Summarize(std::span<const double> peaks, const Limits& limits) {
    Accumulator a;
    for (const double p : peaks) {
        a.add(p);
    }
    return Summarize(a, limits);
}

}  // namespace tz::runs
