/*
 * Finds runs in a stream of measurements with a state machine and sums up each run as it goes.
 * feed moves from waiting for rest, through armed, to a run and its final hold; begin and take
 * gather the figures, watch looks for breaks and timed values, and close turns them into a result.
 * Positions within a run are counted in whole measurements and become seconds only through the
 * period. prepare derives the step counts from the settings, so it has to run whenever they
 * change.
 */
#include "runs/detector.h"

#include <cmath>

namespace tz::runs {

DetectorSettings DefaultSettings(std::optional<double> ratedCapacity) {
    DetectorSettings settings;
    // A missing, zero or negative capacity counts as 100, giving start 10 and end 5; a capacity of
    // 500 gives 50 and 25.
    const double capacity = ratedCapacity && *ratedCapacity > 0.0 ? *ratedCapacity : 100.0;
    settings.start = capacity * 0.1;
    settings.end = settings.start / 2.0;
    return settings;
}

bool Valid(const DetectorSettings& s) {
    // NaN fails x == x, and infinity fails x - x == 0, as that difference is NaN.
    const auto finite = [](double x) { return x == x && x - x == 0.0; };
    // maxDuration may be infinite, for a run without a limit; steps caps it. The other durations
    // must be finite.
    if (!finite(s.hold) || !finite(s.minDuration) || s.hold < 0.0 || s.minDuration < 0.0 || !(s.maxDuration > 0.0) ||
        !finite(s.period) || !(s.period > 0.0)) {
        return false;
    }
    const BreakSettings& b = s.breaking;
    if (b.mode != BreakMode::Off) {
        const double activation = std::fabs(b.activation.value_or(s.start));
        if (!finite(b.percent) || !(b.percent > 0.0) || !finite(activation) || !(activation > 0.0)) {
            return false;
        }
        // A fall to 100 % of the peak is no fall; a sharp fall of all of it is.
        if (b.mode == BreakMode::Drop ? !(b.percent < 100.0) : b.percent > 100.0) {
            return false;
        }
        // A window of the last ten seconds at most: its measurements are kept.
        if (b.mode == BreakMode::Sharp && (!finite(b.window) || !(b.window > 0.0) || b.window > 10.0)) {
            return false;
        }
    }
    if (s.meanWindow && (!finite(s.meanWindow->from) || !finite(s.meanWindow->to) || s.meanWindow->from < 0.0 ||
                         s.meanWindow->to < s.meanWindow->from)) {
        return false;
    }
    if (s.atTime && (!finite(*s.atTime) || *s.atTime < 0.0)) {
        return false;
    }
    // With the trigger input the start and end thresholds are not used to find runs, so their
    // order does not matter.
    if (s.trigger) {
        return true;
    }
    if (!finite(s.start) || !finite(s.end)) {
        return false;
    }
    // The end threshold must lie strictly on the rest side of the start, so that noise around one
    // value cannot start and end runs in turn.
    return s.direction == Direction::Up ? s.end < s.start : s.end > s.start;
}

bool Detector::atRest(const Sample& s) const {
    if (settings_.trigger) {
        return (s.status & TriggerBit) == 0;
    }
    // Values between the two thresholds are neither at rest nor beyond the start; both thresholds
    // themselves count as reached.
    return settings_.direction == Direction::Up ? s.value <= settings_.end : s.value >= settings_.end;
}

bool Detector::beyondStart(const Sample& s) const {
    if (settings_.trigger) {
        return (s.status & TriggerBit) != 0;
    }
    return settings_.direction == Direction::Up ? s.value >= settings_.start : s.value <= settings_.start;
}

long long Detector::steps(double seconds) const {
    // Rounds up, so 0.25 s at a period of 0.1 s is 3 steps; the small subtraction keeps a quotient
    // a hair above 7 from becoming 8. The cap also keeps an infinite duration from overflowing the
    // conversion.
    const double n = std::ceil(seconds / settings_.period - 1e-9);
    return n < 1e15 ? static_cast<long long>(n) : 1'000'000'000'000'000LL;  // beyond any stream
}

void Detector::prepare() {
    sign_ = settings_.direction == Direction::Up ? 1.0 : -1.0;
    const BreakSettings& b = settings_.breaking;
    activation_ = std::fabs(b.activation.value_or(settings_.start));
    fraction_ = b.percent / 100.0;
    // The bounds are tested again here because they set the size of the ring, whether or not the
    // settings went through Valid.
    const bool sharp = b.mode == BreakMode::Sharp && b.window > 0.0 && b.window <= 10.0;
    breakSpan_ = sharp ? steps(b.window) : 0;
    // Both ends of the window count: 0.05 s at 0.01 s is 5 steps and needs 6 places.
    ring_.assign(sharp ? static_cast<std::size_t>(breakSpan_ + 1) : 0, Candidate{});
    ringHead_ = 0;
    ringSize_ = 0;
    windowFrom_ = settings_.meanWindow ? steps(settings_.meanWindow->from) : 0;
    // The far end rounds down where the near end rounds up, so only measurements inside the window
    // count: 0.15 to 0.45 s at 0.1 s takes 2 to 4. Without a window, -1 matches no index.
    windowTo_ = settings_.meanWindow
                    ? static_cast<long long>(std::floor(settings_.meanWindow->to / settings_.period + 1e-9))
                    : -1;
    atIndex_ = settings_.atTime ? steps(*settings_.atTime) : -1;
}

void Detector::begin(const Sample& s) {
    acc_ = Accumulated{};
    acc_.start = s.time;
    acc_.lastValue = s.value;
    acc_.peak = s.value;
    acc_.sum = s.value;
    acc_.count = 1;
    ringHead_ = 0;
    ringSize_ = 0;
    state_ = State::InRun;
    // Comes last, since watch reads the peak and the ring set up above; the start measurement can
    // itself lie in the mean window or be the time asked for.
    watch(s.value);
}

void Detector::watch(double value) {
    const long long k = acc_.last;
    if (k == atIndex_) {
        acc_.atValue = value;
    }
    if (k >= windowFrom_ && k <= windowTo_) {
        acc_.windowSum += value;
        ++acc_.windowCount;
    }
    const BreakMode mode = settings_.breaking.mode;
    if (mode == BreakMode::Off) {
        return;
    }
    // With the sign applied a downward run has positive magnitudes too, so the break tests below
    // are written once for both directions.
    const double m = value * sign_;
    const std::size_t capacity = ring_.size();
    if (capacity > 0) {
        // The window is the last breakSpan_ + 1 measurements: the older leave first, so the newest finds room.
        while (ringSize_ > 0 && ring_[ringHead_].index < k - breakSpan_) {
            ringHead_ = (ringHead_ + 1) % capacity;
            --ringSize_;
        }
        // A candidate no larger than the newest can never be the window's maximum again.
        while (ringSize_ > 0 && ring_[(ringHead_ + ringSize_ - 1) % capacity].magnitude <= m) {
            --ringSize_;
        }
        // Magnitudes fall from head to newest after this, so the head is the window's maximum
        // without a search.
        ring_[(ringHead_ + ringSize_) % capacity] = {k, m};
        ++ringSize_;
    }
    // The running peak, the current measurement included, must have reached the activation threshold.
    const double peak = acc_.peak * sign_;
    if (peak < activation_) {
        return;
    }
    // Percent of the peak as percent * peak / 100: 20 % of 1000 is 200 exactly; a hair of tolerance for the rest.
    const double part = settings_.breaking.percent * peak / 100.0;
    const double tolerance = 1e-12 * peak;
    if (mode == BreakMode::Sharp) {
        // The fall is measured from the window's maximum but compared with a share of the whole
        // run's peak. At 20 % and a peak of 1000, a window maximum of 900 breaks at 700 or below,
        // and the break is placed at the 900.
        if (capacity > 0 && ring_[ringHead_].magnitude - m >= part - tolerance) {
            acc_.breakLoad = ring_[ringHead_].magnitude * sign_;
            acc_.breakAt = ring_[ringHead_].index;
        }
    } else if (m <= part + tolerance) {
        acc_.breakLoad = value;
        acc_.breakAt = k;
    }
}

void Detector::take(const Sample& s) {
    // Trapezoids between neighbours, so the previous value must be used before it is replaced
    // below. 0, 10, 10 add 5 and 10; times a period of 0.1 s that is an impulse of 1.5.
    acc_.halfSums += (s.value + acc_.lastValue) * 0.5;
    ++acc_.last;
    acc_.lastValue = s.value;
    acc_.sum += s.value;
    ++acc_.count;
    // Strictly beyond, so of equal peaks the first one gives the peak time.
    const bool higher = settings_.direction == Direction::Up ? s.value > acc_.peak : s.value < acc_.peak;
    if (higher) {
        acc_.peak = s.value;
        acc_.peakAt = acc_.last;
    }
    // After the peak is updated, because the break test compares with a peak that includes this
    // measurement.
    watch(s.value);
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
    r.breakWatched = settings_.breaking.mode != BreakMode::Off;
    if (a.breakLoad) {
        r.breakLoad = a.breakLoad;
        r.breakTime = static_cast<double>(a.breakAt) * settings_.period;
    }
    r.window = settings_.meanWindow;
    // Given only when the run lasted to the end of the window; a mean over part of it would not
    // compare with other runs.
    if (settings_.meanWindow && a.last >= windowTo_ && a.windowCount > 0) {
        r.windowMean = a.windowSum / static_cast<double>(a.windowCount);
    }
    r.atTime = settings_.atTime;
    if (settings_.atTime && a.last >= atIndex_) {
        r.forceAt = a.atValue;
    }
    return r;
}

std::optional<RunResult> Detector::close(const Accumulated& a, bool complete) {
    const RunResult r = result(a, complete);
    acc_ = Accumulated{};  // `a` may be acc_: r holds what counts
    // Compared in whole steps: a minimum of 0.25 s at 0.1 s drops a run ending at index 2 and
    // keeps one ending at 3. This holds for broken and cut-off runs as well.
    if (r.endIndex < steps(settings_.minDuration)) {
        return std::nullopt;
    }
    return r;
}

bool Detector::settle(const Sample& s) {
    if (!atRest(s)) {
        // The measurements at rest must be consecutive; one above the threshold starts the count
        // again.
        settled_ = 0;
        return false;
    }
    ++settled_;
    // As a run's final hold: the first measurement at rest and H more.
    if (settings_.trigger || settled_ > steps(settings_.hold)) {
        state_ = State::Armed;
        return true;
    }
    return false;
}

std::optional<RunResult> Detector::feed(const Sample& s) {
    switch (state_) {
        case State::Settling:
            (void)settle(s);
            return std::nullopt;
        case State::Unarmed:
            // A stream that begins under load must first come to rest, otherwise its first run
            // would start somewhere in the middle.
            if (atRest(s)) {
                state_ = State::Armed;
            }
            return std::nullopt;
        case State::Armed:
            // The second test matters only when the thresholds overlap, where a value could be at
            // rest and beyond the start at once.
            if (beyondStart(s) && !atRest(s)) {
                begin(s);
            }
            return std::nullopt;
        case State::InRun:
        case State::Hold:
            break;
    }
    take(s);
    if (broke()) {
        // A run that breaks ends at the break; the unloading after it is no run of its own.
        state_ = State::Settling;
        // The breaking measurement may already be at rest, so it is counted as the first of the
        // settling ones.
        settled_ = 0;
        (void)settle(s);
        return close(acc_, true);
    }
    if (acc_.last >= steps(settings_.maxDuration)) {
        // The load is still on when a run is cut off here, so rest has to be seen before another
        // may start.
        state_ = State::Unarmed;
        return close(acc_, false);
    }
    if (!atRest(s)) {
        state_ = State::InRun;  // back from a hold that did not last: the run goes on
        return std::nullopt;
    }
    if (state_ == State::InRun) {
        // Freezes the run at its first measurement at rest while acc_ goes on. With a hold of 3
        // steps and rest from index 40, the run closes at 43 but ends at 40; if the load returns,
        // acc_ has missed nothing.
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
    // The run had already come to rest, so it counts as complete although the stream ended before
    // the hold did.
    if (was == State::Hold) {
        return close(atHold_, true);
    }
    return std::nullopt;
}

void Detector::reset(const DetectorSettings& settings) {
    settings_ = settings;
    state_ = State::Unarmed;
    acc_ = Accumulated{};
    // Needs the new settings in place, as it derives the step counts and the ring from them.
    prepare();
}

}  // namespace tz::runs
