#pragma once

#include "runs/detector.h"
#include "runs/results.h"
#include "runs/statistics.h"

#include <optional>
#include <string>
#include <vector>

namespace tz::runs {

// A date and time of the PC's clock (or of a log's records), to the millisecond.
struct Timestamp {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// Seconds of the PC's clock (or a log's) to the millisecond, the nearest one: the one rounding of a run's start
// wherever it is read, so that the window, tz480k runs and the review write the same start.
[[nodiscard]] long long WholeMilliseconds(double seconds);
// Local date and time of seconds since 1970 (UTC), to WholeMilliseconds.
[[nodiscard]] Timestamp LocalTimestamp(double epochSeconds);

// Who tested what, as typed; carried with each run.
struct RunInfo {
    std::string setup;
    std::string operatorName;
    std::string lot;
    friend bool operator==(const RunInfo&, const RunInfo&) = default;
};

// One numbered run of a batch.
struct RunRecord {
    int batch = 1;
    int run = 0;
    std::optional<Timestamp> start;  // absent when the source knows no date and time
    RunResult result;
    Verdict verdict = Verdict::Pass;
    Limits limits;                   // those the verdict was given against
    ResultLimits resultLimits;       // the other results' limits the verdict was given against
    std::optional<Result> failedOn;  // the first result that failed
    RunInfo info;
};

// A value as the meter shows it with `decimals` places (as the table, the log and the runs file write it).
[[nodiscard]] double AsShown(double value, int decimals);
// A run's numbers as they are shown: peak, mean and impulse with the meter's decimal places, the times to
// the millisecond. Every number of a run is worked out from these, so that what is shown, written and
// summed up agrees to the last digit wherever it is read.
[[nodiscard]] RunResult AsShown(const RunResult& result, int decimals);

// The runs of one batch with their statistics, all judged against the batch's one set of limits. Incomplete
// runs are numbered and kept, but neither judged nor counted.
class Batch {
public:
    explicit Batch(int number = 1) : number_(number) {}

    [[nodiscard]] int number() const { return number_; }
    [[nodiscard]] const std::vector<RunRecord>& runs() const { return runs_; }
    [[nodiscard]] const Limits& limits() const { return limits_; }
    // New limits judge the batch afresh, the runs already in it included, so that verdicts, counts and
    // statistics always follow one set of limits. Returns how many verdicts changed.
    int setLimits(const Limits& limits);
    // Likewise for the results beside the peak (none judged unless set).
    int setResultLimits(const ResultLimits& limits);
    [[nodiscard]] const ResultLimits& resultLimits() const { return resultLimits_; }

    // Numbers and judges a run, and returns it as kept.
    const RunRecord& add(const RunResult& result, std::optional<Timestamp> start, const RunInfo& info = {});
    // Takes a run as it was recorded (a reloaded runs file), its number included; a complete run is judged
    // against the batch's limits, whichever it was recorded with.
    void restore(const RunRecord& record);
    // Leaves a run out; the statistics are worked out afresh from the runs that stay.
    bool remove(int run);
    // An empty batch with the next number.
    void startNew();

    [[nodiscard]] Statistics statistics() const;
    // The statistics of another result of the judged runs that gave it, against that result's limits (the
    // peak's are statistics()); passed and failed on that result.
    [[nodiscard]] Statistics statistics(Result result) const;
    // The decimal places the batch's numbers are written with: the most its runs were judged with (0 when
    // it has none), so that its statistics say no less than its table.
    [[nodiscard]] int decimals() const;
    // The peaks of the judged runs, oldest first.
    [[nodiscard]] std::vector<double> judgedPeaks() const;

private:
    int number_;
    int nextRun_ = 1;
    Limits limits_;
    ResultLimits resultLimits_;
    std::vector<RunRecord> runs_;
    Accumulator peaks_;
    long long passed_ = 0;
    long long failed_ = 0;

    void count(const RunRecord& record);
    // Judges a complete run against the batch's limits; true when its verdict changed.
    bool judge(RunRecord& record) const;
    void recount();
};

}  // namespace tz::runs
