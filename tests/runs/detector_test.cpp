#include "runs/detector.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tz::runs {
namespace {

// A stream at 100 measurements a second; the value (and status) of the i-th sample comes from a function of
// i, so that times and values are exact.
struct Stream {
    int samples;
    std::function<double(int)> value;
    std::function<std::uint8_t(int)> status = [](int) { return std::uint8_t{0}; };
};

struct Expected {
    double start;
    double duration;
    double peak;
    bool complete = true;
};

struct Case {
    std::string name;
    Stream stream;
    std::vector<Expected> runs;
    std::function<void(DetectorSettings&)> adjust = [](DetectorSettings&) {};
};

double T(int i) {
    return i / 100.0;
}

std::vector<RunResult> Detect(const Case& c) {
    DetectorSettings settings;  // S 100, E 50, H 0.2 s, M 0.05 s
    c.adjust(settings);
    Detector detector(settings);
    std::vector<RunResult> found;
    for (int i = 0; i < c.stream.samples; ++i) {
        if (auto r = detector.feed({c.stream.value(i), c.stream.status(i), T(i)})) {
            found.push_back(*r);
        }
    }
    if (auto r = detector.finish()) {
        found.push_back(*r);
    }
    return found;
}

// A pull from rest: 0 until `from`, `level` until `to`, 0 after.
std::function<double(int)> Step(int from, int to, double level) {
    return [=](int i) { return i >= from && i < to ? level : 0.0; };
}

class DetectorTable : public ::testing::TestWithParam<Case> {};

TEST_P(DetectorTable, FindsTheRuns) {
    const Case& c = GetParam();
    const auto found = Detect(c);
    ASSERT_EQ(found.size(), c.runs.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE("run " + std::to_string(k + 1));
        EXPECT_NEAR(found[k].start, c.runs[k].start, 1e-9);
        EXPECT_NEAR(found[k].duration, c.runs[k].duration, 1e-9);
        EXPECT_DOUBLE_EQ(found[k].peak, c.runs[k].peak);
        EXPECT_EQ(found[k].complete, c.runs[k].complete);
    }
}

const Case Cases[] = {
    {"step", {300, Step(100, 200, 1000.0)}, {{1.0, 1.0, 1000.0}}},
    // Up 10 a sample from 0.5 s to 1000 at 1.5 s, down again to 0 at 2.5 s.
    {"ramp",
     {400, [](int i) { return i < 50     ? 0.0
                              : i <= 150 ? 10.0 * (i - 50)
                              : i <= 250 ? 10.0 * (250 - i)
                                         : 0.0; }},
     {{0.6, 2.45 - 0.6, 1000.0}}},
    // Between 1 and 3 s the force dips under E for 0.05 s every 0.2 s and comes back over S: one run.
    {"noisy plateau",
     {500, [](int i) { return i < 100 || i >= 300 ? 0.0
                              : i % 20 < 5        ? 40.0
                                                  : 120.0 + (i % 7); }},
     {{1.05, 2.0 - 0.05, 126.0}}},
    {"spike shorter than the minimum duration", {200, Step(100, 104, 900.0)}, {}},
    {"spike as long as the minimum duration", {200, Step(100, 105, 900.0)}, {{1.0, 0.05, 900.0}}},
    {"stream starting under load",
     {600, [](int i) { return i < 100 ? 800.0 : Step(300, 400, 500.0)(i); }},
     {{3.0, 1.0, 500.0}}},
    {"end of stream inside a run", {300, Step(100, 1000, 700.0)}, {{1.0, 1.99, 700.0, false}}},
    // The last sample comes back to rest, but the hold has not run out: the force is back, the run complete.
    {"end of stream inside the hold", {210, Step(100, 200, 700.0)}, {{1.0, 1.0, 700.0}}},
    {"a dip shorter than the hold",
     {600, [](int i) { return i >= 100 && i < 400 && (i < 200 || i >= 215) ? 300.0 : 0.0; }},
     {{1.0, 3.0, 300.0}}},
    {"a dip as long as the hold",
     {600, [](int i) { return i >= 100 && i < 400 && (i < 200 || i >= 221) ? 300.0 : 0.0; }},
     {{1.0, 1.0, 300.0}, {2.21, 1.79, 300.0}}},
    {"direction down",
     {400, [](int i) { return i >= 100 && i < 250 ? -400.0 - i : 0.0; }},
     {{1.0, 1.5, -649.0}},
     [](DetectorSettings& s) {
         s.direction = Direction::Down;
         s.start = -100.0;
         s.end = -50.0;
     }},
    {"direction down ignores pulls",
     {400, Step(100, 200, 500.0)},
     {},
     [](DetectorSettings& s) {
         s.direction = Direction::Down;
         s.start = -100.0;
         s.end = -50.0;
     }},
    // The trigger input alone decides; values far beyond S outside it make no run.
    {"trigger mode",
     {600, [](int i) { return i >= 300 ? 900.0 : 20.0 + i; },
      [](int i) { return std::uint8_t(i >= 100 && i < 250 ? TriggerBit | 1 : 1); }},
     {{1.0, 1.5, 270.0}},
     [](DetectorSettings& s) { s.trigger = true; }},
    {"trigger active from the start",
     {300, [](int) { return 5.0; },
      [](int i) { return std::uint8_t(i < 100 || (i >= 150 && i < 200) ? TriggerBit : 0); }},
     {{1.5, 0.5, 5.0}},
     [](DetectorSettings& s) { s.trigger = true; }},
    // A run longer than the longest one ends by itself; the next run needs rest first.
    {"run too long",
     {2000, [](int i) { return i >= 100 && i < 1500    ? 500.0
                               : i >= 1700 && i < 1800 ? 400.0
                                                       : 0.0; }},
     {{1.0, 10.0, 500.0, false}, {17.0, 1.0, 400.0}},
     [](DetectorSettings& s) { s.maxDuration = 10.0; }},
};

INSTANTIATE_TEST_SUITE_P(Streams, DetectorTable, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char ch : info.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(Detector, MeasuresTheRun) {
    // 0, then 1000 from 1.00 s to 1.99 s, 0 from 2.00 s: the run ends at the 2.00 s sample.
    const Case c{"step", {300, Step(100, 200, 1000.0)}, {}};
    const auto found = Detect(c);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].peakTime, 0.0, 1e-12);
    EXPECT_NEAR(found[0].mean, 100 * 1000.0 / 101, 1e-9);
    EXPECT_NEAR(found[0].impulse, 0.99 * 1000.0 + 0.01 * 500.0, 1e-9);
}

TEST(Detector, PeakTimeIsFromTheStart) {
    const Case c{
        "triangle",
        {400, [](int i) { return i < 50     ? 0.0
                                 : i <= 150 ? 10.0 * (i - 50)
                                 : i <= 250 ? 10.0 * (250 - i)
                                            : 0.0; }},
        {}};
    const auto found = Detect(c);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].peakTime, 1.5 - 0.6, 1e-9);
    // Trapezoids are exact on straight lines: from 100 at 0.6 s up to 1000 and down to 50 at 2.45 s.
    EXPECT_NEAR(found[0].impulse, (100.0 + 1000.0) / 2 * 0.9 + (1000.0 + 50.0) / 2 * 0.95, 1e-6);
}

// Settings changed during a pull: the run open then is dropped, whether it is still beyond S or already in its
// final hold, and the next pull is found with the new settings.
TEST(Detector, ResetDropsTheOpenRunAndFindsTheNext) {
    // 1500 from 1.00 s to 1.99 s, 1000 from 3.00 s to 3.99 s.
    const auto value = [](int i) { return i >= 100 && i < 200 ? 1500.0 : i >= 300 && i < 400 ? 1000.0 : 0.0; };
    const std::pair<const char*, int> resetAt[] = {{"in the run", 150}, {"in the hold", 210}};
    for (const auto& [name, at] : resetAt) {
        SCOPED_TRACE(name);
        Detector detector;
        std::vector<RunResult> found;
        for (int i = 0; i < 600; ++i) {
            if (i == at) {
                ASSERT_TRUE(detector.inRun());
                DetectorSettings other;
                other.start = 200.0;
                other.end = 100.0;
                detector.reset(other);
                EXPECT_FALSE(detector.inRun());
                EXPECT_DOUBLE_EQ(detector.settings().start, 200.0);
            }
            if (auto r = detector.feed({value(i), 0, T(i)})) {
                found.push_back(*r);
            }
        }
        EXPECT_FALSE(detector.finish().has_value());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(found[0].start, 3.0, 1e-9);
        EXPECT_NEAR(found[0].duration, 1.0, 1e-9);
        EXPECT_DOUBLE_EQ(found[0].peak, 1000.0);
        EXPECT_NEAR(found[0].mean, 100 * 1000.0 / 101, 1e-9) << "nothing of the dropped run counts";
        EXPECT_TRUE(found[0].complete);
    }
}

// The PC takes the meter's measurements late and in bunches: stamps that repeat, a gap of 110 ms and the
// measurements that waited for it. Within the run only the meter's clock counts: the same pull gives the same
// numbers as on an even clock, and its start is the PC's time of its first measurement.
TEST(Detector, TimeWithinARunIsTheMetersClock) {
    // A triangle from rest: up by 10 a measurement from 0.50 s to 1.50 s, down again to 0 at 2.50 s.
    const auto value = [](int i) {
        return i < 50 ? 0.0 : i <= 150 ? 10.0 * (i - 50) : i <= 250 ? 10.0 * (250 - i) : 0.0;
    };
    const auto pc = [](int i) {
        double t = 1000.0 + i * 0.01;
        if (i % 7 == 3) {
            t -= 0.01;  // the same stamp as the one before
        }
        if (i >= 120 && i < 131) {
            t = 1000.0 + 1.31;  // 11 measurements held up 110 ms, then all at once
        }
        return t;
    };
    struct Clock {
        const char* name;
        std::function<double(int)> time;
        DetectorSettings settings;
    };
    DetectorSettings everyFifth;  // a log of 20 records a second: every 5th measurement, 50 ms apart
    everyFifth.period = 0.05;
    for (const Clock& clock : {Clock{"even", [](int i) { return 1000.0 + i * 0.01; }, {}}, Clock{"PC", pc, {}}}) {
        SCOPED_TRACE(clock.name);
        Detector detector(clock.settings);
        std::vector<RunResult> found;
        for (int i = 0; i < 400; ++i) {
            if (auto r = detector.feed({value(i), 0, clock.time(i)})) {
                found.push_back(*r);
            }
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_DOUBLE_EQ(found[0].start, clock.time(60));  // 100 reached at 0.60 s
        EXPECT_NEAR(found[0].duration, 1.85, 1e-9);        // down to 50 at 2.45 s
        EXPECT_NEAR(found[0].peakTime, 0.9, 1e-9);
        EXPECT_NEAR(found[0].impulse, (100.0 + 1000.0) / 2 * 0.9 + (1000.0 + 50.0) / 2 * 0.95, 1e-6);
        EXPECT_EQ(found[0].endIndex, 185);
        EXPECT_EQ(found[0].peakIndex, 90);
    }
    // The hold counts on the same clock: 20 measurements at rest end the run however the PC stamped them.
    DetectorSettings settings;
    Detector detector(settings);
    std::optional<RunResult> ended;
    int endedAt = -1;
    for (int i = 0; i < 400 && !ended; ++i) {
        ended = detector.feed({i >= 10 && i < 100 ? 500.0 : 0.0, 0, 7.0 + (i < 110 ? i * 0.01 : 1.1)});
        endedAt = i;
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(endedAt, 120);
    // A log of every 5th measurement counts its records 50 ms apart.
    Detector sparse(everyFifth);
    for (int i = 0; i < 100; ++i) {
        ended = sparse.feed({i >= 10 && i < 30 ? 500.0 : 0.0, 0, i * 0.05});
        if (ended) {
            break;
        }
    }
    ASSERT_TRUE(ended);
    EXPECT_NEAR(ended->duration, 1.0, 1e-9);
}

TEST(Detector, DefaultsFollowTheRatedCapacity) {
    const auto known = DefaultSettings(5000.0);
    EXPECT_DOUBLE_EQ(known.start, 500.0);
    EXPECT_DOUBLE_EQ(known.end, 250.0);
    EXPECT_DOUBLE_EQ(known.hold, 0.2);
    EXPECT_DOUBLE_EQ(known.minDuration, 0.05);
    EXPECT_DOUBLE_EQ(DefaultSettings(std::nullopt).start, 10.0);
    EXPECT_DOUBLE_EQ(DefaultSettings(0.0).start, 10.0);
}

TEST(Detector, RefusesThresholdsOnTheWrongSide) {
    DetectorSettings s;
    EXPECT_TRUE(Valid(s));
    s.end = s.start;
    EXPECT_FALSE(Valid(s));
    s.direction = Direction::Down;
    s.end = s.start + 1;
    EXPECT_TRUE(Valid(s));
    s.hold = -1;
    EXPECT_FALSE(Valid(s));
    s.hold = 0.2;
    s.start = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(Valid(s));
    s.trigger = true;
    EXPECT_TRUE(Valid(s));
}

// A hold, shortest run or period that is no number (a damaged settings file) makes no settings, each alone.
TEST(Detector, RefusesTimesThatAreNotNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        void (*spoil)(DetectorSettings&, double, double);
    };
    const Case cases[] = {
        {"hold NaN", [](DetectorSettings& s, double n, double) { s.hold = n; }},
        {"hold infinite", [](DetectorSettings& s, double, double i) { s.hold = i; }},
        {"shortest run NaN", [](DetectorSettings& s, double n, double) { s.minDuration = n; }},
        {"shortest run infinite", [](DetectorSettings& s, double, double i) { s.minDuration = i; }},
        {"period NaN", [](DetectorSettings& s, double n, double) { s.period = n; }},
        {"period 0", [](DetectorSettings& s, double, double) { s.period = 0.0; }},
        {"longest run 0", [](DetectorSettings& s, double, double) { s.maxDuration = 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetectorSettings s;
        ASSERT_TRUE(Valid(s));
        c.spoil(s, nan, inf);
        EXPECT_FALSE(Valid(s));
    }
}

}  // namespace
}  // namespace tz::runs
