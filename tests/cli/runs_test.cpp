// tz480k runs: test runs from the simulated meter and from logs the window writes.
#include "cli_fixture.h"

#include "acquisition/log_line.h"
#include "device/meter_model.h"
#include "device/simulated_backend.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace tz::test {
namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class RunsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/runs-command-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A log of the simulated pulls as the window records them at 100 records a second, from 8:59:58.
    std::string WriteLog(const std::string& name, const acquisition::LogFields& fields,
                         const numtext::Separators& separators, int records) {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < records; ++i) {
            const int ms = 8 * 3'600'000 + 59 * 60'000 + 58'000 + i * 10;
            const acquisition::ClockReading clock{2026,           12,       17, ms / 3'600'000, ms / 60'000 % 60,
                                                  ms / 1000 % 60, ms % 1000};
            const auto value = static_cast<float>(device::MeterModel::forceAt(i / 100.0, device::ForceProfile::Pulls));
            out << acquisition::BuildLogLine({clock, i + 1, value, 0, 2}, fields, separators);
        }
        return path;
    }

    device::SimulatedHidBackend backend_;
    fs::path dir_;
};

TEST_F(RunsCommand, LogsOfTheWindowInEveryFieldCombinationAndBothSeparators) {
    // 30.5 s: ten pulls, the tenth outside 900 to 1100, and the log ends before the eleventh.
    for (int mask = 0; mask < 16; ++mask) {
        const acquisition::LogFields fields{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
        for (const numtext::Separators& s : {numtext::Separators{".", ","}, numtext::Separators{",", " "}}) {
            SCOPED_TRACE("fields " + std::to_string(mask) + ", separator " + s.decimal);
            const std::string log = WriteLog("log.csv", fields, s, 3050);
            const CliRun run = RunCli(backend_, "runs --from-csv " + log + " --low 900 --high 1100 --json");
            EXPECT_EQ(run.code, cli::ExitCode::RunsFailed) << run.err;
            EXPECT_EQ(Count(run.out, "\"run\": "), 10u) << run.out;
            EXPECT_EQ(Count(run.out, "\"verdict\": \"pass\""), 9u);
            EXPECT_EQ(Count(run.out, "\"verdict\": \"fail-"), 1u);
            EXPECT_NE(run.out.find("\"count\": 10, \"passed\": 9, \"failed\": 1"), std::string::npos) << run.out;
            // Pulls rise over 1 s from 0 at 0.5 s: from 10 (S) to E = 5 on the way down.
            EXPECT_NE(run.out.find("{\"run\": 1, \"start\": "), std::string::npos);
        }
    }
}

TEST_F(RunsCommand, ExitCodesOfVerdictsAndLines) {
    const std::string log = WriteLog("log.csv", {}, {".", ","}, 2400);  // eight pulls, all inside
    CliRun run = RunCli(backend_, "runs --from-csv " + log + " --low 900 --high 1100");
    EXPECT_EQ(run.code, cli::ExitCode::Done) << run.err;
    EXPECT_EQ(Count(run.out, " pass\n"), 8u) << run.out;
    EXPECT_NE(run.out.find("runs 8  passed 8  failed 0"), std::string::npos) << run.out;
    // No limits: nothing fails, no Cp or Cpk.
    run = RunCli(backend_, "runs --from-csv " + log + " --json");
    EXPECT_EQ(run.code, cli::ExitCode::Done);
    EXPECT_NE(run.out.find("\"cp\": null, \"cpk\": null"), std::string::npos) << run.out;
    run = RunCli(backend_, "runs --from-csv " + log + " --high 900");
    EXPECT_EQ(run.code, cli::ExitCode::RunsFailed);

    std::ofstream(log, std::ios::app) << "17-12-2026;9:0:30:0;2401;0.00;LO;LO;\r\nnot a record\r\n";
    run = RunCli(backend_, "runs --from-csv " + log);
    EXPECT_EQ(run.code, cli::ExitCode::Done);
    EXPECT_NE(run.err.find("line 2402: not a record of the log (passed over)"), std::string::npos) << run.err;
    run = RunCli(backend_, "runs --from-csv " + log + " --strict");
    EXPECT_EQ(run.code, cli::ExitCode::FileError);
    EXPECT_NE(run.out.find("runs 8  passed 8  failed 0"), std::string::npos) << run.out;
}

// A log as a power loss or a damaged disk leaves it: what is whole is read, the statistics and the JSON are
// always printed, 4 only when no record is left (or under --strict), and a failed run's 5 wins over it.
TEST_F(RunsCommand, DamagedLogsGiveWhatTheyHold) {
    const std::string whole = runs::ReadUserFile(WriteLog("whole.csv", {}, {".", ","}, 3050), 1 << 24).text;
    std::string middle = whole;  // line 1000 (in the fourth pull) damaged
    std::size_t at = 0;
    for (int line = 1; line < 1000; ++line) {
        at = middle.find("\r\n", at) + 2;
    }
    middle.replace(at, middle.find("\r\n", at) - at, "1#0?.5;");
    struct Case {
        const char* name;
        std::string text;
        const char* options;
        cli::ExitCode code;
        std::size_t runs;
        const char* said;  // on standard error
    };
    const Case cases[] = {
        {"cut last line", whole + "1002.1", "--low 900 --high 1100", cli::ExitCode::RunsFailed, 10, "line 3051: "},
        {"cut last line, no limits", whole + "1002.1", "", cli::ExitCode::Done, 10, "line 3051: "},
        {"cut last line, strict", whole + "1002.1", "--strict", cli::ExitCode::FileError, 10, "line 3051: "},
        {"cut last line, strict, a run failed", whole + "1002.1", "--strict --low 900 --high 1100",
         cli::ExitCode::RunsFailed, 10, "line 3051: "},
        {"damaged middle line", middle, "--low 900 --high 1100", cli::ExitCode::RunsFailed, 10, "line 1000: "},
        {"only damaged lines", "x;y\r\n\x1b[2J\r\n", "--low 900 --high 1100", cli::ExitCode::FileError, 0,
         "holds no record"},
        {"empty file", "", "", cli::ExitCode::FileError, 0, "holds no record"},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (json ? ", json" : ""));
            const std::string path = (dir_ / "damaged.csv").string();
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
            const CliRun run = RunCli(backend_, "runs --from-csv " + path + " " + c.options + (json ? " --json" : ""));
            EXPECT_EQ(run.code, c.code) << run.err;
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "nothing of the file reaches the terminal raw";
            if (json) {
                EXPECT_EQ(Count(run.out, "\"run\": "), c.runs) << run.out;
                EXPECT_NE(run.out.find("\"statistics\": {\"count\": " + std::to_string(c.runs)), std::string::npos)
                    << run.out;
            } else {
                EXPECT_EQ(Count(run.out, "run "), c.runs) << run.out;
                EXPECT_NE(run.out.find("runs " + std::to_string(c.runs) + "  passed "), std::string::npos) << run.out;
            }
        }
    }
}

// JSON numbers carry the meter's decimals and nothing more; the start is ISO 8601 with its offset.
TEST_F(RunsCommand, JsonNumbersAsTheMeterShowsThem) {
    const std::string log = WriteLog("log.csv", {false, false, false, false}, {".", ","}, 900);
    CliRun run = RunCli(backend_, "runs --from-csv " + log + " --low 900 --high 1100.5 --json");
    ASSERT_EQ(run.code, cli::ExitCode::Done) << run.err;
    const std::regex shape(
        R"(\{"run": \d+, "start": null, "duration": \d+\.\d{3}, "peak": \d+\.\d{2}, "peakTime": \d+\.\d{3}, )"
        R"("mean": \d+\.\d{2}, "impulse": \d+\.\d{2}, "verdict": "pass"\})");
    EXPECT_EQ(std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), shape), std::sregex_iterator()), 3)
        << run.out;
    EXPECT_NE(run.out.find("\"limits\": {\"low\": 900, \"high\": 1100.5}"), std::string::npos) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"("mean": \d+\.\d{3}, "stddev": \d+\.\d{3}, )"
                                                      R"("min": \d+\.\d{2}, "max": \d+\.\d{2}, "range": \d+\.\d{2}, )"
                                                      R"("cp": \d+\.\d{2}, "cpk": \d+\.\d{2}\})")))
        << run.out;

    const std::string dated = WriteLog("dated.csv", {}, {",", " "}, 900);
    run = RunCli(backend_, "runs --from-csv " + dated + " --json");
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"("start": "2026-12-17T08:59:5\d\.\d{3}[+-]\d\d:\d\d")")))
        << run.out;
    const std::string timed = WriteLog("timed.csv", {false, true, false, false}, {".", ","}, 900);
    run = RunCli(backend_, "runs --from-csv " + timed + " --json");
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"("start": "08:59:5\d\.\d{3}")"))) << run.out;
}

TEST_F(RunsCommand, PathsThatAreNoLog) {
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir_.string(), (dir_ / "none.csv").string()}) {
        const CliRun run = RunCli(backend_, "runs --from-csv " + path);
        EXPECT_EQ(run.code, cli::ExitCode::FileError) << path;
        EXPECT_FALSE(run.err.empty());
    }
}

TEST_F(RunsCommand, RunsFileGetsABatchPerCall) {
    const std::string log = WriteLog("log.csv", {}, {".", ","}, 900);  // three pulls
    const std::string runsFile = (dir_ / "runs.csv").string();
    ASSERT_EQ(RunCli(backend_, "runs --from-csv " + log + " --out " + runsFile).code, cli::ExitCode::Done);
    ASSERT_EQ(RunCli(backend_, "runs --from-csv " + log + " --out " + runsFile).code, cli::ExitCode::Done);
    const std::string text = runs::ReadUserFile(runsFile, 1 << 20).text;
    EXPECT_EQ(Count(text, "batch;run;"), 1u);
    EXPECT_EQ(Count(text, "\r\n1;"), 3u) << text;
    EXPECT_EQ(Count(text, "\r\n2;"), 3u) << text;
    const runs::LoadedBatch last = runs::ReadLastBatch(text);
    EXPECT_EQ(last.batch, 2);
    EXPECT_EQ(last.runs.size(), 3u);

    // A last line cut by a power loss: the next batch starts on a line of its own and loses no run.
    std::ofstream(runsFile, std::ios::binary | std::ios::app) << "2;4;17-12-2026;09:0";
    ASSERT_EQ(RunCli(backend_, "runs --from-csv " + log + " --out " + runsFile).code, cli::ExitCode::Done);
    const runs::LoadedBatch third = runs::ReadLastBatch(runs::ReadUserFile(runsFile, 1 << 20).text);
    EXPECT_EQ(third.batch, 3);
    EXPECT_EQ(third.runs.size(), 3u);
    EXPECT_EQ(third.skippedLines, 1);

    // A runs file that is no plain file is refused before the first run.
    for (const std::string& refused : {std::string("/dev/full"), dir_.string()}) {
        const CliRun run = RunCli(backend_, "runs --from-csv " + log + " --out " + refused);
        EXPECT_EQ(run.code, cli::ExitCode::FileError);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
    }
}

TEST_F(RunsCommand, UsageErrors) {
    for (const std::string line :
         {"runs --from-csv a.csv --trigger", "runs --low 5 --high 1", "runs --rate 100", "--profile pulls runs",
          "runs --direction sideways", "runs --start abc", "runs --count 0", "runs --from-csv a.csv --count 3",
          "runs --hold -1", "runs --trigger --start 5", "runs --count 2 --duration 5s", "log x --profile x"}) {
        const auto parsed = cli::ParseArguments(SplitWords(line));
        EXPECT_TRUE(std::holds_alternative<cli::UsageError>(parsed)) << line;
    }
    const std::string log = WriteLog("log.csv", {}, {".", ","}, 10);
    const CliRun wrongSide = RunCli(backend_, "runs --from-csv " + log + " --start 10 --end 20");
    EXPECT_EQ(wrongSide.code, cli::ExitCode::Usage);
    EXPECT_NE(wrongSide.err.find("must lie below"), std::string::npos) << wrongSide.err;
    EXPECT_EQ(RunCli(backend_, "runs --from-csv " + log + " --start 10,5 --end 0 --hold 0").code, cli::ExitCode::Done);
    EXPECT_TRUE(std::holds_alternative<cli::UsageError>(cli::ParseArguments(SplitWords("runs --strict"))));
}

// --settings takes the Tests page's section [Runs] of the window's config.ini: the runs of a log are those of
// the same settings given as options; an option given wins over the file's.
TEST_F(RunsCommand, SettingsOfTheTestsPage) {
    const std::string log = WriteLog("log.csv", {true, true, true, true}, {".", ","}, 1500);
    struct Case {
        const char* name;
        const char* section;  // as the window writes it
        std::string options;  // the same as options
        std::string alsoGiven = "";
        std::size_t runs = 3;  // at least, of the log's pulls
    };
    const Case cases[] = {
        {"nothing typed: S from the rated capacity the window saw",
         "Mode=0\r\nStart=\r\nEnd=\r\nHold=0.2\r\n"
         "MinDuration=0.05\r\nLow=\r\nHigh=\r\nRatedCapacity=1000\r\n",
         "--start 100"},
        {"typed thresholds, hold and limits",
         "Mode=0\r\nStart=300\r\nEnd=100\r\nHold=0.5\r\nMinDuration=0.3\r\n"
         "Low=960\r\nHigh=1010,5\r\n",
         "--start 300 --end 100 --hold 0.5 --min-duration 0.3 --low 960 --high 1010.5"},
        {"pushes turn the capacity's thresholds (and find no push among pulls)", "Mode=1\r\nRatedCapacity=1000\r\n",
         "--direction down --start -100 --end -50", "", 0},
        {"options win", "Mode=0\r\nStart=300\r\nHold=0.5\r\nLow=960\r\nHigh=1010\r\n",
         "--start 200 --hold 0.5 --high 990", "--start 200 --high 990"},
        {"a shortest run longer than every pull", "Mode=0\r\nMinDuration=5\r\n", "--min-duration 5", "", 0},
        {"a hold longer than the rest between pulls: one run", "Mode=0\r\nHold=30\r\n", "--hold 30", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ini = (dir_ / "config.ini").string();
        std::ofstream(ini, std::ios::binary) << "[Options]\r\nLanguage=1\r\n[Runs]\r\n" << c.section;
        const CliRun saved = RunCli(backend_, "runs --from-csv " + log + " --settings " + ini + " " + c.alsoGiven);
        const CliRun given = RunCli(backend_, "runs --from-csv " + log + " " + c.options);
        EXPECT_EQ(saved.code, given.code) << saved.err;
        EXPECT_EQ(saved.out, given.out);
        EXPECT_GE(Count(saved.out, "run "), c.runs) << saved.out;
        EXPECT_EQ(Count(saved.out, "runs 0 "), c.runs == 0 ? 1u : 0u) << saved.out;
    }
    // A settings file that cannot be read is said, by name, and nothing is judged.
    for (const std::string path : {(dir_ / "missing.ini").string(), dir_.string()}) {
        const CliRun refused = RunCli(backend_, "runs --from-csv " + log + " --settings " + path);
        EXPECT_EQ(refused.code, cli::ExitCode::FileError);
        EXPECT_NE(refused.err.find(path), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

// With no --settings, the window's own settings file (where the program found it) gives the defaults, so that
// the Tests page and the command judge alike; without such a file, or with one that cannot be read (said), the
// built-in ones; --settings names another.
TEST_F(RunsCommand, TheWindowsOwnSettingsAreTheDefaults) {
    const std::string log = WriteLog("log.csv", {true, true, true, true}, {".", ","}, 1500);
    const std::string window = (dir_ / "config.ini").string();
    std::ofstream(window, std::ios::binary)
        << "[Options]\r\nLanguage=1\r\n[Runs]\r\nMode=0\r\nStart=300\r\nEnd=100\r\nLow=960\r\nHigh=1010\r\n";
    const std::string other = (dir_ / "other.ini").string();
    std::ofstream(other, std::ios::binary) << "[Runs]\r\nMode=0\r\nStart=200\r\nHold=0.5\r\n";
    const auto runs = [&](const std::string& options, const std::string& windowFile) {
        return RunCli(backend_, "runs --from-csv " + log + options, std::chrono::milliseconds(3000), nullptr,
                      windowFile);
    };
    const CliRun windows = runs("", window);
    EXPECT_EQ(windows.out, runs(" --start 300 --end 100 --low 960 --high 1010", "").out);
    EXPECT_EQ(windows.err, "");
    EXPECT_NE(windows.out.find("Cp "), std::string::npos);
    EXPECT_EQ(runs(" --settings " + other, window).out, runs(" --start 200 --hold 0.5", "").out);
    const std::string builtIn = runs("", "").out;
    EXPECT_NE(builtIn, windows.out);
    EXPECT_EQ(runs("", (dir_ / "none.ini").string()).out, builtIn);
    // A folder in the file's place cannot be read: said, and judged with the built-in defaults.
    const CliRun folder = runs("", dir_.string());
    EXPECT_EQ(folder.out, builtIn);
    EXPECT_NE(folder.err.find(dir_.string()), std::string::npos) << folder.err;
    EXPECT_NE(folder.err.find("the built-in defaults are used instead"), std::string::npos) << folder.err;
}

TEST(RunsProgram, SimulatedPullsCountedLive) {
    qtApp();
    QProcess process;
    process.start(QStringLiteral(TZ480K_PROGRAM),
                  {QStringLiteral("--simulate"), QStringLiteral("--profile"), QStringLiteral("pulls"),
                   QStringLiteral("runs"), QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--low"),
                   QStringLiteral("900"), QStringLiteral("--high"), QStringLiteral("1100")});
    ASSERT_TRUE(process.waitForFinished(60'000));
    const std::string out = process.readAllStandardOutput().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << out << process.readAllStandardError().toStdString();
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(run 1  \S+ \S+  peak \d+\.\d\d  pass\nrun 2 )"))) << out;
    EXPECT_NE(out.find("runs 2  passed 2  failed 0"), std::string::npos) << out;
}

// A run as the program prints it: its number, its start (local time) and its verdict.
struct PrintedRun {
    long long run = 0;
    std::string start;
    std::string verdict;
    bool operator==(const PrintedRun&) const = default;
};

void PrintTo(const PrintedRun& r, std::ostream* out) {
    *out << "run " << r.run << " " << r.start << " " << r.verdict;
}

std::vector<PrintedRun> PrintedRuns(const std::string& out) {
    static const std::regex line(R"(run (\d+)  (\S+ \S+)  peak \S+  (\S+))");
    std::vector<PrintedRun> printed;
    std::istringstream lines(out);
    std::smatch m;
    for (std::string text; std::getline(lines, text);) {
        // A line still being written when the output was read is not a run yet.
        if (!lines.eof() && std::regex_match(text, m, line)) {
            printed.push_back({std::stoll(m[1].str()), m[2].str(), m[3].str()});
        }
    }
    return printed;
}

// Ended by a signal during a pull: SIGINT, SIGTERM and SIGHUP end the program cleanly, so every run it printed
// is in the runs file, the pull under way last, as incomplete; SIGKILL ends it where it stands, so the file
// holds what was printed except at most the last run (printed, not yet appended).
TEST(RunsProgram, SignalsLoseNoFinishedRun) {
    qtApp();
    char pattern[] = "/tmp/runs-signal-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        const std::string file = (dir / ("runs" + std::to_string(signal) + ".csv")).string();
        QProcess process;
        process.start(QStringLiteral(TZ480K_PROGRAM),
                      {QStringLiteral("--simulate"), QStringLiteral("--profile"), QStringLiteral("pulls"),
                       QStringLiteral("runs"), QStringLiteral("--out"), QString::fromStdString(file)});
        ASSERT_TRUE(process.waitForStarted());
        // Two runs printed; each starts where the force passes S (100) on its way up, 0.6 s into its pull.
        std::string out;
        QElapsedTimer waited;
        waited.start();
        while (PrintedRuns(out).size() < 2 && waited.elapsed() < 30'000) {
            process.waitForReadyRead(500);
            out += process.readAllStandardOutput().toStdString();
        }
        const auto before = PrintedRuns(out);
        ASSERT_GE(before.size(), 2u) << out;
        // The pulls come every 3 s; a run is under way from 0.6 s to 1.8 s of its pull, when the force is back
        // below E (50). The signal comes in the middle of a later run: 0.6 s after that run's start.
        const QDateTime lastStart = QDateTime::fromString(QString::fromStdString(before.back().start),
                                                          QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        ASSERT_TRUE(lastStart.isValid()) << before.back().start;
        qint64 at = lastStart.toMSecsSinceEpoch() + 600;
        while (at < QDateTime::currentMSecsSinceEpoch() + 200) {
            at += 3000;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(at - QDateTime::currentMSecsSinceEpoch()));
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10'000));
        out += process.readAllStandardOutput().toStdString();

        const auto printed = PrintedRuns(out);
        const std::string text = runs::ReadUserFile(file, 1 << 20).text;
        const runs::LoadedBatch batch = runs::ReadLastBatch(text);
        EXPECT_EQ(batch.skippedLines, 0) << text;
        std::vector<PrintedRun> inFile;
        for (const runs::RunRecord& r : batch.runs) {
            ASSERT_TRUE(r.start.has_value());
            char start[32];
            std::snprintf(start, sizeof start, "%04d-%02d-%02d %02d:%02d:%02d.%03d", r.start->year, r.start->month,
                          r.start->day, r.start->hour, r.start->minute, r.start->second, r.start->millisecond);
            inFile.push_back({r.run, start, runs::VerdictWord(r.verdict)});
        }
        if (signal == SIGKILL) {
            ASSERT_LE(inFile.size(), printed.size()) << out << text;
            EXPECT_LE(printed.size() - inFile.size(), 1u) << out << text;
            EXPECT_TRUE(std::equal(inFile.begin(), inFile.end(), printed.begin())) << out << text;
            EXPECT_GE(inFile.size(), 1u) << text;
        } else {
            EXPECT_EQ(inFile, printed) << out << text;
            ASSERT_FALSE(inFile.empty()) << text;
            EXPECT_EQ(inFile.back().verdict, "incomplete") << "the signal came during a pull: " << text;
            EXPECT_EQ(std::count_if(inFile.begin(), inFile.end(),
                                    [](const PrintedRun& r) { return r.verdict == "incomplete"; }),
                      1)
                << text;
        }
        if (signal == SIGINT || signal == SIGTERM) {
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_NE(out.find("\nruns "), std::string::npos) << out;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tz::test
