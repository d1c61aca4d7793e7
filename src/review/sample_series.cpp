/*
 * Keeps the samples of a log in parallel columns and answers range and drawing queries without
 * scanning every sample of a long span. append extends the columns first and the min/max pyramid
 * after them; extremes climbs that pyramid, while extremesIn and curve first turn times into index
 * ranges by binary search. Those searches need ascending times, so blocks must be appended in
 * order of time.
 */
#include "review/sample_series.h"

#include <algorithm>
#include <cmath>

namespace tz::review {

void SampleSeries::reserve(std::size_t samples) {
    times_.reserve(samples);
    values_.reserve(samples);
    status_.reserve(samples);
    decimals_.reserve(samples);
}

// Starts from a default object, so the time source, rate and shown decimals go back to their
// defaults too and must be set again for the next log.
void SampleSeries::clear() {
    *this = SampleSeries{};
}

// The four columns of a block must be equally long, since one index addresses all of them
// afterwards.
void SampleSeries::append(const SampleBlock& block) {
    if (block.size() == 0) {
        return;
    }
    times_.insert(times_.end(), block.times.begin(), block.times.end());
    values_.insert(values_.end(), block.values.begin(), block.values.end());
    status_.insert(status_.end(), block.status.begin(), block.status.end());
    decimals_.insert(decimals_.end(), block.decimals.begin(), block.decimals.end());
    shownDecimals_ = block.decimals.back();
    grow(0);
}

// Each level resumes at its own size, so an append only builds the blocks that have become whole
// and never touches finished ones.
void SampleSeries::grow(std::size_t) {
    if (levels_.empty()) {
        levels_.emplace_back();
    }
    auto& base = levels_[0];
    // With 40 samples there are 2 whole blocks; the last 8 samples wait here until their block
    // fills, and extremes reads them singly.
    const std::size_t whole = values_.size() / BaseBlock;
    for (std::size_t i = base.size(); i < whole; ++i) {
        MinMax m;
        const double* v = values_.data() + i * BaseBlock;
        m.min = m.max = v[0];
        m.any = true;
        for (std::size_t k = 1; k < BaseBlock; ++k) {
            m.min = std::min(m.min, v[k]);
            m.max = std::max(m.max, v[k]);
        }
        base.push_back(m);
    }
    for (std::size_t level = 0; levels_[level].size() >= 2; ++level) {
        // The new level is added before the two references below are taken, because growing
        // levels_ may move its elements.
        if (levels_.size() == level + 1) {
            levels_.emplace_back();
        }
        const auto& below = levels_[level];
        auto& above = levels_[level + 1];
        // Only complete pairs go up: of 5 blocks, 0 to 3 make two blocks above and the fifth waits
        // for its partner.
        for (std::size_t i = above.size(); 2 * i + 1 < below.size(); ++i) {
            MinMax m = below[2 * i];
            m.take(below[2 * i + 1]);
            above.push_back(m);
        }
    }
}

std::size_t SampleSeries::indexAtOrAfter(double time) const {
    return static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), time) - times_.begin());
}

std::size_t SampleSeries::nearest(double time) const {
    const std::size_t after = indexAtOrAfter(time);
    if (after == 0 || times_.empty()) {
        return after == 0 && !times_.empty() ? 0 : times_.size();
    }
    if (after == times_.size()) {
        return after - 1;
    }
    // A time exactly halfway goes to the earlier sample: 1.5 between 1.0 and 2.0 gives the one at
    // 1.0.
    return time - times_[after - 1] <= times_[after] - time ? after - 1 : after;
}

MinMax SampleSeries::extremes(std::size_t first, std::size_t last) const {
    MinMax m;
    last = std::min(last, values_.size());
    // Samples outside whole blocks are taken singly. For 10 to 99 (last = 100) these are 10 to 15
    // and 96 to 99, which leaves blocks 1 to 5.
    while (first < last && first % BaseBlock != 0) {
        m.take(values_[first++]);
    }
    while (first < last && last % BaseBlock != 0) {
        m.take(values_[--last]);
    }
    if (first >= last) {
        return m;
    }
    first /= BaseBlock;
    last /= BaseBlock;
    for (std::size_t level = 0; first < last; ++level) {
        const auto& blocks = levels_[level];
        // An odd first block, or an odd end, has its partner outside the range, so it is taken
        // here before halving. Blocks 1 to 5: block 1 is taken, then one level up the pairs 2-3
        // and 4-5, and the range is empty.
        if (first % 2 != 0) {
            m.take(blocks[first++]);
        }
        if (first < last && last % 2 != 0) {
            m.take(blocks[--last]);
        }
        first /= 2;
        last /= 2;
    }
    return m;
}

MinMax SampleSeries::extremesIn(double from, double to) const {
    const std::size_t first = indexAtOrAfter(from);
    const auto last = static_cast<std::size_t>(std::upper_bound(times_.begin(), times_.end(), to) - times_.begin());
    return extremes(first, last);
}

void SampleSeries::curve(double from, double to, int columns, std::vector<CurvePoint>& out) const {
    out.clear();
    // Written as !(to > from) so that a NaN bound is refused as well.
    if (times_.empty() || !(to > from) || columns < 1) {
        return;
    }
    const double width = (to - from) / columns;
    // Columns anchored to whole multiples of their width: a span that slides keeps its columns.
    const double anchored = std::floor(from / width) * width;
    const auto begin = times_.begin();
    std::size_t lo = indexAtOrAfter(from);
    const auto end =
        static_cast<std::size_t>(std::upper_bound(begin + static_cast<std::ptrdiff_t>(lo), times_.end(), to) - begin);
    if (lo > 0) {
        out.push_back({times_[lo - 1], values_[lo - 1]});
    }
    // The loop runs until the samples are used up, not for a fixed number of columns: with
    // anchored edges a span may touch one column more than asked for. Empty columns add no point.
    for (int c = 1; lo < end; ++c) {
        const double edge = anchored + c * width;
        const auto hi = static_cast<std::size_t>(
            std::lower_bound(begin + static_cast<std::ptrdiff_t>(lo), begin + static_cast<std::ptrdiff_t>(end), edge) -
            begin);
        if (hi - lo <= 2) {
            for (std::size_t i = lo; i < hi; ++i) {
                out.push_back({times_[i], values_[i]});
            }
        } else {
            const MinMax m = extremes(lo, hi);
            const double previous = out.empty() ? values_[lo] : out.back().value;
            // The extreme nearer to the previous point comes first: after 5, a column of 1 to 6 is
            // drawn 6 then 1. Both are placed at the times of the column's first and last samples,
            // not at their own.
            const bool minFirst = std::abs(previous - m.min) <= std::abs(previous - m.max);
            out.push_back({times_[lo], minFirst ? m.min : m.max});
            out.push_back({times_[hi - 1], minFirst ? m.max : m.min});
        }
        lo = hi;
    }
    if (end < times_.size()) {
        out.push_back({times_[end], values_[end]});
    }
}

}  // namespace tz::review
