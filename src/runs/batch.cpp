#include "runs/batch.h"

#include "platform/local_time.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tz::runs {

Timestamp LocalTimestamp(double epochSeconds) {
    const double whole = std::floor(epochSeconds);
    const auto t = static_cast<std::time_t>(whole);
    const std::tm local = platform::LocalTimeOf(t).fields;
    Timestamp ts;
    ts.year = local.tm_year + 1900;
    ts.month = local.tm_mon + 1;
    ts.day = local.tm_mday;
    ts.hour = local.tm_hour;
    ts.minute = local.tm_min;
    ts.second = local.tm_sec;
    ts.millisecond = std::min(999, static_cast<int>(std::floor((epochSeconds - whole) * 1000.0 + 1e-6)));
    return ts;
}

void Batch::count(const RunRecord& record) {
    if (record.verdict == Verdict::Incomplete) {
        return;
    }
    peaks_.add(record.result.peak);
    (record.verdict == Verdict::Pass ? passed_ : failed_) += 1;
}

const RunRecord& Batch::add(const RunResult& result, std::optional<Timestamp> start) {
    RunRecord record;
    record.batch = number_;
    record.run = nextRun_++;
    record.start = start;
    record.result = result;
    record.verdict = result.complete ? Judge(result.peak, limits_) : Verdict::Incomplete;
    runs_.push_back(record);
    count(record);
    return runs_.back();
}

void Batch::restore(const RunRecord& record) {
    runs_.push_back(record);
    runs_.back().batch = number_;
    nextRun_ = std::max(nextRun_, record.run + 1);
    count(record);
}

bool Batch::remove(int run) {
    const auto it = std::find_if(runs_.begin(), runs_.end(), [run](const RunRecord& r) { return r.run == run; });
    if (it == runs_.end()) {
        return false;
    }
    runs_.erase(it);
    // Taking a value back out of the running sums would leave its rounding behind; counting afresh does not.
    peaks_ = Accumulator{};
    passed_ = 0;
    failed_ = 0;
    for (const RunRecord& r : runs_) {
        count(r);
    }
    return true;
}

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
    s.passed = passed_;
    s.failed = failed_;
    return s;
}

std::vector<double> Batch::judgedPeaks() const {
    std::vector<double> peaks;
    for (const RunRecord& r : runs_) {
        if (r.verdict != Verdict::Incomplete) {
            peaks.push_back(r.result.peak);
        }
    }
    return peaks;
}

}  // namespace tz::runs
