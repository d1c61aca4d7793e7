// One recorded log judged four ways, every field of every run equal: the window as it takes live measurements,
// tz480k runs live, tz480k runs --from-csv and the review. The log has what a loaded PC gives it: stamps that
// repeat the one before and a gap of 110 ms after which the held-up measurements come at once.
#include "cli_fixture.h"

#include "device/simulated_backend.h"
#include "review/log_load.h"
#include "review/review_runs.h"
#include "runs/batch.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"

#include <QDateTime>

#include <unistd.h>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace tz::test {
namespace {

namespace fs = std::filesystem;

constexpr int Decimals = 2;
const std::string DataDir = TZ_RUNS_DATA_DIR;

std::string Read(const std::string& path) {
    const runs::FileText file = runs::ReadUserFile(path, 1 << 20);
    EXPECT_TRUE(file.ok()) << path;
    return file.text;
}

// The rows that tz480k runs live writes, through the calls its measurement handler makes for each of the
// meter's measurements: the PC's arrival (here the log's stamp) to the millisecond, the value as the meter
// shows it, the start stamped by the PC's local clock, then the same report as --from-csv.
std::string LiveRows(const std::string& log, const numtext::Separators& separators) {
    runs::Detector detector(runs::DefaultSettings(std::nullopt));
    runs::Batch batch;
    batch.setLimits({900.0, 950.0});
    std::string rows = runs::RunsFileHeader;
    const auto finished = [&](const runs::RunResult& r) {
        const runs::RunRecord& record = batch.add(runs::AsShown(r, Decimals), runs::LocalTimestamp(r.start));
        rows += runs::RunsFileLine(record, Decimals, separators);
    };
    (void)runs::ReadLogSamples(log, 100.0, [&](const runs::LogSample& s) {
        const runs::Timestamp& t = *s.stamp;
        const long long arrivalMs =
            QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, t.millisecond))
                .toMSecsSinceEpoch();
        const double now = static_cast<double>(arrivalMs) / 1000.0;
        if (auto r = detector.feed({runs::AsShown(static_cast<float>(s.sample.value), Decimals), 0, now})) {
            finished(*r);
        }
    });
    if (auto r = detector.finish()) {
        finished(*r);
    }
    return rows;
}

// One recorded log (repeated stamps, a 110 ms gap inside a pull) judged by --from-csv, the review and the live
// path of tz480k runs gives the one runs file: every field of every run, to the byte. The window's Tests page
// is held to the same file in tests/app/testing/tests_page_test.cpp.
TEST(RunsFourWays, OneLogTheSameRunsEverywhere) {
    char pattern[] = "/tmp/runs-four-ways-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const numtext::Separators separators{".", ","};
    const std::string log = DataDir + "/pulls_under_load.csv";
    const std::string expected = Read(DataDir + "/pulls_under_load_runs.csv");

    // --from-csv, as a script runs it, into a runs file.
    device::SimulatedHidBackend backend;
    const std::string runsFile = (dir / "runs.csv").string();
    const CliRun fromCsv = RunCli(backend, "runs --from-csv " + log + " --low 900 --high 950 --out " + runsFile);
    EXPECT_EQ(fromCsv.code, cli::ExitCode::RunsFailed) << fromCsv.err;
    EXPECT_EQ(Read(runsFile), expected);

    // The review, loading the file as its window does.
    review::SampleSeries series;
    const std::atomic<bool> cancel{false};
    ASSERT_TRUE(review::LoadLog(log, 100.0, series, cancel).file.ok());
    const review::ReviewRuns found =
        review::FindRuns(series, runs::DefaultSettings(std::nullopt), runs::Limits{900.0, 950.0});
    std::string reviewRows = runs::RunsFileHeader;
    for (const runs::RunRecord& r : found.batch.runs()) {
        reviewRows += runs::RunsFileLine(r, Decimals, separators);
    }
    EXPECT_EQ(reviewRows, expected);

    EXPECT_EQ(LiveRows(Read(log), separators), expected);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tz::test
