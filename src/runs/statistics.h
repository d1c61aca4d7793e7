#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tz::runs {

// The lower and upper limit of a peak; either may be absent.
struct Limits {
    std::optional<double> low;
    std::optional<double> high;

    friend bool operator==(const Limits&, const Limits&) = default;
};

enum class Verdict { Pass, FailLow, FailHigh, Incomplete };

// pass when low <= peak <= high (an absent limit passes everything on its side).
[[nodiscard]] Verdict Judge(double peak, const Limits& limits);
// "pass", "fail-low", "fail-high", "incomplete": the words of the runs file and of tz480k.
[[nodiscard]] const char* VerdictWord(Verdict verdict);
[[nodiscard]] std::optional<Verdict> VerdictFromWord(std::string_view word);

// Mean and spread of a growing set of values, one at a time (Welford): stable also for values far from
// zero with a small spread.
class Accumulator {
public:
    void add(double x);
    [[nodiscard]] long long count() const { return n_; }
    [[nodiscard]] double mean() const { return n_ > 0 ? shift_ + mean_ : 0.0; }
    // Sample variance (n - 1); 0 below two values.
    [[nodiscard]] double variance() const { return n_ > 1 ? m2_ / static_cast<double>(n_ - 1) : 0.0; }
    [[nodiscard]] double min() const { return min_; }
    [[nodiscard]] double max() const { return max_; }

private:
    long long n_ = 0;
    double shift_ = 0.0;  // the first value; the rest is kept relative to it
    double mean_ = 0.0;
    double m2_ = 0.0;
    double min_ = 0.0;
    double max_ = 0.0;
};

// What a batch's judged runs come to.
struct Statistics {
    long long count = 0;
    long long passed = 0;
    long long failed = 0;
    std::optional<double> mean;
    std::optional<double> stddev;  // sample standard deviation, from two runs on
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> range;
    std::optional<double> cp;   // both limits
    std::optional<double> cpk;  // one or both limits
};

// Fills count, mean, stddev, min, max, range, cp and cpk from the peaks (passed and failed are the
// caller's). Cp = (U - L) / 6s, Cpk = min(U - mean, mean - L) / 3s, with one limit the one-sided Cpk; none
// of them below two values or with s = 0.
[[nodiscard]] Statistics Summarize(const Accumulator& peaks, const Limits& limits);
[[nodiscard]] Statistics Summarize(std::span<const double> peaks, const Limits& limits);

}  // namespace tz::runs
