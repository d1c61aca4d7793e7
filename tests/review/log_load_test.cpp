#include "review/log_load.h"
#include "review/review_runs.h"

#include "acquisition/log_line.h"

#include "log_load_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace tz::review {
namespace {

// What the shared reader makes of the whole text in one go (as tz480k runs --from-csv reads it) and what a
// load in pieces makes of the file must be the same samples.
void ExpectSameAsWholeText(const std::string& text, const SampleSeries& series, const runs::LogReading& reading) {
    std::vector<runs::LogSample> whole;
    const runs::LogReading expected =
        runs::ReadLogSamples(text, 100.0, [&](const runs::LogSample& s) { whole.push_back(s); });
    EXPECT_EQ(reading.records, expected.records);
    EXPECT_EQ(reading.damagedLines, expected.damagedLines);
    EXPECT_EQ(reading.firstDamagedLine, expected.firstDamagedLine);
    ASSERT_EQ(series.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        ASSERT_EQ(series.times()[i], whole[i].sample.time) << i;
        ASSERT_EQ(series.values()[i], whole[i].sample.value) << i;
        ASSERT_EQ(series.status()[i], whole[i].sample.status) << i;
    }
}

TEST_F(LogLoadTest, EveryFieldCombinationInEitherSeparatorAndLineEnd) {
    constexpr int Records = 30'000;  // more than one piece of the load in the longest form
    for (int combination = 0; combination < 16; ++combination) {
        const acquisition::LogFields fields{(combination & 1) != 0, (combination & 2) != 0, (combination & 4) != 0,
                                            (combination & 8) != 0};
        for (const auto* separators : {&Point, &Comma}) {
            for (const bool crlf : {true, false}) {
                SCOPED_TRACE(testing::Message() << "fields " << combination << ", separator " << separators->decimal
                                                << (crlf ? ", CR LF" : ", LF"));
                const std::string text = Log(Records, fields, *separators, crlf);
                std::atomic<bool> cancel{false};
                SampleSeries series;
                double lastProgress = 0.0;
                const LoadOutcome outcome =
                    LoadLog(write("log.csv", text), 100.0, series, cancel, [&](double p) { lastProgress = p; });
                ASSERT_TRUE(outcome.file.ok()) << outcome.file.message;
                EXPECT_EQ(outcome.reading.records, Records);
                EXPECT_EQ(outcome.reading.damagedLines, 0);
                EXPECT_DOUBLE_EQ(lastProgress, 1.0);
                ExpectSameAsWholeText(text, series, outcome.reading);
                EXPECT_DOUBLE_EQ(series.values()[1234], Record(1234).value);
                // Time from the date and time, else the time alone, else counter or line at 100 a second.
                const TimeSource source =
                    fields.time ? (fields.date ? TimeSource::DateAndTime : TimeSource::TimeOnly) : TimeSource::Counted;
                EXPECT_EQ(series.timeSource(), source);
                EXPECT_NEAR(series.times()[2000] - series.times()[1000], 10.0, 1e-6);
                if (fields.time) {
                    // The records cross midnight: the stamp of a sample after it is the next day's.
                    const auto stamp = SampleStamp(series, 1500);
                    ASSERT_TRUE(stamp.has_value());
                    EXPECT_EQ(stamp->hour, 0);
                    EXPECT_EQ(stamp->second, 5);
                    EXPECT_EQ(stamp->day, fields.date ? 6 : 0);
                }
            }
        }
    }
}

TEST_F(LogLoadTest, DamagedLinesArePassedOverCountedAndTheFirstIsNamed) {
    const acquisition::LogFields all;
    const std::string good = Log(10, all, Point);
    const std::size_t thirdLine = good.find('\n', good.find('\n') + 1) + 1;
    struct Case {
        const char* name;
        std::string text;
        long records;
        long damaged;
        std::optional<long> first;
    };
    const Case cases[] = {
        {"damaged middle line", good.substr(0, thirdLine) + "5-3-2026;23:59:5\r\n" + good.substr(thirdLine), 10, 1, 3},
        {"cut last line", good + "5-3-2026;23:59:51:0;1", 10, 1, 11},
        {"last line whole but without its end", good.substr(0, good.size() - 2), 10, 0, std::nullopt},
        {"a line of text first and a blank line", "Date;Time;\r\n\r\n" + good, 10, 2, 1},
        {"no log at all", std::string(5000, 'x') + "\n" + std::string(3, '\0'), 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel{false};
        SampleSeries series;
        const LoadOutcome outcome = LoadLog(write("log.csv", c.text), 100.0, series, cancel);
        ASSERT_TRUE(outcome.file.ok());
        EXPECT_EQ(outcome.reading.records, c.records);
        EXPECT_EQ(outcome.reading.damagedLines, c.damaged);
        EXPECT_EQ(outcome.reading.firstDamagedLine, c.first);
        ExpectSameAsWholeText(c.text, series, outcome.reading);
    }
}

TEST_F(LogLoadTest, LinesSplitAnywhereBetweenPiecesReadTheSame) {
    const std::string text = Log(300, acquisition::LogFields{}, Comma) + "garbage\r\n" + Log(5, {}, Point);
    for (const std::size_t piece : {1u, 2u, 7u, 61u, 4096u}) {
        runs::LogSampleStream stream(100.0);
        std::vector<double> values;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            stream.feed(std::string_view(text).substr(at, piece),
                        [&](const runs::LogSample& s) { values.push_back(s.sample.value); });
        }
        stream.finish([&](const runs::LogSample& s) { values.push_back(s.sample.value); });
        EXPECT_EQ(values.size(), 305u) << piece;
        EXPECT_EQ(stream.reading().firstDamagedLine, 301) << piece;
    }
}

TEST_F(LogLoadTest, AFileThatGrowsIsReadOnAsItGrows) {
    const std::string path = write("log.csv", Log(100, {}, Point));
    LogLoad load;
    ASSERT_TRUE(load.open(path).ok());
    SampleSeries series;
    SampleBlock block;
    const auto readAll = [&] {
        while (load.readPiece(block)) {
            series.append(block);
        }
    };
    readAll();
    EXPECT_EQ(series.size(), 100u);
    // The writer is half way through a line: nothing of it is taken until its end comes.
    const std::string more = Log(103, {}, Point).substr(Log(100, {}, Point).size());
    std::ofstream(path, std::ios::binary | std::ios::app) << more.substr(0, 20) << std::flush;
    readAll();
    EXPECT_EQ(series.size(), 100u);
    std::ofstream(path, std::ios::binary | std::ios::app) << more.substr(20) << std::flush;
    readAll();
    EXPECT_EQ(series.size(), 103u);
    EXPECT_EQ(load.reading().damagedLines, 0);
    EXPECT_EQ(series.values()[102], Record(102).value);
    EXPECT_GT(series.times()[102], series.times()[99]);
}

TEST_F(LogLoadTest, ACancelledLoadStopsEarly) {
    const std::string path = write("log.csv", Log(60'000, {}, Point));
    std::atomic<bool> cancel{true};
    SampleSeries series;
    const LoadOutcome outcome = LoadLog(path, 100.0, series, cancel);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_LT(series.size(), 60'000u);
}

// The runs of a file as the review finds them are those of the detector fed sample by sample, as
// tz480k runs --from-csv feeds it; each run's span holds its start and its peak.
TEST_F(LogLoadTest, RunsOfTheFileWithVerdictsAndSpans) {
    const std::string path = write("log.csv", Log(1000, {}, Point));
    std::atomic<bool> cancel{false};
    SampleSeries series;
    ASSERT_TRUE(LoadLog(path, 100.0, series, cancel).file.ok());
    runs::DetectorSettings settings;
    settings.start = 100.0;
    settings.end = 50.0;
    settings.hold = 0.05;
    const ReviewRuns found = FindRuns(series, settings, {std::nullopt, 400.0});
    ASSERT_EQ(found.batch.runs().size(), 10u);
    ASSERT_EQ(found.spans.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) {
        const RunSpan& span = found.spans[k];
        EXPECT_EQ(span.first, k * 100 + 10);
        EXPECT_EQ(span.peak, k * 100 + 49);
        EXPECT_DOUBLE_EQ(found.batch.runs()[k].result.peak, 490.125);
        EXPECT_EQ(found.batch.runs()[k].verdict, runs::Verdict::FailHigh);
    }
    const auto stamp = found.batch.runs()[0].start;
    ASSERT_TRUE(stamp.has_value());
    EXPECT_EQ(*stamp, (runs::Timestamp{2026, 3, 5, 23, 59, 50, 100}));
    const ReviewRuns rejudged = FindRuns(series, settings, {std::nullopt, 500.0});
    EXPECT_EQ(rejudged.batch.statistics().passed, 10);
    std::vector<CurvePoint> curve;
    RunCurve(series, found.spans[3], true, 0.0, 0.0, curve);
    ASSERT_FALSE(curve.empty());
    EXPECT_NEAR(curve.front().time, -0.39, 1e-6);
}

// A log without times is counted at the rate it is read at: at 50 records a second its runs last twice as long,
// and their times within them double, as tz480k runs --from-csv --rate 50 counts them.
TEST_F(LogLoadTest, ALogWithoutTimesIsCountedAtTheRateItIsReadAt) {
    const std::string path = write("log.csv", Log(1000, {false, false, true, false}, Point));
    runs::DetectorSettings settings;
    settings.start = 100.0;
    settings.end = 50.0;
    settings.hold = 0.05;
    std::vector<std::pair<double, double>> seen;  // duration and peak time of the first run
    for (const double rate : {100.0, 50.0}) {
        SCOPED_TRACE(rate);
        std::atomic<bool> cancel{false};
        SampleSeries series;
        ASSERT_TRUE(LoadLog(path, rate, series, cancel).file.ok());
        const ReviewRuns found = FindRuns(series, settings, {});
        ASSERT_FALSE(found.batch.runs().empty());
        EXPECT_FALSE(found.batch.runs()[0].start.has_value());
        seen.emplace_back(found.batch.runs()[0].result.duration, found.batch.runs()[0].result.peakTime);
        EXPECT_DOUBLE_EQ(found.spans[0].period, 1.0 / rate);
    }
    EXPECT_DOUBLE_EQ(seen[1].first, 2.0 * seen[0].first);
    EXPECT_DOUBLE_EQ(seen[1].second, 2.0 * seen[0].second);

    // A log with times, recorded at 20 records a second, counts its own period whatever the rate it is read at.
    std::string slow;
    for (int i = 0; i < 1000; i += 5) {
        slow += acquisition::BuildLogLine(Record(i), {}, Point);
    }
    std::atomic<bool> cancel{false};
    SampleSeries series;
    ASSERT_TRUE(LoadLog(write("slow.csv", slow), 100.0, series, cancel).file.ok());
    const ReviewRuns found = FindRuns(series, settings, {});
    ASSERT_FALSE(found.spans.empty());
    EXPECT_DOUBLE_EQ(found.spans[0].period, 0.05);
}

}  // namespace
}  // namespace tz::review
