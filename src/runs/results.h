#pragma once

#include "runs/detector.h"
#include "runs/statistics.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tz::runs {

// Numbers as limits, setups and messages write them: up to 15 significant digits, so that what was typed reads
// back as typed, always with "."; and read back so ("+" allowed, nothing else around the number).
[[nodiscard]] std::string PlainNumber(double x);
[[nodiscard]] std::optional<double> ReadPlainNumber(std::string_view text);

// What a run gives that may be judged, in the order a run's verdict looks at them: the first that fails names
// the verdict.
enum class Result { Peak, Break, Mean, WindowMean, At, Duration, Impulse };
inline constexpr std::size_t ResultCount = 7;
inline constexpr std::array<Result, ResultCount> AllResults{
    Result::Peak, Result::Break, Result::Mean, Result::WindowMean, Result::At, Result::Duration, Result::Impulse};

// The limits of each result; absent: the result is not judged. The peak's own limits are the batch's `Limits`
// (--low/--high, the Tests page's boxes), so its entry here is never read.
struct ResultLimits {
    std::array<std::optional<Limits>, ResultCount> of;

    [[nodiscard]] std::optional<Limits>& operator[](Result r) { return of[static_cast<std::size_t>(r)]; }
    [[nodiscard]] const std::optional<Limits>& operator[](Result r) const { return of[static_cast<std::size_t>(r)]; }
    // Any result beside the peak judged.
    [[nodiscard]] bool any() const;
    friend bool operator==(const ResultLimits&, const ResultLimits&) = default;
};

// The value of a result; absent when the run did not give it (no break, a run shorter than the time asked for).
[[nodiscard]] std::optional<double> ValueOf(const RunResult& run, Result result);
// Seconds from the run's start to the result, for those that have a time of their own (peak, break).
[[nodiscard]] std::optional<double> TimeOf(const RunResult& run, Result result);

// "peak", "break", "mean", "mean[0.5..1]", "at[2]", "duration", "impulse": the names tz480k, its JSON and
// the runs file use, times in seconds after the run's start.
[[nodiscard]] std::string ResultName(Result result, const std::optional<TimeWindow>& window,
                                     const std::optional<double>& at);
[[nodiscard]] std::string ResultName(Result result, const RunResult& run);

// A result's own verdict: absent when it is not judged (no limits, or both ends empty) or the run did not give it
// (nothing to judge).
[[nodiscard]] std::optional<Verdict> JudgeResult(const std::optional<double>& value,
                                                 const std::optional<Limits>& limits);

struct Judgement {
    Verdict verdict = Verdict::Pass;
    std::optional<Result> failed;  // the first result that failed
};
// A complete run passes when every judged result that it gave passes (the peak against `peak`); an incomplete
// run is not judged.
[[nodiscard]] Judgement JudgeRun(const RunResult& run, const Limits& peak, const ResultLimits& others);

// One result's limits as typed: "break=400..500", "mean[0.5..1]=..12" (either end may be empty) or
// "peak=1000+-25" (nominal and tolerance, kept as 975..1025). Numbers with "." and times in seconds.
struct ResultLimit {
    Result result = Result::Peak;
    std::optional<TimeWindow> window;  // mean[T1..T2]
    std::optional<double> at;          // at[T]
    Limits limits;
};
struct ResultLimitReading {
    std::optional<ResultLimit> limit;
    std::string fault;  // what is wrong, for a person: "the lower limit 500 is above the upper limit 400"
};
[[nodiscard]] ResultLimitReading ReadResultLimit(std::string_view text);

// The limits of the results beside the peak as the runs file keeps them, the way they are typed, separated by
// blanks: "break=400..500 mean[0.5..1]=..12"; empty when none is judged.
[[nodiscard]] std::string ResultLimitsText(const ResultLimits& limits, const std::optional<TimeWindow>& window,
                                           const std::optional<double>& at);
struct ResultLimitsReading {
    ResultLimits limits;
    std::optional<TimeWindow> window;
    std::optional<double> at;
};
[[nodiscard]] std::optional<ResultLimitsReading> ReadResultLimitsText(std::string_view text);

}  // namespace tz::runs
