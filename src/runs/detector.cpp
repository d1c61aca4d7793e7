#include "runs/detector.h"

#include <cmath>

namespace tz::runs {

DetectorSettings DefaultSettings(std::optional<double> ratedCapacity) {
    DetectorSettings settings;
    const double capacity = ratedCapacity && *ratedCapacity > 0.0 ? *ratedCapacity : 100.0;
    settings.start = capacity * 0.1;
    settings.end = settings.start / 2.0;
    return settings;
}

bool Valid(const DetectorSettings& s) {
    const auto finite = [](double x) { return x == x && x - x == 0.0; };
    if (!finite(s.hold) || !finite(s.minDuration) || s.hold < 0.0 || s.minDuration < 0.0 || !(s.maxDuration > 0.0) ||
        !finite(s.period) || !(s.period > 0.0)) {
        return false;
    }
    if (s.trigger) {
        return true;
    }
    if (!finite(s.start) || !finite(s.end)) {
        return false;
    }
    return s.direction == Direction::Up ? s.end < s.start : s.end > s.start;
}

bool Detector::atRest(const Sample& s) const {
    if (settings_.trigger) {
        return (s.status & TriggerBit) == 0;
    }
    return settings_.direction == Direction::Up ? s.value <= settings_.end : s.value >= settings_.end;
}

bool Detector::beyondStart(const Sample& s) const {
    if (settings_.trigger) {
        return (s.status & TriggerBit) != 0;
    }
    return settings_.direction == Direction::Up ? s.value >= settings_.start : s.value <= settings_.start;
}

long long Detector::steps(double seconds) const {
    const double n = std::ceil(seconds / settings_.period - 1e-9);
    return n < 1e15 ? static_cast<long long>(n) : 1'000'000'000'000'000LL;  // beyond any stream
}

void Detector::begin(const Sample& s) {
    acc_ = Accumulated{};
    acc_.start = s.time;
    acc_.lastValue = s.value;
    acc_.peak = s.value;
    acc_.sum = s.value;
    acc_.count = 1;
    state_ = State::InRun;
}

void Detector::take(const Sample& s) {
    acc_.halfSums += (s.value + acc_.lastValue) * 0.5;
    ++acc_.last;
    acc_.lastValue = s.value;
    acc_.sum += s.value;
    ++acc_.count;
    const bool higher = settings_.direction == Direction::Up ? s.value > acc_.peak : s.value < acc_.peak;
    if (higher) {
        acc_.peak = s.value;
        acc_.peakAt = acc_.last;
    }
}

RunResult Detector::result(const Accumulated& a, bool complete) const {
    RunResult r;
    r.start = a.start;
    r.duration = static_cast<double>(a.last) * settings_.period;
    r.peak = a.peak;
    r.peakTime = static_cast<double>(a.peakAt) * settings_.period;
    r.mean = a.sum / static_cast<double>(a.count);
    r.impulse = a.halfSums * settings_.period;
    r.complete = complete;
    r.endIndex = a.last;
    r.peakIndex = a.peakAt;
    return r;
}

std::optional<RunResult> Detector::close(const Accumulated& a, bool complete) {
    const RunResult r = result(a, complete);
    acc_ = Accumulated{};  // `a` may be acc_: r holds what counts
    if (r.endIndex < steps(settings_.minDuration)) {
        return std::nullopt;
    }
    return r;
}

std::optional<RunResult> Detector::feed(const Sample& s) {
    switch (state_) {
        case State::Unarmed:
            if (atRest(s)) {
                state_ = State::Armed;
            }
            return std::nullopt;
        case State::Armed:
            if (beyondStart(s) && !atRest(s)) {
                begin(s);
            }
            return std::nullopt;
        case State::InRun:
        case State::Hold:
            break;
    }
    take(s);
    if (acc_.last >= steps(settings_.maxDuration)) {
        state_ = State::Unarmed;
        return close(acc_, false);
    }
    if (!atRest(s)) {
        state_ = State::InRun;  // back from a hold that did not last: the run goes on
        return std::nullopt;
    }
    if (state_ == State::InRun) {
        atHold_ = acc_;
        state_ = State::Hold;
    }
    // The trigger input says exactly when a run is over; thresholds need the hold against noise.
    if (settings_.trigger || acc_.last - atHold_.last >= steps(settings_.hold)) {
        state_ = State::Armed;
        return close(atHold_, true);
    }
    return std::nullopt;
}

std::optional<RunResult> Detector::finish() {
    const State was = state_;
    state_ = State::Unarmed;
    if (was == State::InRun) {
        return close(acc_, false);
    }
    if (was == State::Hold) {
        return close(atHold_, true);
    }
    return std::nullopt;
}

void Detector::reset(const DetectorSettings& settings) {
    settings_ = settings;
    state_ = State::Unarmed;
    acc_ = Accumulated{};
}

}  // namespace tz::runs
