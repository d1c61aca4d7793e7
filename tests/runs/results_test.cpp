// Break detection, the results beside the peak and their verdicts, on hand-made pulls whose every number is
// worked out by hand (hand_pulls.h); the individuals chart's figures.
#include "runs/results.h"
#include "hand_pulls.h"
#include "runs/batch.h"
#include "runs/control_chart.h"
#include "runs/detector.h"
#include "runs/runs_file.h"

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
        {test::SharpBreak(), Mode::Sharp50In100ms, 0.65, 1000.0, 0.64, 1000.0, 700.0, Verdict::FailHigh, Result::Break},
        // The slow tear falls 50 in 100 ms: too slow for a sharp break, but 500 at 160 is 50 % of the peak.
        {test::SlowTear(), Mode::Off, 1.66, {}, {}, 962.5, 700.0, Verdict::Pass, {}},
        {test::SlowTear(), Mode::Drop50, 1.45, 500.0, 1.45, 962.5, 700.0, Verdict::Pass, {}},
        {test::SlowTear(), Mode::Sharp50In100ms, 1.66, {}, {}, 962.5, 700.0, Verdict::Pass, {}},
        // Never 200: its fall to 0 is no break; shorter than 0.3 s and the window's end, it gives neither.
        {test::BelowActivation(), Mode::Drop50, 0.21, {}, {}, {}, {}, Verdict::Pass, {}},
        {test::BelowActivation(), Mode::Sharp50In100ms, 0.21, {}, {}, {}, {}, Verdict::Pass, {}},
        {test::Push(), Mode::Off, 0.67, {}, {}, -1000.0, -700.0, Verdict::Pass, {}},
        {test::Push(), Mode::Drop50, 0.65, -300.0, 0.65, -1000.0, -700.0, Verdict::FailHigh, Result::Break},
        {test::Push(), Mode::Sharp50In100ms, 0.65, -1000.0, 0.64, -1000.0, -700.0, Verdict::FailLow, Result::Break},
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

// A sharp break after a slow decline, every measurement below the one before: the whole window is kept as
// candidates, and the break load is still the highest of it, ten measurements back (979 at 81).
TEST(Results, SharpBreakAfterASlowDeclineTakesTheHighestOfTheWindow) {
    const HandPull decline{"decline", test::Measurements(150, [](int i) {
                               return i <= 60 ? test::Rise(i) : i <= 90 ? 1000.0 - (i - 60) : i == 91 ? 400.0 : 0.0;
                           })};
    const auto runs = Judge(decline, Settings(Mode::Sharp50In100ms, false), {});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result.breakLoad, 979.0);
    EXPECT_EQ(runs[0].result.breakTime, 0.66);
    EXPECT_DOUBLE_EQ(runs[0].result.duration, 0.76);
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
        {"force=1..2", "'force' is not a result: peak, break, mean, mean[T1..T2], at[T], duration or impulse", {}, {}},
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
    EXPECT_EQ(breaks.passed, 2) << "of the runs that broke, on the break alone";
    EXPECT_EQ(batch.statistics(Result::Peak).count, 4);
    EXPECT_EQ(batch.statistics(Result::Peak).mean, batch.statistics().mean);
}

// A run with every field beside the peak, as judged with two decimals.
RunRecord RunWithResults() {
    RunRecord r;
    r.batch = 2;
    r.run = 7;
    r.start = Timestamp{2026, 12, 17, 9, 0, 1, 5};
    r.result.duration = 0.65;
    r.result.peak = 1000.0;
    r.result.peakTime = 0.45;
    r.result.mean = 612.5;
    r.result.impulse = 421.25;
    r.result.breakWatched = true;
    r.result.breakLoad = 1000.0;
    r.result.breakTime = 0.64;
    r.result.window = TimeWindow{0.45, 0.6};
    r.result.windowMean = 962.5;
    r.result.atTime = 2.0;  // longer than the run: no force at it
    r.result.decimals = 2;
    r.verdict = Verdict::FailHigh;
    r.failedOn = Result::Break;
    r.limits = {900.0, std::nullopt};
    r.resultLimits[Result::Break] = Limits{std::nullopt, 900.0};
    r.resultLimits[Result::WindowMean] = Limits{950.0, 1050.0};
    r.info = {"M8 bolt; 10 mm", "Anna \"K\"", "L-2026\\17"};
    return r;
}

TEST(RunsFileResults, AllFieldsAtTheEndAndBack) {
    const RunRecord r = RunWithResults();
    EXPECT_EQ(RunsFileLine(r, 2, {",", ""}),
              "2;7;17-12-2026;09:00:01:005;0,650;1000,00;0,450;612,50;421,25;fail-high;900;;"
              "M8 bolt\\x3b 10 mm;Anna \"K\";L-2026\\\\17;break;break=..900 mean[0.45..0.6]=950..1050;1000,00;0,640;"
              "0,45;0,6;962,50;2;;\r\n");
    for (const numtext::Separators& s : {numtext::Separators{".", ","}, numtext::Separators{",", ""}}) {
        std::string line = RunsFileLine(r, 2, s);
        line.resize(line.size() - 2);
        const auto back = ReadRunsLine(line);
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(back->info, r.info);
        EXPECT_EQ(back->failedOn, Result::Break);
        EXPECT_EQ(back->resultLimits, r.resultLimits);
        EXPECT_EQ(back->result.breakLoad, 1000.0);
        EXPECT_EQ(back->result.breakTime, 0.64);
        EXPECT_EQ(back->result.window, r.result.window);
        EXPECT_EQ(back->result.windowMean, 962.5);
        EXPECT_EQ(back->result.atTime, 2.0);
        EXPECT_EQ(back->result.forceAt, std::nullopt);
        EXPECT_EQ(back->limits, r.limits);
        EXPECT_DOUBLE_EQ(back->result.peak, 1000.0);
        // Written again as read, the line is the same.
        EXPECT_EQ(RunsFileLine(*back, 2, s), line + "\r\n");
    }
}

// A run judged on a result beside the peak alone (no break watched, no window, no text) still carries the
// longer line, so that its limits and the result it failed on come back with it.
TEST(RunsFileResults, LimitsOfAnotherResultAloneAreKept) {
    RunRecord r;
    r.batch = 1;
    r.run = 3;
    r.result.duration = 1.25;
    r.result.peak = 900.0;
    r.resultLimits[Result::Duration] = Limits{std::nullopt, 1.0};
    r.verdict = Verdict::FailHigh;
    r.failedOn = Result::Duration;
    const std::string line = RunsFileLine(r, 2, {".", ""});
    EXPECT_EQ(line, "1;3;;;1.250;900.00;0.000;0.00;0.00;fail-high;;;;;;duration;duration=..1;;;;;;;;\r\n");
    const auto back = ReadRunsLine(line.substr(0, line.size() - 2));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->resultLimits, r.resultLimits);
    EXPECT_EQ(back->failedOn, Result::Duration);
}

TEST(RunsFileResults, TypedTextsRoundTrip) {
    const std::string texts[] = {"",
                                 "plain",
                                 "a;b;;",
                                 "two\r\nlines\n",
                                 "tab\there",
                                 "back\\slash\\",
                                 "\\x3b as typed",
                                 "\x01\x1f\x7f",
                                 "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85"};
    for (const std::string& text : texts) {
        const std::string field = EscapeField(text);
        EXPECT_EQ(field.find_first_of(";\r\n\t"), std::string::npos) << field;
        EXPECT_EQ(UnescapeField(field), text) << field;
        RunRecord r = RunWithResults();
        r.info = {text, text, text};
        std::string line = RunsFileLine(r, 2, {".", ""});
        EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << "one line";
        line.resize(line.size() - 2);
        const auto back = ReadRunsLine(line);
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(back->info, r.info);
    }
    // A backslash that starts no escape is no text of this program: the line is passed over.
    EXPECT_FALSE(UnescapeField("a\\qb"));
    EXPECT_FALSE(UnescapeField("a\\x3"));
    const std::string text =
        std::string(RunsFileHeaderWithResults) + "2;7;;;0.650;1000.00;0.450;612.50;421.25;pass;;;a\\q;;;;;;;;;;;;\r\n";
    EXPECT_EQ(ReadLastBatch(text).skippedLines, 1);
}

// A runs file of earlier versions (10 and 12 fields) takes lines with results after them, and a batch of both
// kinds reloads run by run, the last line of a run standing.
TEST(RunsFileResults, OldAndNewLinesInOneFile) {
    RunRecord newer = RunWithResults();
    newer.batch = 4;
    newer.run = 2;
    std::string text = RunsFileHeader;
    text += "3;1;5-3-2026;14:7:9:45;1.250;1012.35;0.875;804.50;1011.50;fail-high;\r\n";
    text += "4;1;5-3-2026;14:07:09:045;1.250;1012.35;0.875;804.50;1011.50;pass;900;1100;\r\n";
    text += RunsFileLine(newer, 2, {".", ""});
    newer.run = 3;
    newer.info.lot = "L2";
    text += RunsFileLine(newer, 2, {".", ""});
    // Run 1 judged again, now with a lot.
    RunRecord again = *ReadRunsLine("4;1;5-3-2026;14:07:09:045;1.250;1012.35;0.875;804.50;1011.50;pass;900;1100;");
    again.info.lot = "L1";
    text += RunsFileLine(again, 2, {".", ""});
    const LoadedBatch loaded = ReadLastBatch(text);
    EXPECT_EQ(loaded.skippedLines, 0);
    EXPECT_EQ(loaded.batch, 4);
    ASSERT_EQ(loaded.runs.size(), 3u);
    EXPECT_EQ(loaded.runs[0].run, 1);
    EXPECT_EQ(loaded.runs[0].info.lot, "L1");
    EXPECT_EQ(loaded.runs[0].result.breakLoad, std::nullopt);
    EXPECT_EQ(loaded.runs[1].info.lot, "L-2026\\17");
    EXPECT_EQ(loaded.runs[1].result.breakLoad, 1000.0);
    EXPECT_EQ(loaded.runs[2].info.lot, "L2");
    // A file begun with the longer header reads the same.
    const std::string longer = std::string(RunsFileHeaderWithResults) + text.substr(std::string(RunsFileHeader).size());
    EXPECT_EQ(ReadLastBatch(longer).runs.size(), 3u);
    EXPECT_EQ(ReadLastBatch(longer).skippedLines, 0);
}

}  // namespace
}  // namespace tz::runs
