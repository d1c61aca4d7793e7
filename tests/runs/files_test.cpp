#include "runs/detector.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"

#include "acquisition/log_line.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>

namespace fs = std::filesystem;

namespace tz::runs {
namespace {

const numtext::Separators Point{".", ","};
const numtext::Separators Comma{",", "\xC2\xA0"};

RunRecord SampleRun() {
    RunRecord r;
    r.batch = 3;
    r.run = 12;
    r.start = Timestamp{2026, 3, 5, 14, 7, 9, 45};
    r.result = {0.0, 1.25, 1012.3456, 0.875, 804.5, 1011.5, true};
    r.verdict = Verdict::FailHigh;
    r.limits = {900.0, 1010.5};
    return r;
}

TEST(RunsFile, LineInEitherSeparatorAndBack) {
    EXPECT_EQ(RunsFileLine(SampleRun(), 2, Point),
              "3;12;5-3-2026;14:07:09:045;1.250;1012.35;0.875;804.50;1011.50;fail-high;900;1010.5;\r\n");
    EXPECT_EQ(RunsFileLine(SampleRun(), 2, Comma),
              "3;12;5-3-2026;14:07:09:045;1,250;1012,35;0,875;804,50;1011,50;fail-high;900;1010,5;\r\n");
    for (const auto* s : {&Point, &Comma}) {
        std::string line = RunsFileLine(SampleRun(), 3, *s);
        line.resize(line.size() - 2);
        const auto back = ReadRunsLine(line);
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_EQ(back->batch, 3);
        EXPECT_EQ(back->run, 12);
        EXPECT_EQ(back->start, SampleRun().start);
        EXPECT_DOUBLE_EQ(back->result.peak, 1012.346);
        EXPECT_EQ(back->verdict, Verdict::FailHigh);
        EXPECT_EQ(back->limits, SampleRun().limits);
    }
    RunRecord noDate = SampleRun();
    noDate.start = std::nullopt;
    noDate.verdict = Verdict::Incomplete;
    noDate.limits = {std::nullopt, 1100.0};
    EXPECT_EQ(RunsFileLine(noDate, 0, Point), "3;12;;;1.250;1012;0.875;805;1012;incomplete;;1100;\r\n");
    const auto noLow = ReadRunsLine("3;12;;;1.250;1012;0.875;805;1012;incomplete;;1100;");
    ASSERT_TRUE(noLow.has_value());
    EXPECT_EQ(noLow->limits, noDate.limits);
}

// A reloaded run keeps the decimals it was judged with: those its peak is written with.
TEST(RunsFile, ARunReadBackKeepsItsDecimals) {
    for (const int decimals : {0, 1, 2, 3}) {
        for (const auto* s : {&Point, &Comma}) {
            RunRecord run = SampleRun();
            run.result = AsShown(run.result, decimals);
            std::string line = RunsFileLine(run, run.result.decimals, *s);
            line.resize(line.size() - 2);
            const auto back = ReadRunsLine(line);
            ASSERT_TRUE(back.has_value()) << line;
            EXPECT_EQ(back->result.decimals, decimals) << line;
        }
    }
}

TEST(RunsFile, LinesOfEarlierVersionsStillLoad) {
    // Times without leading zeros and no limit fields.
    const auto old = ReadRunsLine("3;12;5-3-2026;14:7:9:45;1.250;1012.35;0.875;804.50;1011.50;fail-high;");
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->start, SampleRun().start);
    EXPECT_EQ(old->verdict, Verdict::FailHigh);
    EXPECT_EQ(old->limits, Limits{});
    // Eleven fields, or a limit that is no number, are no line of any version.
    EXPECT_FALSE(ReadRunsLine("3;12;5-3-2026;14:07:09:045;1.250;1012.35;0.875;804.50;1011.50;fail-high;900;"));
    EXPECT_FALSE(ReadRunsLine("3;12;5-3-2026;14:07:09:045;1.250;1012.35;0.875;804.50;1011.50;fail-high;x;1;"));
}

TEST(RunsFile, ReloadsTheLastBatchPastDamagedLines) {
    std::string text = RunsFileHeader;
    RunRecord r = SampleRun();
    for (const int batch : {1, 1, 2, 2, 2}) {
        r.batch = batch;
        ++r.run;
        text += RunsFileLine(r, 3, Point);
    }
    // A crash in the middle of a line: the line is cut short.
    text += "2;18;5-3-2026;14:7:9:45;1.250;1012";
    const LoadedBatch loaded = ReadLastBatch(text);
    EXPECT_EQ(loaded.batch, 2);
    ASSERT_EQ(loaded.runs.size(), 3u);
    EXPECT_EQ(loaded.runs.front().run, 15);
    EXPECT_EQ(loaded.runs.back().run, 17);
    EXPECT_EQ(loaded.skippedLines, 1);

    Batch batch(loaded.batch);
    for (const auto& run : loaded.runs) {
        batch.restore(run);
    }
    RunResult next;
    next.peak = 1.0;
    EXPECT_EQ(batch.add(next, std::nullopt).run, 18);
    EXPECT_EQ(batch.statistics().count, 4);

    EXPECT_TRUE(ReadLastBatch("").runs.empty());
    EXPECT_EQ(ReadLastBatch(RunsFileHeader).skippedLines, 0);
}

// Limits set mid-batch write the batch's runs again: the last line of a run stands, in the place of its first.
TEST(RunsFile, ARunWrittenAgainIsReadAsItsLastLineSays) {
    std::string text = RunsFileHeader;
    RunRecord r = SampleRun();
    r.batch = 1;
    r.run = 1;
    r.verdict = Verdict::Pass;
    r.limits = {};
    text += RunsFileLine(r, 2, Point);  // batch 1 run 1, a batch before
    r.batch = 2;
    for (const int run : {1, 2, 3}) {
        r.run = run;
        text += RunsFileLine(r, 2, Point);
    }
    // Judged again against 950-1010.5: run 2 and 3 written again (run 3 before run 2), then run 4 finishes.
    r.limits = {950.0, 1010.5};
    r.verdict = Verdict::FailHigh;
    for (const int run : {3, 2}) {
        r.run = run;
        text += RunsFileLine(r, 2, Point);
    }
    r.run = 4;
    r.verdict = Verdict::FailLow;
    text += RunsFileLine(r, 2, Point);
    const LoadedBatch loaded = ReadLastBatch(text);
    EXPECT_EQ(loaded.batch, 2);
    ASSERT_EQ(loaded.runs.size(), 4u);
    const Verdict expected[] = {Verdict::Pass, Verdict::FailHigh, Verdict::FailHigh, Verdict::FailLow};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(loaded.runs[i].run, static_cast<int>(i + 1));
        EXPECT_EQ(loaded.runs[i].verdict, expected[i]) << i;
        EXPECT_EQ(loaded.runs[i].limits, i == 0 ? Limits{} : (Limits{950.0, 1010.5})) << i;
    }
}

TEST(RunsFile, MissingRunNumbersAsRanges) {
    const auto numbered = [](std::vector<int> numbers) {
        std::vector<RunRecord> runs;
        for (const int n : numbers) {
            RunRecord r;
            r.run = n;
            runs.push_back(r);
        }
        return runs;
    };
    std::vector<int> lost;
    for (int n = 1; n <= 240; ++n) {
        if (n < 219 || n > 231) {
            lost.push_back(n);
        }
    }
    struct Case {
        std::vector<int> numbers;
        std::vector<RunRange> missing;
    };
    for (const auto& [numbers, missing] : {Case{{}, {}}, Case{{1, 2, 3}, {}}, Case{lost, {{219, 231}}},
                                           Case{{3, 4, 6, 9}, {{1, 2}, {5, 5}, {7, 8}}}, Case{{2, 1, 2}, {}}}) {
        EXPECT_EQ(MissingRuns(numbered(numbers)), missing) << numbers.size();
    }
}

struct RecordCase {
    std::string line;
    bool record;
    bool date = false;
    bool time = false;
    std::optional<long long> counter;
    std::optional<double> value;
    std::uint8_t status = 0;
};

RecordCase Bad(std::string line) {
    return {std::move(line), false, false, false, std::nullopt, std::nullopt};
}

TEST(LogReader, Records) {
    const RecordCase cases[] = {
        {"5-3-2024;14:7:9:45;17;12,346;HI;LO;", true, true, true, 17, 12.346, 1},
        {"5-3-2024;14:7:9:45;17;12.346;LO;HI;", true, true, true, 17, 12.346, 2},
        {"14:7:9:45;17;-0.5;", true, false, true, 17, -0.5},
        {"5-3-2024;17;12,346;", true, true, false, 17, 12.346},
        {"17;12,346;HI;HI;", true, false, false, 17, 12.346, 3},
        {"12,346;LO;LO;", true, false, false, std::nullopt, 12.346},
        {"13;", true, false, false, std::nullopt, 13.0},
        {"1.23457E6;", true, false, false, std::nullopt, 1234570.0},
        {"5-3-2024;14:7:9:45;17;---;---;LO;", true, true, true, 17, std::nullopt},
        Bad(""),
        Bad("12,346"),          // the last field must end in ";"
        Bad("12,346;XX;LO;"),   // not a relay state
        Bad("5-3-2024;"),       // no value
        Bad("32-3-2024;12;"),   // no such date, and not a number either
        Bad("1;2;3;4;5;6;7;"),  // too many fields
        Bad("17;1.2.3;"),
        Bad("batch;run;date;time;duration;peak;peak time;mean;impulse;verdict;"),
        Bad("1x;2;"),
        Bad("14:7:9;12;"),
        Bad("-2111111:0:0:0;5;"),  // found by the fuzzer: a sign is no part of a time
        Bad("5--3-2024;1;"),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = ReadLogRecord(c.line);
        ASSERT_EQ(r.has_value(), c.record);
        if (!r) {
            continue;
        }
        EXPECT_EQ(r->date.has_value(), c.date);
        EXPECT_EQ(r->time.has_value(), c.time);
        EXPECT_EQ(r->counter, c.counter);
        EXPECT_EQ(r->value.has_value(), c.value.has_value());
        if (r->value && c.value) {
            EXPECT_DOUBLE_EQ(*r->value, *c.value);
        }
        EXPECT_EQ(r->status, c.status);
    }
}

// Pulls of a test stand as the window's log holds them, at 100 records a second from 23:59:58 on the
// last day of 2026, so that the log also crosses midnight and the year.
std::string WindowLog(const acquisition::LogFields& fields, const numtext::Separators& s, int records) {
    std::string log;
    for (int i = 0; i < records; ++i) {
        const int ms = 58'000 + i * 10;
        acquisition::ClockReading clock{2026, 12, 31, 23, 59, 0, 0};
        int msOfMinute = ms;
        if (msOfMinute >= 60'000) {
            clock = {2027, 1, 1, 0, 0, 0, 0};
            msOfMinute -= 60'000;
        }
        clock.second = msOfMinute / 1000;
        clock.millisecond = msOfMinute % 1000;
        // Every 3 s a pull of 1.5 s to a peak of 500 + 10 x its number.
        const int phase = i % 300;
        const float value = phase >= 50 && phase < 200 ? static_cast<float>(500 + 10 * (i / 300)) : 0.25f;
        log += acquisition::BuildLogLine({clock, i + 1, value, 0, 3}, fields, s);
    }
    return log;
}

TEST(LogReader, LogsOfTheWindowInEveryFieldCombinationAndSeparator) {
    for (int mask = 0; mask < 16; ++mask) {
        const acquisition::LogFields fields{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
        for (const auto* s : {&Point, &Comma}) {
            SCOPED_TRACE("fields " + std::to_string(mask) + ", separator " + s->decimal);
            const std::string log = WindowLog(fields, *s, 1500);
            Detector detector;
            std::vector<RunResult> runs;
            std::vector<std::optional<Timestamp>> stamps;
            std::optional<Timestamp> last;
            const LogReading reading = ReadLogSamples(log, 100.0, [&](const LogSample& sample) {
                if (auto r = detector.feed(sample.sample)) {
                    runs.push_back(*r);
                    stamps.push_back(last);
                }
                if (!detector.inRun()) {
                    last = std::nullopt;
                } else if (!last) {
                    last = sample.stamp;
                }
            });
            ASSERT_EQ(reading.damagedLines, 0);
            EXPECT_EQ(reading.records, 1500);
            ASSERT_EQ(runs.size(), 5u);
            for (std::size_t k = 0; k < runs.size(); ++k) {
                EXPECT_DOUBLE_EQ(runs[k].peak, 500.0 + 10.0 * static_cast<double>(k));
                EXPECT_NEAR(runs[k].duration, 1.5, 1e-6);
            }
            EXPECT_EQ(stamps[0].has_value(), fields.time);
            if (fields.time) {
                EXPECT_EQ(stamps[0]->year, fields.date ? 2026 : 0);
                EXPECT_EQ(stamps[0]->second, 58);
                EXPECT_EQ(stamps[0]->millisecond, 500);
            }
        }
    }
}

TEST(LogReader, PassesOverLinesThatAreNoRecordAndNamesTheFirst) {
    struct Case {
        const char* log;
        long records;
        long damaged;
        std::optional<long> first;
    };
    const Case cases[] = {
        {"1;0.5;\r\n2;0.5;\r\n3;0,5;\r\nhello\r\n4;0.5;\r\n", 4, 1, 4},
        {"1;0.5;\n\n2;0.5;\n", 2, 1, 2},
        {"1;0.5;\r\n2;0.5;\r\n3;0.", 2, 1, 3},  // the last line cut by a power loss
        {"x\r\n1;0.5;\r\ny\r\n", 1, 2, 1},
        {"x\r\ny\r\n", 0, 2, 1},
        // No line end after the last record, and nothing at all, are both fine.
        {"1;0.5;\r\n2;0.5;", 2, 0, std::nullopt},
        {"", 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        long taken = 0;
        const LogReading reading = ReadLogSamples(c.log, 100.0, [&](const LogSample&) { ++taken; });
        EXPECT_EQ(reading.records, c.records);
        EXPECT_EQ(taken, c.records);
        EXPECT_EQ(reading.damagedLines, c.damaged);
        EXPECT_EQ(reading.firstDamagedLine, c.first);
    }
}

TEST(LogReader, TimeFromTheCounterAtTheRate) {
    std::vector<double> times;
    ASSERT_EQ(
        ReadLogSamples("10;1;\r\n11;2;\r\n20;3;\r\n", 4.0, [&](const LogSample& s) { times.push_back(s.sample.time); })
            .damagedLines,
        0);
    EXPECT_EQ(times, (std::vector<double>{2.5, 2.75, 5.0}));
}

// A log's period on the meter's clock: the acquisition speed nearest to the middle step of its first records'
// PC times, however they repeat and jump; 1 / rate for a log without times.
TEST(LogReader, PeriodOfALog) {
    struct Case {
        const char* name;
        double every;  // seconds between the records as the meter sent them
        int records;
        bool timed;
        double expected;
    };
    const Case cases[] = {
        {"100 a second", 0.01, 500, true, 0.01},    {"50 a second", 0.02, 500, true, 0.02},
        {"20 a second", 0.05, 500, true, 0.05},     {"1 a second", 1.0, 50, true, 1.0},
        {"1 an hour", 3600.0, 5, true, 3600.0},     {"one record", 0.01, 1, true, MeterPeriod},
        {"no times at 50", 0.02, 500, false, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> times;
        for (int i = 0; i < c.records; ++i) {
            // Arrival on the PC: every 4th stamp repeats the one before, every 9th comes 40 % late.
            double t = 1.8e9 + i * c.every;
            t += i % 4 == 3 ? -c.every : i % 9 == 8 ? 0.4 * c.every : 0.0;
            times.push_back(t);
        }
        const std::size_t first = std::min<std::size_t>(times.size(), LogPeriodRecords);
        EXPECT_DOUBLE_EQ(LogPeriod(c.timed, std::span(times.data(), first), 1.0 / c.every), c.expected);
    }
}

// One rounding of a start to the millisecond, whether it comes from the PC's clock in ms or from a log's stamp:
// seconds since 1970 hold .604 only as 0.60399985..., which is still 604 ms.
TEST(LogReader, StartsRoundToTheNearestMillisecond) {
    for (const int ms : {0, 1, 604, 999}) {
        SCOPED_TRACE(ms);
        const long long epochMs = 1'765'981'407'000LL + ms;
        const double seconds = static_cast<double>(epochMs) / 1000.0;
        EXPECT_EQ(WholeMilliseconds(seconds), epochMs);
        EXPECT_EQ(LocalTimestamp(seconds).millisecond, ms);
        EXPECT_EQ(PlainTimestamp(seconds).millisecond, ms);
    }
    EXPECT_EQ(PlainTimestamp(59.9996), (Timestamp{1970, 1, 1, 0, 1, 0, 0})) << "999.6 ms is the next second";
    // Before 1970 the milliseconds still count up from the second before.
    EXPECT_EQ(PlainTimestamp(-0.25), (Timestamp{1969, 12, 31, 23, 59, 59, 750}));
    EXPECT_EQ(LocalTimestamp(-0.25).millisecond, 750);
    EXPECT_EQ(LocalTimestamp(-0.25).second, 59);
}

class UserFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/runs-file-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

TEST_F(UserFileTest, ReadsOnlyRegularFilesUpToTheLimit) {
    const fs::path file = dir / "log.csv";
    std::ofstream(file) << "1;2;\r\n";
    fs::create_symlink(file, dir / "link.csv");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadUserFile(file.string(), 100).text, "1;2;\r\n");
    EXPECT_EQ(ReadUserFile((dir / "link.csv").string(), 100).text, "1;2;\r\n");
    struct Refused {
        std::string path;
        std::string says;
    };
    for (const auto& [path, says] :
         {Refused{(dir / "fifo").string(), "FIFO"}, Refused{"/dev/zero", "character device"},
          Refused{dir.string(), "is a folder"}, Refused{(dir / "missing.csv").string(), "No such file"},
          Refused{file.string() + "/x", "cannot read"}}) {
        const FileText read = ReadUserFile(path, 100);
        EXPECT_FALSE(read.ok()) << path;
        EXPECT_NE(read.error.find(says), std::string::npos) << read.error;
        EXPECT_EQ(read.missing, says == "No such file");
    }
    EXPECT_NE(ReadUserFile(file.string(), 5).error.find("larger than"), std::string::npos);
}

TEST_F(UserFileTest, AppendsWithAHeaderOnlyWhenNew) {
    const std::string path = (dir / "runs.csv").string();
    EXPECT_EQ(AppendUserFile(path, "H\r\n", "a\r\n"), "");
    EXPECT_EQ(AppendUserFile(path, "H\r\n", "b\r\n"), "");
    EXPECT_EQ(ReadUserFile(path, 100).text, "H\r\na\r\nb\r\n");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const std::string& refused :
         {(dir / "fifo").string(), std::string("/dev/full"), dir.string(), (dir / "none" / "runs.csv").string()}) {
        EXPECT_NE(AppendUserFile(refused, "H\r\n", "a\r\n"), "") << refused;
    }
}

// A power loss may cut the runs file's last line anywhere; the next run must still land on a line of its own.
TEST_F(UserFileTest, AnAppendAfterACutLineKeepsEveryWholeRun) {
    const auto line = [](int run) {
        RunRecord r = SampleRun();
        r.batch = 1;
        r.run = run;
        return RunsFileLine(r, 2, Point);
    };
    const std::string two = std::string(RunsFileHeader) + line(1) + line(2);
    std::string noLineEnd = two;
    noLineEnd.resize(noLineEnd.size() - 2);
    struct Case {
        const char* name;
        std::optional<std::string> before;  // nothing: no file yet
        std::vector<int> reloaded;          // after run 3 is appended
        int skipped;
    };
    const Case cases[] = {
        {"whole file", two, {1, 2, 3}, 0},
        {"cut inside a line", two + line(3).substr(0, 30), {1, 2, 3}, 1},
        {"cut right after a field", two + "1;3;", {1, 2, 3}, 1},
        {"no final line end", noLineEnd, {1, 2, 3}, 0},
        {"final LF only", two.substr(0, two.size() - 2) + "\n", {1, 2, 3}, 0},
        {"empty file", std::string(), {3}, 0},
        {"no file", std::nullopt, {3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "runs.csv";
        fs::remove(path);
        if (c.before) {
            std::ofstream(path, std::ios::binary) << *c.before;
        }
        ASSERT_EQ(AppendUserFile(path.string(), RunsFileHeader, line(3)), "");
        const std::string text = ReadUserFile(path.string(), 1 << 20).text;
        const LoadedBatch loaded = ReadLastBatch(text);
        std::vector<int> runs;
        for (const RunRecord& r : loaded.runs) {
            runs.push_back(r.run);
        }
        EXPECT_EQ(runs, c.reloaded) << text;
        EXPECT_EQ(loaded.skippedLines, c.skipped) << text;
        EXPECT_TRUE(text.starts_with(RunsFileHeader)) << text;
        EXPECT_TRUE(text.ends_with(line(3))) << text;
    }
}

TEST_F(UserFileTest, AFileWithoutAccess) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads and writes whatever the permission bits say";
    }
    const fs::path file = dir / "locked.csv";
    std::ofstream(file) << "1;2;\r\n";
    fs::permissions(file, fs::perms::none);
    EXPECT_NE(ReadUserFile(file.string(), 100).error.find("Permission denied"), std::string::npos);
    EXPECT_NE(AppendUserFile(file.string(), "", "x").find("Permission denied"), std::string::npos);
}

}  // namespace
}  // namespace tz::runs

namespace tz::runs {
namespace {

std::string Line(int batch, int run) {
    RunRecord r = SampleRun();
    r.batch = batch;
    r.run = run;
    return RunsFileLine(r, 2, Point);
}

// Runs that find no file wait, in order, and are written once each when it takes them again: the runs file
// replaced by a folder, or leading to /dev/full (refused by root as by anyone).
TEST_F(UserFileTest, RunsWaitForTheirFileAndAreWrittenOnceInOrder) {
    const fs::path file = dir / "runs.csv";
    const auto blockers = std::vector<std::function<void()>>{
        [&] {
            fs::remove(file);
            fs::create_directory(file);
        },
        [&] {
            fs::remove(file);
            fs::create_symlink("/dev/full", file);
        },
    };
    for (std::size_t kind = 0; kind < blockers.size(); ++kind) {
        SCOPED_TRACE(kind);
        std::error_code ignored;
        fs::remove_all(file, ignored);
        RunsFileQueue queue;
        queue.add(file.string(), Line(1, 1));
        EXPECT_EQ(queue.flush(), "");
        blockers[kind]();
        queue.add(file.string(), Line(1, 2));
        EXPECT_NE(queue.flush(), "");
        queue.add(file.string(), Line(1, 3));
        EXPECT_NE(queue.flush(), "");
        EXPECT_EQ(queue.waiting(), 2u);
        EXPECT_EQ(queue.firstPath(), file.string());
        fs::remove(file);
        // The first run went with the file that was there before; the file is begun anew with what waited.
        queue.add(file.string(), Line(1, 4));
        EXPECT_EQ(queue.flush(), "");
        EXPECT_EQ(queue.waiting(), 0u);
        EXPECT_EQ(ReadUserFile(file.string(), 1 << 16).text,
                  std::string(RunsFileHeader) + Line(1, 2) + Line(1, 3) + Line(1, 4));
        EXPECT_EQ(queue.flush(), "");
    }
}

// The lines of a later file wait behind those of an earlier one that cannot take them.
TEST_F(UserFileTest, RunsOfTwoFilesKeepTheirOrder) {
    const fs::path first = dir / "a.csv";
    const fs::path second = dir / "b.csv";
    fs::create_directory(first);
    RunsFileQueue queue;
    queue.add(first.string(), Line(1, 1));
    queue.add(second.string(), Line(2, 1));
    queue.add(first.string(), Line(1, 2));
    EXPECT_NE(queue.flush(), "");
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(queue.waiting(), 3u);
    fs::remove(first);
    EXPECT_EQ(queue.flush(), "");
    EXPECT_EQ(ReadUserFile(first.string(), 1 << 16).text, std::string(RunsFileHeader) + Line(1, 1) + Line(1, 2));
    EXPECT_EQ(ReadUserFile(second.string(), 1 << 16).text, std::string(RunsFileHeader) + Line(2, 1));
}

}  // namespace
}  // namespace tz::runs
