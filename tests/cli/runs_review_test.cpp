// `tz480k runs --from-csv` and the review of the same log with the same settings find the same runs: the
// program is run as a script runs it, the review core loads the file as its window does.
#include "acquisition/log_line.h"
#include "device/meter_model.h"
#include "review/log_load.h"
#include "review/review_runs.h"
#include "runs/statistics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace tz::test {
namespace {

namespace fs = std::filesystem;

// Checks that the tz480k program and the review core find the same runs in the same log. A Case
// says how the log is written and gives the settings twice, as options for the program and as
// structures for the review. Log turns it into text, the test saves that to a file, starts the
// program on it as a process of its own, loads it again through LoadLog and FindRuns, and compares
// the two lists run by run. The two forms of the settings must agree, or the comparison has no
// meaning.
struct Case {
    const char* name;
    acquisition::LogFields fields;
    numtext::Separators separators;
    bool pushes;  // the simulated pulls with the sign turned: pushes below zero
    int decimals;
    double rate;          // records a second, for a log without a time field
    QStringList options;  // given to tz480k runs, and read the same way into the review's settings below
    // Has to state what the options amount to, with the program's defaults filled in for each
    // option left out.
    runs::DetectorSettings settings;
    runs::Limits limits;
    bool damaged;  // a line in the middle that is no record, and a last line without its line end
};

// GoogleTest finds this by the type of its argument and prints the name in messages instead of the
// bytes of the struct, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

runs::DetectorSettings Settings(runs::Direction direction, double start, double end, double hold, double minimum) {
    // Members not set below keep the defaults of DetectorSettings.
    runs::DetectorSettings s;
    s.direction = direction;
    s.start = start;
    s.end = end;
    s.hold = hold;
    s.minDuration = minimum;
    return s;
}

// The first case passes only limits, so its Settings line pins the program's defaults: start 10,
// end 5, hold 0.2 s, shortest run 0.05 s. The third passes a start of -50 and no end, and expects
// the end at half of it, -25. The second log holds values alone, so both sides have to be told its
// rate of 50 a second.
const Case Cases[] = {
    {"every field, point, the default settings",
     {true, true, true, true},
     {".", ","},
     false,
     2,
     100.0,
     {QStringLiteral("--low"), QStringLiteral("900"), QStringLiteral("--high"), QStringLiteral("1100")},
     Settings(runs::Direction::Up, 10.0, 5.0, 0.2, 0.05),
     {900.0, 1100.0},
     false},
    {"value only at 50 a second, comma, a damaged line",
     {false, false, false, false},
     {",", " "},
     false,
     1,
     50.0,
     {QStringLiteral("--rate"), QStringLiteral("50"), QStringLiteral("--start"), QStringLiteral("300"),
      QStringLiteral("--end"), QStringLiteral("100"), QStringLiteral("--hold"), QStringLiteral("0.5"),
      QStringLiteral("--min-duration"), QStringLiteral("0.3"), QStringLiteral("--high"), QStringLiteral("1050")},
     Settings(runs::Direction::Up, 300.0, 100.0, 0.5, 0.3),
     {std::nullopt, 1050.0},
     true},
    {"pushes, time and counter, point",
     {false, true, true, false},
     {".", ","},
     true,
     3,
     100.0,
     {QStringLiteral("--direction"), QStringLiteral("down"), QStringLiteral("--start"), QStringLiteral("-50"),
      QStringLiteral("--low"), QStringLiteral("-1100"), QStringLiteral("--high"), QStringLiteral("-900")},
     Settings(runs::Direction::Down, -50.0, -25.0, 0.2, 0.05),
     {-1100.0, -900.0},
     false},
};

// 40 s of the simulated pulls (13 pulls, every tenth outside 900 to 1100 N) as the window records them, from
// 23:59:40, so that the runs cross midnight.
std::string Log(const Case& c) {
    const double interval = 1.0 / c.rate;
    // 4000 records at 100 a second, 2000 at 50.
    const int records = static_cast<int>(40.0 * c.rate);
    std::string text;
    for (int i = 0; i < records; ++i) {
        // Rounded, because i * interval is not exact in binary and cutting off could lose a
        // millisecond. The start is 86,380,000 ms into the day; record i = 2000 at 100 a second
        // adds 20,000 and reaches 86,400,000, which the divisions below turn into 0:00:00.000 on
        // the 18th.
        const long long ms = (23LL * 3600 + 59 * 60 + 40) * 1000 + std::llround(i * interval * 1000.0);
        const acquisition::ClockReading clock{2026,
                                              12,
                                              static_cast<int>(17 + ms / 86'400'000),
                                              static_cast<int>(ms / 3'600'000 % 24),
                                              static_cast<int>(ms / 60'000 % 60),
                                              static_cast<int>(ms / 1000 % 60),
                                              static_cast<int>(ms % 1000)};
        // Takes the same time as the stamp, so the stamps and the shape of the pulls agree at
        // either rate.
        const double force = device::MeterModel::forceAt(i * interval, device::ForceProfile::Pulls);
        const auto value = static_cast<float>(c.pushes ? -force : force);
        text += acquisition::BuildLogLine({clock, i + 1, value, 0, static_cast<std::uint8_t>(c.decimals)}, c.fields,
                                          c.separators);
        // Added after the middle record and not in its place, so no measurement is lost.
        if (c.damaged && i == records / 2) {
            text += "0;1;2;3;4;5;6;7;8\r\n";
        }
    }
    if (c.damaged) {
        // A line ends in two characters, CR and LF, and both go.
        text.erase(text.size() - 2);  // the last record without its line end
    }
    return text;
}

// A run's start as the review's record has it, written as the command's JSON begins it.
QString StartText(const std::optional<runs::Timestamp>& t) {
    // A log without times gives its runs no start. The caller tests for that first, because every
    // text starts with an empty one.
    if (!t) {
        return {};
    }
    char text[40];
    // A log with times but no date leaves the year at 0, and the text is then the time of day
    // alone.
    if (t->year > 0) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t->year, t->month, t->day, t->hour,
                      t->minute, t->second, t->millisecond);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t->hour, t->minute, t->second, t->millisecond);
    }
    return QString::fromLatin1(text);
}

class RunsAndReview : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // The process number keeps test processes that run side by side out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("tz-runs-review-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_P(RunsAndReview, FindTheSameRuns) {
    const Case& c = GetParam();
    const std::string path = (dir_ / "log.csv").string();
    // The temporary stream closes at the end of this statement, so the program started below finds
    // the whole log.
    std::ofstream(path, std::ios::binary) << Log(c);

    QProcess program;
    // The arguments go over as a list with no shell between, so they need no quoting.
    program.start(QStringLiteral(TZ480K_PROGRAM), QStringList{QStringLiteral("runs"), QStringLiteral("--from-csv"),
                                                              QString::fromStdString(path), QStringLiteral("--json")} +
                                                      c.options);
    // False as well if the program could not be started; the output is read only once the program
    // has ended.
    ASSERT_TRUE(program.waitForFinished(30'000));
    const QByteArray out = program.readAllStandardOutput();
    const std::string err = program.readAllStandardError().toStdString();
    // The limits of each case are such that at least one pull fails, so success would be wrong
    // here.
    EXPECT_EQ(program.exitCode(), 5) << "a run failed its limits; " << err;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(out, &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << out.toStdString();
    const QJsonArray listed = document.object().value(QStringLiteral("runs")).toArray();

    std::atomic<bool> cancel{false};
    review::SampleSeries series;
    const review::LoadOutcome loaded = review::LoadLog(path, c.rate, series, cancel);
    ASSERT_TRUE(loaded.file.ok()) << loaded.file.message;
    // Only the line that is no record counts as damaged; the last record without its line end does
    // not.
    EXPECT_EQ(loaded.reading.damagedLines, c.damaged ? 1 : 0);
    // The program has to report the damaged line on its error output, and say nothing of the kind
    // for a whole log.
    EXPECT_EQ(c.damaged, err.find("not a record of the log") != std::string::npos) << err;
    const review::ReviewRuns found = review::FindRuns(series, c.settings, c.limits);
    const auto& runs = found.batch.runs();

    // Two empty lists would agree as well, so a fair number of runs is asked for first.
    ASSERT_GE(runs.size(), 10u);
    // Has to hold before the loop, which indexes both lists with the same k.
    ASSERT_EQ(static_cast<std::size_t>(listed.size()), runs.size()) << out.toStdString();
    for (std::size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE("run " + std::to_string(k + 1));
        const QJsonObject run = listed[static_cast<qsizetype>(k)].toObject();
        const runs::RunRecord& r = runs[k];
        EXPECT_EQ(run.value(QStringLiteral("run")).toInt(), r.run);
        const QJsonValue start = run.value(QStringLiteral("start"));
        // The log of values alone has no stamps, and its runs then have null in the JSON.
        if (r.start) {
            EXPECT_TRUE(start.toString().startsWith(StartText(r.start)))
                << start.toString().toStdString() << " / " << StartText(r.start).toStdString();
        } else {
            EXPECT_TRUE(start.isNull());
        }
        // The peak is held to the shown value. The times may differ by half a millisecond, what
        // rounding to three decimals can change.
        EXPECT_NEAR(run.value(QStringLiteral("peak")).toDouble(), r.result.peak, 1e-9);
        EXPECT_NEAR(run.value(QStringLiteral("peakTime")).toDouble(), r.result.peakTime, 5e-4);
        EXPECT_NEAR(run.value(QStringLiteral("duration")).toDouble(), r.result.duration, 5e-4);
        EXPECT_EQ(run.value(QStringLiteral("verdict")).toString().toStdString(), runs::VerdictWord(r.verdict));
    }
    const QJsonObject statistics = document.object().value(QStringLiteral("statistics")).toObject();
    EXPECT_EQ(statistics.value(QStringLiteral("failed")).toInt(), found.batch.statistics().failed);
    // Makes sure that a failing verdict was among those compared.
    EXPECT_GE(found.batch.statistics().failed, 1);
}

// GoogleTest allows only letters, digits and underscores in a test's name, so blanks and commas
// are dropped. Names of cases must still differ after that.
INSTANTIATE_TEST_SUITE_P(Settings, RunsAndReview, ::testing::ValuesIn(Cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        // std::isalnum is undefined for a negative char, hence the cast.
        if (std::isalnum(static_cast<unsigned char>(*p)) != 0) {
            name += *p;
        }
    }
    return name;
});

}  // namespace
}  // namespace tz::test
