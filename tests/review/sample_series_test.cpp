#include "review/sample_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tz::review {
namespace {

constexpr std::size_t DaySamples = 8'640'000;  // 24 hours at 100 a second
constexpr std::size_t Spike = 5'123'457;       // one sample far above the rest

// A day of a slow wave with noise, 100 samples a second, and one single-sample spike.
const SampleSeries& Day() {
    static const SampleSeries series = [] {
        SampleSeries s;
        s.reserve(DaySamples);
        SampleBlock block;
        std::uint32_t noise = 12345;
        for (std::size_t i = 0; i < DaySamples; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(i) / 100.0;
            block.times.push_back(t);
            block.values.push_back(i == Spike ? 5000.0 : 100.0 * std::sin(t / 300.0) + (noise >> 24) / 25.6);
            block.status.push_back(0);
            block.decimals.push_back(2);
            if (block.size() == 65'536) {
                s.append(block);
                block.clear();
            }
        }
        s.append(block);
        return s;
    }();
    return series;
}

TEST(SampleSeries, ASingleSampleSpikeIsDrawnAtEveryZoom) {
    const SampleSeries& s = Day();
    ASSERT_EQ(s.size(), DaySamples);
    const double spikeTime = s.times()[Spike];
    std::vector<CurvePoint> curve;
    // From the whole day down to a tenth of a second, the spike off-centre in the span; widths of chart.
    for (double span = 86'400.0; span >= 0.1; span /= 3.0) {
        for (const int columns : {300, 1000, 1921}) {
            const double from = std::max(0.0, spikeTime - span * 0.37);
            s.curve(from, from + span, columns, curve);
            ASSERT_LE(curve.size(), 2u * static_cast<std::size_t>(columns) + 6) << span;
            const bool drawn =
                std::any_of(curve.begin(), curve.end(), [](const CurvePoint& p) { return p.value == 5000.0; });
            EXPECT_TRUE(drawn) << "span " << span << " s, " << columns << " columns";
        }
    }
}

TEST(SampleSeries, ShownExtremesEqualABruteForcePass) {
    const SampleSeries& s = Day();
    struct Span {
        double from;
        double to;
    };
    // Whole day, block edges of every level cut anyhow, the spike's neighbourhood, a few samples, one sample.
    const Span spans[] = {{0.0, 86'399.99},     {0.01, 86'399.98},
                          {0.15, 0.17},         {12'345.678, 23'456.789},
                          {51'234.5, 51'234.6}, {51'234.57, 51'234.57},
                          {40'000.0, 80'000.0}, {86'399.9, 90'000.0},
                          {1.6, 1.75},          {0.0, 0.0}};
    std::vector<CurvePoint> curve;
    for (const Span& span : spans) {
        SCOPED_TRACE(testing::Message() << span.from << " .. " << span.to);
        MinMax brute;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s.times()[i] >= span.from && s.times()[i] <= span.to) {
                brute.take(s.values()[i]);
            }
        }
        const MinMax quick = s.extremesIn(span.from, span.to);
        ASSERT_EQ(quick.any, brute.any);
        if (!brute.any) {
            continue;
        }
        EXPECT_EQ(quick.min, brute.min);
        EXPECT_EQ(quick.max, brute.max);
        // The drawn curve inside the span reaches the same extremes.
        if (span.to > span.from) {
            s.curve(span.from, span.to, 800, curve);
            MinMax drawn;
            for (const CurvePoint& p : curve) {
                if (p.time >= span.from && p.time <= span.to) {
                    drawn.take(p.value);
                }
            }
            EXPECT_EQ(drawn.min, brute.min);
            EXPECT_EQ(drawn.max, brute.max);
        }
    }
}

TEST(SampleSeries, NearestSampleAndEdges) {
    SampleSeries s;
    SampleBlock b;
    for (const double t : {1.0, 2.0, 4.0}) {
        b.times.push_back(t);
        b.values.push_back(t * 10);
        b.status.push_back(0);
        b.decimals.push_back(1);
    }
    s.append(b);
    struct Case {
        double time;
        std::size_t nearest;
    };
    for (const Case c : {Case{-5.0, 0}, Case{1.4, 0}, Case{1.6, 1}, Case{3.1, 2}, Case{99.0, 2}}) {
        EXPECT_EQ(s.nearest(c.time), c.nearest) << c.time;
    }
    EXPECT_EQ(SampleSeries{}.nearest(1.0), 0u);
    std::vector<CurvePoint> curve;
    s.curve(1.5, 3.0, 10, curve);
    // The samples around the span carry the line to its edges.
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_EQ(curve.front().time, 1.0);
    EXPECT_EQ(curve.back().time, 4.0);
}

}  // namespace
}  // namespace tz::review
