/*
 * Numbers, judges and counts the runs of a batch, and holds the rounding that its numbers and
 * times go through. add and restore judge a run and then count it into the running totals; a
 * change of limits or a removal rebuilds those totals from the kept runs. Order matters
 * throughout: the verdict must be settled before count reads it. Incomplete runs stay in the list
 * but enter no statistic.
 */
#include "runs/batch.h"

#include "numtext/number_text.h"
#include "platform/local_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

namespace tz::runs {

// Halves round away from zero, as llround does.
long long WholeMilliseconds(double seconds) {
    return std::llround(seconds * 1000.0);
}

Timestamp LocalTimestamp(double epochSeconds) {
    const long long ms = WholeMilliseconds(epochSeconds);
    long long whole = ms / 1000;
    long long millisecond = ms % 1000;
    // The remainder of a negative time is negative, so a second is borrowed: -1 ms becomes second
    // -1 with millisecond 999.
    if (millisecond < 0) {
        millisecond += 1000;
        --whole;
    }
    const auto t = static_cast<std::time_t>(whole);
    const std::tm local = platform::LocalTimeOf(t).fields;
    Timestamp ts;
    // std::tm counts years from 1900 and months from 0.
    ts.year = local.tm_year + 1900;
    ts.month = local.tm_mon + 1;
    ts.day = local.tm_mday;
    ts.hour = local.tm_hour;
    ts.minute = local.tm_min;
    ts.second = local.tm_sec;
    ts.millisecond = static_cast<int>(millisecond);
    return ts;
}

double AsShown(double value, int decimals) {
    // Infinities and NaN have no digits to round and pass through unchanged.
    if (!std::isfinite(value)) {
        return value;
    }
    // Through the very text the table shows, so that no rounding of its own can differ by a last digit.
    const std::string text = numtext::FixedText(value, 15, decimals, {".", ""});
    double shown = value;
    // from_chars reads a plain decimal point whatever the locale. 12.3456 with 2 decimals comes
    // back as 12.35; text that cannot be read leaves the value as it was.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), shown);
    return error == std::errc() ? shown : value;
}

RunResult AsShown(const RunResult& result, int decimals) {
    constexpr int TimeDecimals = 3;
    RunResult r = result;
    r.duration = AsShown(r.duration, TimeDecimals);
    r.peakTime = AsShown(r.peakTime, TimeDecimals);
    r.peak = AsShown(r.peak, decimals);
    r.mean = AsShown(r.mean, decimals);
    r.impulse = AsShown(r.impulse, decimals);
    // Results that the run did not give stay absent instead of turning into zero.
    for (auto* value : {&r.breakLoad, &r.windowMean, &r.forceAt}) {
        if (*value) {
            **value = AsShown(**value, decimals);
        }
    }
    if (r.breakTime) {
        r.breakTime = AsShown(*r.breakTime, TimeDecimals);
    }
    r.decimals = decimals;
    return r;
}

// Adds to the running totals without checking for repeats, so it must be called once per run,
// after judging.
void Batch::count(const RunRecord& record) {
    if (record.verdict == Verdict::Incomplete) {
        return;
    }
    peaks_.add(record.result.peak);
    (record.verdict == Verdict::Pass ? passed_ : failed_) += 1;
}

bool Batch::judge(RunRecord& r) const {
    // Verdict and failed result are replaced together. The limits are noted only on a complete
    // run, so an incomplete one keeps those it already carried.
    const Judgement j = JudgeRun(r.result, limits_, resultLimits_);
    const bool changed = j.verdict != r.verdict;
    r.verdict = j.verdict;
    r.failedOn = j.failed;
    if (r.result.complete) {
        r.limits = limits_;
        r.resultLimits = resultLimits_;
    }
    return changed;
}

const RunRecord& Batch::add(const RunResult& result, std::optional<Timestamp> start, const RunInfo& info) {
    RunRecord record;
    record.batch = number_;
    record.run = nextRun_++;
    record.start = start;
    record.result = result;
    record.info = info;
    (void)judge(record);
    // Set here again because judge skips them for an incomplete run, and every new record should
    // carry the limits in force when it was added.
    record.limits = limits_;
    record.resultLimits = resultLimits_;
    runs_.push_back(record);
    count(record);
    // The reference points into runs_ and holds only until the batch is next changed.
    return runs_.back();
}

void Batch::restore(const RunRecord& record) {
    RunRecord& r = runs_.emplace_back(record);
    // The run joins this batch under its own run number but with this batch's number.
    r.batch = number_;
    if (r.result.complete) {
        (void)judge(r);
    }
    // Keeps later numbers above the restored one: with 3 next, restoring run 7 makes the next 8,
    // while restoring run 2 leaves it at 3.
    nextRun_ = std::max(nextRun_, record.run + 1);
    count(r);
}

int Batch::setLimits(const Limits& limits) {
    limits_ = limits;
    int changed = 0;
    for (RunRecord& r : runs_) {
        if (r.result.complete) {
            changed += judge(r) ? 1 : 0;
        }
    }
    // Recounted even when no verdict changed, which costs one pass over the runs.
    recount();
    return changed;
}

int Batch::setResultLimits(const ResultLimits& limits) {
    resultLimits_ = limits;
    // Goes through setLimits with the peak limits as they are, so that one place judges and
    // recounts for both kinds of limits.
    return setLimits(limits_);
}

void Batch::recount() {
    // Taking a value back out of the running sums would leave its rounding behind; counting afresh does not.
    peaks_ = Accumulator{};
    passed_ = 0;
    failed_ = 0;
    for (const RunRecord& r : runs_) {
        count(r);
    }
}

bool Batch::remove(int run) {
    const auto it = std::find_if(runs_.begin(), runs_.end(), [run](const RunRecord& r) { return r.run == run; });
    if (it == runs_.end()) {
        return false;
    }
    // The other runs keep their numbers and nextRun_ stays, so the number of a removed run is not
    // given out again by add.
    runs_.erase(it);
    recount();
    return true;
}

// Limits are kept for the new batch; run numbers start again at 1.
void Batch::startNew() {
    ++number_;
    nextRun_ = 1;
    runs_.clear();
    peaks_ = Accumulator{};
    passed_ = 0;
    failed_ = 0;
}

Statistics Batch::statistics() const {
    Statistics s = Summarize(peaks_, limits_);
    // The counts come from the verdicts, which also cover results other than the peak, so they
    // replace whatever the peaks alone would give.
    s.passed = passed_;
    s.failed = failed_;
    return s;
}

Statistics Batch::statistics(Result result) const {
    if (result == Result::Peak) {
        return statistics();
    }
    // Of the runs that gave the result: passed and failed on that result alone (one that failed on another
    // result but not on this one passed here).
    std::vector<double> values;
    long long failed = 0;
    for (const RunRecord& r : runs_) {
        if (r.verdict == Verdict::Incomplete) {
            continue;
        }
        if (const auto v = ValueOf(r.result, result)) {
            values.push_back(*v);
            const std::optional<Verdict> verdict = JudgeResult(v, resultLimits_[result]);
            // A value without a verdict counts as passed, since passed is worked out as the rest:
            // 10 values with 2 failed give 8.
            failed += verdict && *verdict != Verdict::Pass ? 1 : 0;
        }
    }
    Statistics s = Summarize(values, resultLimits_[result].value_or(Limits{}));
    s.failed = failed;
    s.passed = static_cast<long long>(values.size()) - failed;
    return s;
}

int Batch::decimals() const {
    int most = 0;
    for (const RunRecord& r : runs_) {
        most = std::max(most, r.result.decimals);
    }
    return most;
}

std::vector<double> Batch::judgedPeaks() const {
    std::vector<double> peaks;
    for (const RunRecord& r : runs_) {
        // The same filter as in count, so the list holds the very peaks behind the statistics.
        if (r.verdict != Verdict::Incomplete) {
            peaks.push_back(r.result.peak);
        }
    }
    return peaks;
}

}  // namespace tz::runs
