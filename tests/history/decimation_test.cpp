#include "history/decimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace tz::history;

namespace {

float maxOf(const Curve& c) {
    float m = -std::numeric_limits<float>::infinity();
    for (const auto& p : c.points) {
        m = std::max(m, p.value);
    }
    return m;
}
float minOf(const Curve& c) {
    float m = std::numeric_limits<float>::infinity();
    for (const auto& p : c.points) {
        m = std::min(m, p.value);
    }
    return m;
}

}  // namespace

// 100,000 flat samples (1000 s at 100 a second) drawn on 800 columns: a single spike and a single dip, each
// one sample long, must both survive, and they are the span's peaks.
TEST(Decimation, ASingleSpikeAmongFlatSamplesStillShows) {
    MeasurementHistory h(131072);
    const std::int64_t t0 = 1'700'000'000'000;
    for (int i = 0; i < 100000; ++i) {
        const float v = i == 61234 ? 750.0f : i == 1234 ? -20.0f : 100.0f;
        h.append(t0 + i * 10, v, 0);
    }
    Curve curve;
    DecimateSpan(h, t0, t0 + 1'000'000, 800, curve);
    EXPECT_EQ(curve.sampleCount, 100000u);
    EXPECT_LE(curve.points.size(), 2u * 801u);
    EXPECT_EQ(maxOf(curve), 750.0f);
    EXPECT_EQ(minOf(curve), -20.0f);
    ASSERT_TRUE(curve.highest && curve.lowest);
    EXPECT_EQ(curve.highest->value, 750.0f);
    EXPECT_EQ(curve.highest->timeMs, t0 + 61234 * 10);
    EXPECT_EQ(curve.lowest->value, -20.0f);
    EXPECT_EQ(curve.lowest->timeMs, t0 + 1234 * 10);
    // The spike is drawn in the column of its time, not somewhere else.
    const auto spike =
        std::find_if(curve.points.begin(), curve.points.end(), [](auto& p) { return p.value == 750.0f; });
    EXPECT_NEAR(spike->timeMs, static_cast<double>(t0 + 612340), 1'000'000.0 / 800);
}

// Every sample lies within the drawn envelope: near its time (one column either side) there is a point at or
// above it and a point at or below it. This is what "no column loses its minimum or maximum" means on screen.
TEST(Decimation, EverySampleLiesWithinTheDrawnEnvelope) {
    struct Case {
        int samples;
        int columns;
        int stepMs;
    };
    for (const Case c : {Case{20000, 500, 10}, Case{7000, 333, 7}, Case{50000, 64, 1}}) {
        std::mt19937 random(static_cast<unsigned>(c.samples));
        std::normal_distribution<float> noise(0.0f, 50.0f);
        MeasurementHistory h(65536);
        const std::int64_t t0 = 123'456;
        for (int i = 0; i < c.samples; ++i) {
            h.append(t0 + std::int64_t{i} * c.stepMs, 300.0f * std::sin(i * 0.001f) + noise(random), 0);
        }
        const std::int64_t end = t0 + std::int64_t{c.samples} * c.stepMs;
        Curve curve;
        DecimateSpan(h, t0, end, c.columns, curve);
        ASSERT_LE(curve.points.size(), 2u * (c.columns + 1u));
        const double width = static_cast<double>(end - t0) / c.columns;
        for (std::size_t i = 0; i < h.size(); ++i) {
            const double t = static_cast<double>(h.timeAt(i));
            const float v = h.valueAt(i);
            bool above = false;
            bool below = false;
            auto p = std::lower_bound(curve.points.begin(), curve.points.end(), t - width,
                                      [](const CurvePoint& q, double x) { return q.timeMs < x; });
            for (; p != curve.points.end() && p->timeMs <= t + width; ++p) {
                above = above || p->value >= v;
                below = below || p->value <= v;
            }
            ASSERT_TRUE(above && below) << "sample " << i << " of case " << c.samples;
        }
        EXPECT_TRUE(std::is_sorted(curve.points.begin(), curve.points.end(),
                                   [](auto& a, auto& b) { return a.timeMs < b.timeMs; }));
    }
}

TEST(Decimation, FewSamplesAreDrawnAsTheyAre) {
    MeasurementHistory h(1024);
    for (int i = 0; i < 1000; ++i) {
        h.append(i * 10, static_cast<float>(i % 7), 0);
    }
    Curve curve;
    DecimateSpan(h, 2000, 4000, 800, curve);  // 200 samples on 800 columns
    ASSERT_EQ(curve.points.size(), 200u);
    EXPECT_EQ(curve.firstIndex, 200u);
    for (std::size_t k = 0; k < curve.points.size(); ++k) {
        EXPECT_EQ(curve.points[k].timeMs, 2000.0 + 10.0 * static_cast<double>(k));
        EXPECT_EQ(curve.points[k].value, static_cast<float>((200 + k) % 7));
    }
}

// A span takes the samples from its start up to, not including, its end; spans outside the history and
// empty spans draw nothing.
TEST(Decimation, SpansTakeTheirOwnSamples) {
    MeasurementHistory h(1024);
    for (int i = 0; i < 600; ++i) {
        h.append(10'000 + i * 100, static_cast<float>(i), 0);  // 60 s at 10 a second
    }
    struct Case {
        std::int64_t start;
        std::int64_t end;
        std::size_t samples;
        float lowest;
        float highest;
    };
    const Case cases[] = {
        {10'000, 70'000, 600, 0.0f, 599.0f},    // the whole minute
        {60'000, 70'000, 100, 500.0f, 599.0f},  // the last 10 s
        {60'000, 60'100, 1, 500.0f, 500.0f},
        {0, 10'000, 0, 0, 0},       // before the first sample
        {80'000, 90'000, 0, 0, 0},  // after the last one
        {50'000, 50'000, 0, 0, 0},  // empty
    };
    for (const Case& c : cases) {
        Curve curve;
        DecimateSpan(h, c.start, c.end, 40, curve);
        EXPECT_EQ(curve.sampleCount, c.samples) << c.start;
        if (c.samples == 0) {
            EXPECT_TRUE(curve.points.empty());
            EXPECT_FALSE(curve.highest);
            continue;
        }
        ASSERT_TRUE(curve.highest && curve.lowest);
        EXPECT_EQ(curve.lowest->value, c.lowest);
        EXPECT_EQ(curve.highest->value, c.highest);
        EXPECT_EQ(minOf(curve), c.lowest);
        EXPECT_EQ(maxOf(curve), c.highest);
    }
}

TEST(Decimation, PeaksAreTheFirstOfEqualValuesAndSkipWhatIsNotANumber) {
    MeasurementHistory h(256);
    const float values[] = {3.0f, std::numeric_limits<float>::quiet_NaN(), 8.0f, 1.0f, 8.0f,
                            1.0f, -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 7; ++i) {
        h.append(i * 10, values[i], 0);
    }
    Curve curve;
    DecimateSpan(h, 0, 70, 100, curve);
    ASSERT_TRUE(curve.highest && curve.lowest);
    EXPECT_EQ(curve.highest->timeMs, 20);
    EXPECT_EQ(curve.lowest->timeMs, 30);
    EXPECT_EQ(curve.points.size(), 5u);  // the two values that are not numbers are not drawn

    MeasurementHistory onlyNaN(64);
    onlyNaN.append(0, std::numeric_limits<float>::quiet_NaN(), 0);
    DecimateSpan(onlyNaN, 0, 10, 100, curve);
    EXPECT_FALSE(curve.highest);
    EXPECT_TRUE(curve.points.empty());
}

// The columns stay put on the clock: the same samples give the same points whichever way a sliding span
// happens to start within a column.
TEST(Decimation, ColumnsAreAnchoredToTheClock) {
    MeasurementHistory h(65536);
    for (int i = 0; i < 30000; ++i) {
        h.append(i * 10, static_cast<float>((i * 7919) % 1000), 0);
    }
    Curve a;
    Curve b;
    DecimateSpan(h, 100'000, 200'000, 100, a);
    DecimateSpan(h, 103'370, 203'370, 100, b);  // 3.37 columns later
    ASSERT_GT(a.points.size(), 10u);
    // Points of whole columns inside both spans agree.
    std::vector<CurvePoint> inA;
    std::vector<CurvePoint> inB;
    for (auto& p : a.points) {
        if (p.timeMs > 104'000 && p.timeMs < 199'000)
            inA.push_back(p);
    }
    for (auto& p : b.points) {
        if (p.timeMs > 104'000 && p.timeMs < 199'000)
            inB.push_back(p);
    }
    ASSERT_EQ(inA.size(), inB.size());
    for (std::size_t k = 0; k < inA.size(); ++k) {
        EXPECT_EQ(inA[k].timeMs, inB[k].timeMs);
    }
}
