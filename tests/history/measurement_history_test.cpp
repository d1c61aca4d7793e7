/*
 * Checks a ring of time-stamped samples that drops its oldest sample once full and answers
 * extremes, time and value searches over index stretches. Index 0 is the oldest sample still held,
 * so after a wrap the tests subtract the number dropped to get from append order to index. The
 * ranges are half-open, and a search that finds nothing returns the end. The extremes are compared
 * with a plain scan, the rest with hand-worked numbers.
 */
#include "history/measurement_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using tz::history::MeasurementHistory;
using tz::history::MinMax;

namespace {

// Reads the samples of [first, last) one by one, so the result owes nothing to stored block
// extremes. With first == last the loop takes nothing and m is returned as constructed.
MinMax bruteMinMax(const MeasurementHistory& h, std::size_t first, std::size_t last) {
    MinMax m;
    for (std::size_t i = first; i < last; ++i) {
        m.take(h.valueAt(i));
    }
    return m;
}

}  // namespace

TEST(MeasurementHistory, CapacityIsWholeBlocks) {
    struct Case {
        std::size_t asked;
        std::size_t held;
    };
    // Sizes round up to a multiple of 64, with one block as the least: 100 gives 2 × 64 = 128,
    // while 360000 is already 5625 × 64 and stays.
    for (const Case c : {Case{0, 64}, Case{1, 64}, Case{64, 64}, Case{100, 128}, Case{360000, 360000}}) {
        EXPECT_EQ(MeasurementHistory(c.asked).capacity(), c.held) << c.asked;
    }
    // An hour at 100 messages a second fits the default ring.
    EXPECT_GE(MeasurementHistory::DefaultCapacity, 360000u);
    // 13 bytes a sample plus a fixed 65536: a change to the width of what is stored has to be made
    // here too.
    EXPECT_EQ(MeasurementHistory().memoryBytes(), MeasurementHistory::DefaultCapacity * 13 + 8192 * 8);
}

// 10000 samples in 4096 places drop the first 5904, so index 0 holds sample 5904 and index 4095
// holds sample 9999.
TEST(MeasurementHistory, WrapsAroundKeepingTheNewestInOrder) {
    MeasurementHistory h(4096);
    for (int i = 0; i < 10000; ++i) {
        h.append(1000 + i * 10, static_cast<float>(i), static_cast<std::uint8_t>(i & 0x0F));
    }
    ASSERT_EQ(h.size(), 4096u);
    EXPECT_EQ(h.appendedCount(), 10000u);
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2047}, std::size_t{4095}}) {
        const auto s = h.at(i);
        const int n = 10000 - 4096 + static_cast<int>(i);
        EXPECT_EQ(s.value, static_cast<float>(n));
        EXPECT_EQ(s.timeMs, 1000 + n * 10);
        EXPECT_EQ(s.status, n & 0x0F);
    }
    EXPECT_EQ(h.lowerBound(0), 0u);
    EXPECT_EQ(h.lowerBound(1000 + 9999 * 10), 4095u);
    EXPECT_EQ(h.lowerBound(1000 + 9999 * 10 + 1), 4096u);
    // 60995 lies between sample 5999 at 60990 and sample 6000 at 61000, so the answer is sample
    // 6000, at index 6000 - 5904 = 96.
    EXPECT_EQ(h.lowerBound(1000 + 6000 * 10 - 5), 6000u - (10000u - 4096u));

    h.clear();
    EXPECT_TRUE(h.empty());
    h.append(5, 1.5f, 0);
    EXPECT_EQ(h.size(), 1u);
    EXPECT_EQ(h.at(0).value, 1.5f);
}

// The block extremes must agree with a plain scan over any stretch, also right after the ring has begun to
// overwrite a block whose older samples are still held.
TEST(MeasurementHistory, MinMaxOfAnyStretchMatchesAScan) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 100.0f);
    std::uniform_int_distribution<std::size_t> index(0, 1023);
    MeasurementHistory h(1024);
    for (int appended = 1; appended <= 3000; ++appended) {
        h.append(appended, noise(random), 0);
        // Besides every 97th append, look at 1025, where one sample of the first block is new and
        // 63 are old, and at 2081, where 33 are new and 31 old.
        if (appended % 97 != 0 && appended != 1024 + 1 && appended != 2048 + 33) {
            continue;
        }
        for (int k = 0; k < 200; ++k) {
            std::size_t first = index(random) % h.size();
            // The end is exclusive and may equal size(), hence the + 1; equal ends give an empty
            // stretch.
            std::size_t last = index(random) % (h.size() + 1);
            if (first > last) {
                std::swap(first, last);
            }
            const MinMax expected = bruteMinMax(h, first, last);
            const MinMax got = h.minMax(first, last);
            ASSERT_EQ(got.valid(), expected.valid());
            if (expected.valid()) {
                ASSERT_EQ(got.minimum, expected.minimum) << appended << " " << first << ".." << last;
                ASSERT_EQ(got.maximum, expected.maximum) << appended << " " << first << ".." << last;
            }
        }
    }
}

TEST(MeasurementHistory, ValuesThatAreNotNumbersAreHeldButNotCountedInExtremes) {
    MeasurementHistory h(256);
    h.append(0, std::numeric_limits<float>::quiet_NaN(), 0);
    h.append(1, std::numeric_limits<float>::infinity(), 0);
    EXPECT_FALSE(h.minMax(0, 2).valid());
    h.append(2, -3.0f, 0);
    const MinMax m = h.minMax(0, 3);
    EXPECT_EQ(m.minimum, -3.0f);
    EXPECT_EQ(m.maximum, -3.0f);
    EXPECT_TRUE(std::isnan(h.at(0).value));
}

// The time 4000 is held as 5000, the latest time so far, and the sample is not dropped. A search
// by time relies on times that never fall; among equal times it gives the first.
TEST(MeasurementHistory, ClockPutBackKeepsTimesInOrder) {
    MeasurementHistory h(64);
    h.append(5000, 1.0f, 0);
    h.append(4000, 2.0f, 0);  // the PC's clock went back a second
    h.append(5010, 3.0f, 0);
    EXPECT_EQ(h.at(1).timeMs, 5000);
    EXPECT_EQ(h.lowerBound(5000), 0u);
    EXPECT_EQ(h.lowerBound(5001), 2u);
}

TEST(MeasurementHistory, FindsTheFirstSampleWithAValue) {
    MeasurementHistory h(4096);
    for (int i = 0; i < 5000; ++i) {
        h.append(i, i == 4200 || i == 4700 ? 9.0f : 1.0f, 0);
    }
    // The first 904 samples are gone, so sample 4200 is at index 3296 and sample 4700 at 3796.
    const std::size_t at4200 = 4200 - (5000 - 4096);
    EXPECT_EQ(h.find(0, h.size(), 9.0f), at4200);
    EXPECT_EQ(h.find(at4200 + 1, h.size(), 9.0f), at4200 + 500);
    EXPECT_EQ(h.find(0, at4200, 9.0f), at4200);  // not found: the end of the stretch
}
