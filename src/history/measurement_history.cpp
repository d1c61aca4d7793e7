/*
 * Keeps timed measurements in a ring, with the extremes of each block alongside. A running count
 * of appended samples is the only position kept: its remainder by the capacity gives the slot to
 * write, and the oldest sample held follows from it. Callers count from the oldest sample; range
 * queries turn that into absolute numbers, which keep block borders fixed while the ring wraps.
 */
#include "history/measurement_history.h"

namespace tz::history {

// A request for 100 samples gives 2 blocks, so 128 slots; 0 gives one block of 64. The vectors are
// sized from capacity_, which therefore has to stay declared before them.
MeasurementHistory::MeasurementHistory(std::size_t capacity)
    : capacity_(std::max<std::size_t>(1, (capacity + BlockSize - 1) / BlockSize) * BlockSize),
      times_(capacity_),
      values_(capacity_),
      status_(capacity_),
      blocks_(capacity_ / BlockSize) {}

void MeasurementHistory::append(std::int64_t timeMs, float value, std::uint8_t status) {
    const std::size_t at = appended_ % capacity_;
    if (appended_ > 0) {
        timeMs = std::max(timeMs, times_[(appended_ - 1) % capacity_]);
    }
    MinMax& block = blocks_[at / BlockSize];
    if (at % BlockSize == 0) {
        block = MinMax{};  // the block starts afresh over the samples it replaces
    }
    block.take(value);
    times_[at] = timeMs;
    values_[at] = value;
    status_[at] = status;
    ++appended_;
}

void MeasurementHistory::clear() {
    // The old data stays in place but out of reach, since size() is now 0. Each block's extremes
    // are reset when its first slot is written again, and the next sample may have an earlier
    // time.
    appended_ = 0;
}

std::size_t MeasurementHistory::size() const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(appended_, capacity_));
}

std::size_t MeasurementHistory::memoryBytes() const {
    return capacity_ * (sizeof(std::int64_t) + sizeof(float) + sizeof(std::uint8_t)) + blocks_.size() * sizeof(MinMax);
}

std::size_t MeasurementHistory::oldestAbsolute() const {
    return appended_ > capacity_ ? static_cast<std::size_t>(appended_ - capacity_) : 0;
}

Sample MeasurementHistory::at(std::size_t i) const {
    const std::size_t s = slot(i);
    return Sample{times_[s], values_[s], status_[s]};
}

std::size_t MeasurementHistory::lowerBound(std::int64_t timeMs) const {
    std::size_t low = 0;
    std::size_t high = size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (timeAt(mid) < timeMs) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

MinMax MeasurementHistory::scan(std::size_t firstAbsolute, std::size_t lastAbsolute) const {
    MinMax result;
    for (std::size_t a = firstAbsolute; a < lastAbsolute; ++a) {
        result.take(values_[a % capacity_]);
    }
    return result;
}

MinMax MeasurementHistory::minMax(std::size_t first, std::size_t last) const {
    last = std::min(last, size());
    if (first >= last) {
        return {};
    }
    // Whole blocks inside the stretch are also whole in the ring (the ring holds whole blocks' worth of
    // slots), so their kept extremes describe exactly their samples; the ragged ends are scanned.
    const std::size_t a = oldestAbsolute() + first;
    const std::size_t b = oldestAbsolute() + last;
    // Rounded up here and down below, so only whole blocks lie between. With capacity 128 and 138
    // samples appended, the full range is 10 to 138: 10 to 63 is scanned, block 1 is taken whole,
    // and 128 to 137 is scanned. Block 0's entry already describes the newest samples and isn't
    // used for the old ones.
    const std::size_t firstWhole = (a + BlockSize - 1) / BlockSize;
    const std::size_t lastWhole = b / BlockSize;
    if (firstWhole >= lastWhole) {
        return scan(a, b);
    }
    MinMax result = scan(a, firstWhole * BlockSize);
    const std::size_t blockCount = blocks_.size();
    for (std::size_t block = firstWhole; block < lastWhole; ++block) {
        result.take(blocks_[block % blockCount]);
    }
    result.take(scan(lastWhole * BlockSize, b));
    return result;
}

std::size_t MeasurementHistory::find(std::size_t first, std::size_t last, float value) const {
    last = std::min(last, size());
    const std::size_t oldest = oldestAbsolute();
    std::size_t a = oldest + first;
    const std::size_t b = oldest + last;
    while (a < b) {
        if (a % BlockSize == 0 && a + BlockSize <= b) {
            const MinMax& block = blocks_[(a / BlockSize) % blocks_.size()];
            // A block without finite values has its minimum above its maximum, so it is skipped
            // too. A value within the extremes may still be absent; the samples are then compared
            // one by one up to the next block border.
            if (!(block.minimum <= value && value <= block.maximum)) {
                a += BlockSize;
                continue;
            }
        }
        if (values_[a % capacity_] == value) {
            return a - oldest;
        }
        ++a;
    }
    return last;
}

}  // namespace tz::history
