#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tz::history {

// One measurement as it arrived: the PC's clock in milliseconds since the Unix epoch, the measured value and
// the status bits of the measurement message (relays, DIN1, trigger).
struct Sample {
    std::int64_t timeMs = 0;
    float value = 0.0f;
    std::uint8_t status = 0;
};

// Smallest and largest finite value of a stretch of samples; empty when the stretch holds none. Values that
// are not finite numbers (the meter may send them) cannot be drawn and are left out.
struct MinMax {
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();

    [[nodiscard]] bool valid() const { return minimum <= maximum; }
    void take(float v) {
        if (std::isfinite(v)) {
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    }
    void take(const MinMax& other) {
        minimum = std::min(minimum, other.minimum);
        maximum = std::max(maximum, other.maximum);
    }
};

// The latest measurements in a ring of fixed capacity: appending never allocates, and once the ring is full
// every new sample replaces the oldest. Beside the samples it keeps the minimum and maximum of every block of
// BlockSize consecutive samples, so that the extremes of a long stretch cost a look at its blocks rather than
// at every sample.
//
// Memory: 13 bytes per sample (time 8, value 4, status 1) plus 8 bytes per block of 64, all allocated and
// touched when the ring is built; the default capacity of 2^19 samples (87 minutes at 100 messages a
// second) takes 6.9 MB.
//
// Times are kept in order: a sample that arrives with a time before the previous one (the PC's clock was put
// back) is given the previous sample's time, so that looking up a time stays a binary search.
class MeasurementHistory {
public:
    static constexpr std::size_t BlockSize = 64;
    static constexpr std::size_t DefaultCapacity = std::size_t{1} << 19;

    // The capacity is rounded up to a whole number of blocks (and at least one block).
    explicit MeasurementHistory(std::size_t capacity = DefaultCapacity);

    void append(std::int64_t timeMs, float value, std::uint8_t status);
    void clear();

    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Samples held, at most the capacity.
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const { return appended_ == 0; }
    // Samples appended since the ring was built or cleared; changes with every append, so a view can tell
    // whether there is anything new to draw.
    [[nodiscard]] std::uint64_t appendedCount() const { return appended_; }
    // Bytes held by the ring and its block extremes.
    [[nodiscard]] std::size_t memoryBytes() const;

    // Sample i, 0 the oldest held, size() - 1 the newest.
    [[nodiscard]] Sample at(std::size_t i) const;
    [[nodiscard]] std::int64_t timeAt(std::size_t i) const { return times_[slot(i)]; }
    [[nodiscard]] float valueAt(std::size_t i) const { return values_[slot(i)]; }

    // The index of the first sample at or after timeMs (size() when there is none).
    [[nodiscard]] std::size_t lowerBound(std::int64_t timeMs) const;

    // The extremes of the samples first .. last - 1 (indices as for at()).
    [[nodiscard]] MinMax minMax(std::size_t first, std::size_t last) const;

    // The index of the first of the samples first .. last - 1 whose value is `value`, or `last` when none is.
    // Skips whole blocks whose extremes leave the value out, so finding an extreme is quick.
    [[nodiscard]] std::size_t find(std::size_t first, std::size_t last, float value) const;

private:
    [[nodiscard]] std::size_t oldestAbsolute() const;
    [[nodiscard]] std::size_t slot(std::size_t i) const { return (oldestAbsolute() + i) % capacity_; }
    [[nodiscard]] MinMax scan(std::size_t firstAbsolute, std::size_t lastAbsolute) const;

    std::size_t capacity_;
    std::vector<std::int64_t> times_;
    std::vector<float> values_;
    std::vector<std::uint8_t> status_;
    std::vector<MinMax> blocks_;  // block b of the ring: absolute samples b*BlockSize .. (b+1)*BlockSize - 1
    std::uint64_t appended_ = 0;
};

}  // namespace tz::history
