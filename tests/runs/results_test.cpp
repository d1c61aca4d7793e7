// Break detection, the results beside the peak and their verdicts, on hand-made pulls whose every number is
// worked out by hand (hand_pulls.h); the individuals chart's figures.
#include "hand_pulls.h"
#include "runs/batch.h"
#include "runs/control_chart.h"
#include "runs/detector.h"
#include "runs/results.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tz::runs {
namespace {

using test::HandPull;

enum class Mode { Off, Drop50, Sharp50In100ms };

DetectorSettings Settings(Mode mode, bool push) {
    DetectorSettings s;  // S 100, E 50, H 0.2 s, M 0.05 s
    if (push) {
        s.direction = Direction::Down;
        s.start = -100.0;
        s.end = -50.0;
    }
    if (mode == Mode::Drop50) {
        s.breaking = {BreakMode::Drop, 50.0, 0.0, 200.0};
    } else if (mode == Mode::Sharp50In100ms) {
        s.breaking = {BreakMode::Sharp, 50.0, 0.1, 200.0};
    }
    s.meanWindow = TimeWindow{0.45, 0.6};
    s.atTime = 0.3;
    return s;
}

std::vector<RunRecord> Judge(const HandPull& pull, const DetectorSettings& settings, const ResultLimits& limits) {
    Detector detector(settings);
    Batch batch;
    batch.setResultLimits(limits);
    for (std::size_t i = 0; i < pull.values.size(); ++i) {
        if (auto r = detector.feed({pull.values[i], 0, static_cast<double>(i) / 100.0})) {
            batch.add(AsShown(*r, 2), std::nullopt);
        }
    }
    if (auto r = detector.finish()) {
        batch.add(AsShown(*r, 2), std::nullopt);
    }
    return batch.runs();
}

struct Expected {
    HandPull pull;
    Mode mode;
    double duration;
    std::optional<double> breakLoad;
    std::optional<double> breakTime;
    std::optional<double> windowMean;
    std::optional<double> forceAt;
    Verdict verdict;
    std::optional<Result> failedOn;
};

ResultLimits BreakLimits(std::optional<double> low, std::optional<double> high) {
    ResultLimits limits;
    limits[Result::Break] = Limits{low, high};
    return limits;
}

// Limits of the break 400 to 900 (pushes -900 to -400): the peak (1000) is not judged.
TEST(Results, HandMadePullsBreakAndAreJudgedOnEveryResult) {
    const Expected cases[] = {
        // The clean pull unloads slowly: no sharp break, but it falls to 50 % of its peak at 105 (index 90).
        {test::CleanPull(), Mode::Off, 1.13, {}, {}, 1000.0, 700.0, Verdict::Pass, {}},
        {test::CleanPull(), Mode::Drop50, 0.90, 500.0, 0.90, 1000.0, 700.0, Verdict::Pass, {}},
        {test::CleanPull(), Mode::Sharp50In100ms, 1.13, {}, {}, 1000.0, 700.0, Verdict::Pass, {}},
        // Sharp: 1000 to 300 at 80; the break load is the highest of the 100 ms before, the last 1000 (79).
        {test::SharpBreak(), Mode::Off, 0.67, {}, {}, 1000.0, 700.0, Verdict::Pass, {}},
        {test::SharpBreak(), Mode::Drop50, 0.65, 300.0, 0.65, 1000.0, 700.0, Verdict::FailLow, Result::Break},
        {test::SharpBreak(), Mode::Sharp50In100ms, 0.65, 1000.0, 0.64, 1000.0, 700.0, Verdict::FailHigh,
         Result::Break},
        // The slow tear falls 50 in 100 ms: too slow for a sharp break, but 500 at 160 is 50 % of the peak.
        {test::SlowTear(), Mode::Off, 1.66, {}, {}, 962.5, 700.0, Verdict::Pass, {}},
        {test::SlowTear(), Mode::Drop50, 1.45, 500.0, 1.45, 962.5, 700.0, Verdict::Pass, {}},
        {test::SlowTear(), Mode::Sharp50In100ms, 1.66, {}, {}, 962.5, 700.0, Verdict::Pass, {}},
        // Never 200: its fall to 0 is no break; shorter than 0.3 s and the window's end, it gives neither.
        {test::BelowActivation(), Mode::Drop50, 0.21, {}, {}, {}, {}, Verdict::Pass, {}},
        {test::BelowActivation(), Mode::Sharp50In100ms, 0.21, {}, {}, {}, {}, Verdict::Pass, {}},
        {test::Push(), Mode::Off, 0.67, {}, {}, -1000.0, -700.0, Verdict::Pass, {}},
        {test::Push(), Mode::Drop50, 0.65, -300.0, 0.65, -1000.0, -700.0, Verdict::FailHigh, Result::Break},
        {test::Push(), Mode::Sharp50In100ms, 0.65, -1000.0, 0.64, -1000.0, -700.0, Verdict::FailLow,
         Result::Break},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.pull.name + ", mode " + std::to_string(static_cast<int>(c.mode)));
        const bool push = c.pull.name == "push";
        const ResultLimits limits = push ? BreakLimits(-900.0, -400.0) : BreakLimits(400.0, 900.0);
        const auto runs = Judge(c.pull, Settings(c.mode, push), limits);
        ASSERT_EQ(runs.size(), 1u);
        const RunRecord& r = runs.front();
        EXPECT_DOUBLE_EQ(r.result.duration, c.duration);
        EXPECT_DOUBLE_EQ(r.result.peak, push ? -1000.0 : c.pull.name == "below activation" ? 150.0 : 1000.0);
        EXPECT_EQ(r.result.breakLoad, c.breakLoad);
        EXPECT_EQ(r.result.breakTime, c.breakTime);
        EXPECT_EQ(r.result.windowMean, c.windowMean);
        EXPECT_EQ(r.result.forceAt, c.forceAt);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.failedOn, c.failedOn);
    }
}

// Every result can fail a run; the first in the order peak, break, mean, mean window, at, duration, impulse
// names the verdict, and a result the run did not give judges nothing.
TEST(Results, TheFirstResultThatFailsNamesTheVerdict) {
    struct Case {
        const char* name;
        Result result;
        Limits limits;
        Verdict verdict;
    };
    // The sharp break with break detection: duration 0.65, mean window 1000, force at 0.3 s 700.
    const Case cases[] = {
        {"duration", Result::Duration, {std::nullopt, 0.6}, Verdict::FailHigh},
        {"window mean", Result::WindowMean, {1001.0, std::nullopt}, Verdict::FailLow},
        {"force at", Result::At, {650.0, 750.0}, Verdict::Pass},
        {"mean", Result::Mean, {std::nullopt, 100.0}, Verdict::FailHigh},
        {"impulse", Result::Impulse, {1e6, std::nullopt}, Verdict::FailLow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultLimits limits;
        limits[c.result] = c.limits;
        const auto runs = Judge(test::SharpBreak(), Settings(Mode::Sharp50In100ms, false), limits);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].verdict, c.verdict);
        EXPECT_EQ(runs[0].failedOn, c.verdict == Verdict::Pass ? std::nullopt : std::optional<Result>(c.result));
    }
    // Two fail: the break (1000, above 900) comes before the duration.
    ResultLimits both = BreakLimits(std::nullopt, 900.0);
    both[Result::Duration] = Limits{std::nullopt, 0.6};
    const auto runs = Judge(test::SharpBreak(), Settings(Mode::Sharp50In100ms, false), both);
    EXPECT_EQ(runs[0].failedOn, Result::Break);
    // A run that gives no force at 0.3 s passes its limits.
    ResultLimits at;
    at[Result::At] = Limits{650.0, 750.0};
    EXPECT_EQ(Judge(test::BelowActivation(), Settings(Mode::Off, false), at)[0].verdict, Verdict::Pass);
}

// After a break the force must rest behind E for the hold before the next run: 300 again within it is the
// unloading of the broken sample, no run of its own.
TEST(Results, NoRunBeforeTheForceHasRestedAfterABreak) {
    const auto runs = Judge(test::BounceAfterBreak(), Settings(Mode::Sharp50In100ms, false), {});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result.breakLoad, 1000.0);
    // Once rested, the next pull is a run again.
    HandPull two = test::SharpBreak();
    two.values.resize(120, 0.0);
    const std::vector<double> again = test::SharpBreak().values;
    two.values.insert(two.values.end(), again.begin(), again.end());
    const auto both = Judge(two, Settings(Mode::Sharp50In100ms, false), {});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].result.breakLoad, 1000.0);
    EXPECT_DOUBLE_EQ(both[1].result.start, 1.35);
}

TEST(Results, BreakSettingsOutsideTheirRangeAreRefused) {
    struct Case {
        const char* name;
        BreakSettings breaking;
        bool valid;
    };
    const Case cases[] = {
        {"drop 50", {BreakMode::Drop, 50.0, 0.0, {}}, true},
        {"drop 100 is no fall", {BreakMode::Drop, 100.0, 0.0, {}}, false},
        {"drop 0", {BreakMode::Drop, 0.0, 0.0, {}}, false},
        {"sharp 100 in 50 ms", {BreakMode::Sharp, 100.0, 0.05, {}}, true},
        {"sharp without a window", {BreakMode::Sharp, 20.0, 0.0, {}}, false},
        {"sharp over 10 s", {BreakMode::Sharp, 20.0, 10.5, {}}, false},
        {"activation 0", {BreakMode::Drop, 50.0, 0.0, 0.0}, false},
    };
    for (const Case& c : cases) {
        DetectorSettings s;
        s.breaking = c.breaking;
        EXPECT_EQ(Valid(s), c.valid) << c.name;
    }
    DetectorSettings window;
    window.meanWindow = TimeWindow{1.0, 0.5};
    EXPECT_FALSE(Valid(window));
}

TEST(Results, LimitsAsTypedAndWhatIsWrongWithThem) {
    struct Case {
        const char* text;
        std::string name;  // of the result read, or the fault
        std::optional<double> low;
        std::optional<double> high;
    };
    const Case cases[] = {
        {"break=400..500", "break", 400.0, 500.0},
        {"peak=1000+-25", "peak", 975.0, 1025.0},
        {"mean[0.5..1]=..12", "mean[0.5..1]", {}, 12.0},
        {"at[2]=-5..", "at[2]", -5.0, {}},
        {"duration=..", "duration", {}, {}},
        {"impulse=1e3..2e3", "impulse", 1000.0, 2000.0},
        {"break=500..400", "the lower limit 500 is above the upper limit 400", {}, {}},
        {"peak=1000+--1", "the tolerance -1 is below zero", {}, {}},
        {"mean[1..0.5]=1..2", "the window ends at 0.5 s, before its start at 1 s", {}, {}},
        {"force=1..2", "'force' is not a result: peak, break, mean, mean[T1..T2], at[T], duration or impulse", {},
         {}},
        {"at[-1]=1..2", "the time '-1' is not seconds after the run's start", {}, {}},
        {"break=a..2", "the limit 'a' is not a number", {}, {}},
        {"break", "'break' is not RESULT=LOW..HIGH or RESULT=NOMINAL+-TOL", {}, {}},
    };
    for (const Case& c : cases) {
        const ResultLimitReading read = ReadResultLimit(c.text);
        if (!read.limit) {
            EXPECT_EQ(read.fault, c.name) << c.text;
            continue;
        }
        EXPECT_EQ(ResultName(read.limit->result, read.limit->window, read.limit->at), c.name) << c.text;
        EXPECT_EQ(read.limit->limits.low, c.low) << c.text;
        EXPECT_EQ(read.limit->limits.high, c.high) << c.text;
    }
}

// Values 10, 12, 11, 15, 30: mean 15.6, moving ranges 2, 1, 4, 15 (mean 5.5), limits 15.6 -+ 14.63.
TEST(ControlChart, IndividualsFiguresOfAHandWorkedCase) {
    const std::vector<double> values{10.0, 12.0, 11.0, 15.0, 30.0};
    const auto chart = IndividualsChart(values);
    ASSERT_TRUE(chart);
    EXPECT_DOUBLE_EQ(chart->centre, 15.6);
    EXPECT_DOUBLE_EQ(chart->meanMovingRange, 5.5);
    EXPECT_NEAR(chart->lower, 0.97, 1e-12);
    EXPECT_NEAR(chart->upper, 30.23, 1e-12);
    EXPECT_TRUE(chart->beyond.empty());
    // With a sixth value of 50: mean 128 / 6, moving ranges 2, 1, 4, 15, 20 (mean 8.4): upper 43.677: 50 beyond.
    const std::vector<double> more{10.0, 12.0, 11.0, 15.0, 30.0, 50.0};
    const auto second = IndividualsChart(more);
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->upper, 128.0 / 6.0 + 2.66 * 8.4, 1e-12);
    EXPECT_EQ(second->beyond, std::vector<std::size_t>{5});
    EXPECT_FALSE(IndividualsChart(std::vector<double>{1.0}));
}

// The statistics of any result, against that result's limits; runs without the result are left out.
TEST(Results, StatisticsOfAChosenResult) {
    Batch batch;
    ResultLimits limits = BreakLimits(400.0, 900.0);
    batch.setResultLimits(limits);
    const DetectorSettings drop = Settings(Mode::Drop50, false);
    for (const HandPull& pull : {test::CleanPull(), test::SharpBreak(), test::SlowTear(), test::BelowActivation()}) {
        for (const RunRecord& r : Judge(pull, drop, {})) {
            batch.add(r.result, std::nullopt);
        }
    }
    const Statistics breaks = batch.statistics(Result::Break);  // 500, 300, 500
    EXPECT_EQ(breaks.count, 3);
    EXPECT_DOUBLE_EQ(*breaks.mean, 1300.0 / 3.0);
    EXPECT_DOUBLE_EQ(*breaks.min, 300.0);
    EXPECT_DOUBLE_EQ(*breaks.range, 200.0);
    EXPECT_TRUE(breaks.cp);
    EXPECT_EQ(breaks.failed, 1);
    EXPECT_EQ(batch.statistics(Result::Peak).count, 4);
    EXPECT_EQ(batch.statistics(Result::Peak).mean, batch.statistics().mean);
}

}  // namespace
}  // namespace tz::runs
