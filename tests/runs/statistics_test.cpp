/*
 * Checks the figures drawn from the peaks of runs: mean, standard deviation, range, Cp and Cpk,
 * verdicts, and histogram bins. Peaks take two paths, straight into Summarize as a plain list, or
 * one by one as RunResult into a Batch, which numbers and judges each run; where both are used on
 * the same peaks they have to agree. A Batch holds the limits for its runs, so setLimits after add
 * judges them again. Incomplete runs keep a number but stay out of the statistics. Values are
 * rounded with AsShown before they are added when the figures have to match a display.
 */
#include "runs/statistics.h"
#include "numtext/number_text.h"
#include "runs/batch.h"
#include "runs/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tz::runs {
namespace {

// The allowed error grows with the expected value: 1e-9 permits about 0.01 at a mean of 10000002,
// but only 1e-10 at a standard deviation of 0.1. An expected 0 would demand an exact match.
void ExpectRelative(double actual, double expected, double tolerance = 1e-9) {
    EXPECT_LE(std::abs(actual - expected), std::abs(expected) * tolerance) << actual << " against " << expected;
}

// NIST StRD, univariate summary statistics: data sets with large values and a small spread.
std::vector<double> NumAcc1() {
    // The deviations from the mean are -1, 1 and 0, so the squares sum to 2 and s = sqrt(2 / 2) =
    // 1.
    return {10000001.0, 10000003.0, 10000002.0};
}

// Gives 1001 values, 1000 of them 0.1 away from the mean: s = sqrt(1000 * 0.01 / 1000) = 0.1. The
// raw squares are near 1e12, so a formula that subtracts sums of squares would lose most of the
// digits of s.
std::vector<double> NumAcc3() {
    std::vector<double> v{1000000.2};
    for (int i = 0; i < 500; ++i) {
        v.push_back(1000000.1);
        v.push_back(1000000.3);
    }
    return v;
}

struct NistCase {
    const char* name;
    std::vector<double> data;
    double mean;
    double stddev;
};

TEST(Statistics, NistDataSetsExactOneRunAtATimeAndAfterRemovals) {
    for (const NistCase& c :
         {NistCase{"NumAcc1", NumAcc1(), 10000002.0, 1.0}, NistCase{"NumAcc3", NumAcc3(), 1000000.2, 0.1}}) {
        SCOPED_TRACE(c.name);
        const Statistics whole = Summarize(c.data, {});
        ExpectRelative(*whole.mean, c.mean);
        ExpectRelative(*whole.stddev, c.stddev);

        Batch batch;
        for (const double p : c.data) {
            RunResult r;
            r.peak = p;
            batch.add(r, std::nullopt);
            const Statistics s = batch.statistics();  // asked after every run, as the page does
            ASSERT_TRUE(s.mean.has_value());
        }
        ExpectRelative(*batch.statistics().mean, c.mean);
        ExpectRelative(*batch.statistics().stddev, c.stddev);

        // Runs far away from the data, then taken out again, leave no trace.
        Batch spoiled;
        // Added first, so they are runs 1 and 2. The square of 7.5e12 is about 5.6e25, where
        // neighbouring doubles lie billions apart; a running sum of squares that added and later
        // subtracted it would have lost the spread of the data.
        for (const double outlier : {-3.0e9, 7.5e12}) {
            RunResult r;
            r.peak = outlier;
            spoiled.add(r, std::nullopt);
        }
        for (const double p : c.data) {
            RunResult r;
            r.peak = p;
            spoiled.add(r, std::nullopt);
        }
        ASSERT_TRUE(spoiled.remove(1));
        ASSERT_TRUE(spoiled.remove(2));
        // Runs are removed by number and the others keep theirs, so 2 is gone for good although
        // many runs may follow it.
        EXPECT_FALSE(spoiled.remove(2));
        ExpectRelative(*spoiled.statistics().mean, c.mean);
        ExpectRelative(*spoiled.statistics().stddev, c.stddev);
        EXPECT_EQ(spoiled.statistics().count, static_cast<long long>(c.data.size()));
    }
}

struct CapabilityCase {
    const char* name;
    std::vector<double> peaks;
    Limits limits;
    std::optional<double> cp;
    std::optional<double> cpk;
};

TEST(Statistics, CpAndCpk) {
    // Peaks 9, 10, 11: mean 10, s 1. With L 7 and U 16: Cp = 9 / 6, Cpk = min(6, 3) / 3.
    const std::vector<double> peaks{9.0, 10.0, 11.0};
    // With one limit Cpk uses that side alone: (16 - 10) / 3 = 2 for the upper one. A mean of 10
    // below the lower limit 11 gives (10 - 11) / 3 = -1/3, which stays negative. Without a spread
    // there is nothing to divide by, so both stay empty.
    const CapabilityCase cases[] = {
        {"both limits", peaks, {7.0, 16.0}, 1.5, 1.0},
        {"upper limit only", peaks, {std::nullopt, 16.0}, std::nullopt, 2.0},
        {"lower limit only", peaks, {7.0, std::nullopt}, std::nullopt, 1.0},
        {"mean outside the limits", peaks, {11.0, 16.0}, 5.0 / 6.0, -1.0 / 3.0},
        {"no limit", peaks, {}, std::nullopt, std::nullopt},
        {"s = 0", {5.0, 5.0, 5.0}, {1.0, 9.0}, std::nullopt, std::nullopt},
        {"one run", {5.0}, {1.0, 9.0}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Statistics s = Summarize(c.peaks, c.limits);
        ASSERT_EQ(s.cp.has_value(), c.cp.has_value());
        ASSERT_EQ(s.cpk.has_value(), c.cpk.has_value());
        if (c.cp) {
            EXPECT_NEAR(*s.cp, *c.cp, 1e-12);
        }
        if (c.cpk) {
            EXPECT_NEAR(*s.cpk, *c.cpk, 1e-12);
        }
    }
    const Statistics one = Summarize(std::vector<double>{5.0}, {});
    EXPECT_EQ(one.count, 1);
    EXPECT_FALSE(one.stddev.has_value());
    EXPECT_DOUBLE_EQ(*one.range, 0.0);
    EXPECT_FALSE(Summarize(std::vector<double>{}, {}).mean.has_value());
}

TEST(Batch, JudgesCountsAndLeavesIncompleteRunsOut) {
    Batch batch;
    // Both limits belong to the passing range: 900 and 1100 pass, 899.9 and 1100.5 fail.
    batch.setLimits({900.0, 1100.0});
    const double peaks[] = {1000.0, 899.9, 1100.0, 1100.5, 900.0};
    const Verdict verdicts[] = {Verdict::Pass, Verdict::FailLow, Verdict::Pass, Verdict::FailHigh, Verdict::Pass};
    for (int i = 0; i < 5; ++i) {
        RunResult r;
        r.peak = peaks[i];
        EXPECT_EQ(batch.add(r, std::nullopt).verdict, verdicts[i]) << peaks[i];
    }
    RunResult open;
    // Far above the other peaks, so it would show as the maximum if an incomplete run were
    // counted.
    open.peak = 5000.0;
    open.complete = false;
    const RunRecord& incomplete = batch.add(open, std::nullopt);
    EXPECT_EQ(incomplete.verdict, Verdict::Incomplete);
    EXPECT_EQ(incomplete.run, 6);
    const Statistics s = batch.statistics();
    EXPECT_EQ(s.count, 5);
    EXPECT_EQ(s.passed, 3);
    EXPECT_EQ(s.failed, 2);
    EXPECT_DOUBLE_EQ(*s.max, 1100.5);

    batch.startNew();
    EXPECT_EQ(batch.number(), 2);
    EXPECT_EQ(batch.statistics().count, 0);
    RunResult r;
    r.peak = 1.0;
    EXPECT_EQ(batch.add(r, std::nullopt).run, 1);
}

// The limits belong to the batch: changed after runs, every verdict, count and Cp/Cpk follows them at once,
// and a reloaded run is judged by them whatever limits it was written with.
TEST(Batch, NewLimitsJudgeTheWholeBatchAgain) {
    Batch batch;
    batch.setLimits({900.0, 1100.0});
    for (const double peak : {950.0, 1000.0, 1050.0, 1150.0}) {
        RunResult r;
        r.peak = peak;
        (void)batch.add(r, std::nullopt);
    }
    RunResult open;
    open.peak = 2000.0;
    open.complete = false;
    (void)batch.add(open, std::nullopt);
    EXPECT_EQ(batch.statistics().failed, 1);

    // The return value counts the verdicts that changed. The number of failed runs is 1 before and
    // after, so it could not show this.
    EXPECT_EQ(batch.setLimits({1000.0, 1200.0}), 2);  // 950 now low, 1150 now inside
    const Verdict expected[] = {Verdict::FailLow, Verdict::Pass, Verdict::Pass, Verdict::Pass, Verdict::Incomplete};
    for (std::size_t i = 0; i < batch.runs().size(); ++i) {
        EXPECT_EQ(batch.runs()[i].verdict, expected[i]) << i;
        if (batch.runs()[i].result.complete) {
            EXPECT_EQ(batch.runs()[i].limits, (Limits{1000.0, 1200.0}));
        }
    }
    const Statistics s = batch.statistics();
    EXPECT_EQ(s.passed, 3);
    EXPECT_EQ(s.failed, 1);
    // The four complete peaks without the incomplete 2000. Cp and Cpk are compared exactly, so the
    // batch may not reach them by a path that rounds differently.
    const Statistics direct = Summarize(std::vector<double>{950.0, 1000.0, 1050.0, 1150.0}, {1000.0, 1200.0});
    EXPECT_EQ(s.cp, direct.cp);
    EXPECT_EQ(s.cpk, direct.cpk);
    EXPECT_EQ(batch.setLimits({1000.0, 1200.0}), 0);

    RunRecord old;
    old.run = 9;
    old.result.peak = 1250.0;
    old.verdict = Verdict::Pass;  // written under limits that are no longer the batch's
    old.limits = {900.0, 1300.0};
    batch.restore(old);
    // The peak 1250 was inside 900..1300 but is above the batch's 1200; restore replaces the
    // stored verdict.
    EXPECT_EQ(batch.runs().back().verdict, Verdict::FailHigh);
    EXPECT_EQ(batch.statistics().failed, 2);
}

TEST(Batch, NumbersAsTheMeterShowsThem) {
    struct Case {
        double value;
        int decimals;
        double shown;
    };
    const Case cases[] = {
        {979.9937133789062, 2, 979.99},
        {1.2000000476837158, 3, 1.2},
        {1050.2999877929688, 2, 1050.3},
        {-12.3456, 1, -12.3},
        {0.5, 0, 1.0},
        {957.9051, 2, 957.91},
    };
    for (const Case& c : cases) {
        // Compared exactly: the result has to be the double nearest to the decimal number, the
        // same one the literal gives.
        EXPECT_EQ(AsShown(c.value, c.decimals), c.shown) << c.value;
    }
    RunResult r{10.0, 1.2000000476837158, 1050.2999877929688, 0.7499999, 1003.456789, 804.4444, true};
    const RunResult shown = AsShown(r, 2);
    EXPECT_EQ(shown.start, 10.0);
    EXPECT_EQ(shown.duration, 1.2);
    EXPECT_EQ(shown.peak, 1050.3);
    EXPECT_EQ(shown.peakTime, 0.75);
    EXPECT_EQ(shown.mean, 1003.46);
    EXPECT_EQ(shown.impulse, 804.44);
    // The range of the values shown is the difference of the values shown.
    Batch batch;
    for (const double peak : {957.9051, 1050.2999877929688}) {
        RunResult run;
        run.peak = peak;
        (void)batch.add(AsShown(run, 2), std::nullopt);
    }
    EXPECT_EQ(numtext::FixedText(*batch.statistics().range, 15, 2, {".", ""}), "92.39");
    // Each run remembers the decimals it was shown with; the batch writes its numbers with the most of them.
    EXPECT_EQ(shown.decimals, 2);
    EXPECT_EQ(AsShown(r, 0).decimals, 0);
    EXPECT_EQ(Batch().decimals(), 0);
    EXPECT_EQ(batch.decimals(), 2);
    RunResult coarse;
    coarse.peak = 1000.0;
    (void)batch.add(AsShown(coarse, 0), std::nullopt);
    EXPECT_EQ(batch.runs().back().result.decimals, 0);
    // The coarser run does not lower the figure: the most of 2 and 0 is 2.
    EXPECT_EQ(batch.decimals(), 2);
    RunResult fine;
    (void)batch.add(AsShown(fine, 3), std::nullopt);
    EXPECT_EQ(batch.decimals(), 3);
}

TEST(Histogram, SturgesBinsOnRoundEdges) {
    // 8 values: ceil(log2 8) + 1 = 4 bins over the range 7, 1.75 wide, rounded up to 2.
    const std::vector<double> small{1, 2, 3, 4, 5, 6, 7, 8};
    const Histogram h = MakeHistogram(small);
    EXPECT_DOUBLE_EQ(h.width, 2.0);
    EXPECT_DOUBLE_EQ(h.first, 0.0);
    // The first edge is a multiple of the width, 0, so five bins are needed to reach 8 instead of
    // four. A value on an edge goes to the upper bin: 2 is counted in 2..4.
    EXPECT_EQ(h.counts, (std::vector<int>{1, 2, 2, 2, 1}));

    const std::vector<double> peaks{973.4, 1012.9, 1041.0, 988.2, 1003.3, 871.6, 1150.2};
    const Histogram p = MakeHistogram(peaks);
    EXPECT_DOUBLE_EQ(p.width, 100.0);  // range 278.6 / 4 bins = 69.65
    EXPECT_DOUBLE_EQ(p.first, 800.0);
    // 871.6 | 973.4 988.2 | 1003.3 1012.9 1041.0 | 1150.2
    EXPECT_EQ(p.counts, (std::vector<int>{1, 2, 3, 1}));

    // The range is 0 and gives no width, yet the single bin needs one above zero to hold the value
    // below its upper edge.
    const Histogram same = MakeHistogram(std::vector<double>{50.0, 50.0});
    ASSERT_EQ(same.counts.size(), 1u);
    EXPECT_EQ(same.counts[0], 2);
    EXPECT_LE(same.first, 50.0);
    EXPECT_GT(same.first + same.width, 50.0);
    EXPECT_TRUE(MakeHistogram(std::vector<double>{}).counts.empty());
}

// Rounds up to the nearest of 1, 2, 2.5, 5 or 10 times a power of ten: 2.2 gives 2.5 and 3 gives
// 5. A value that is a step already stays, and 0.3 / 3 has to give 0.1 despite the rounding of the
// division.
TEST(Histogram, RoundSteps) {
    const std::pair<double, double> cases[] = {{0.13, 0.2}, {1.75, 2.0}, {2.2, 2.5}, {3.0, 5.0},
                                               {7.0, 10.0}, {0.1, 0.1},  {1.0, 1.0}, {0.3 / 3, 0.1}};
    for (const auto& [x, step] : cases) {
        EXPECT_DOUBLE_EQ(RoundStep(x), step) << x;
    }
}

}  // namespace
}  // namespace tz::runs
