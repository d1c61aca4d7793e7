// log and watch against the simulated meter (100 measurements a second).
#include "acquisition/log_line.h"
#include "cli_fixture.h"
#include "device/simulated_backend.h"
#include "simulated_stream.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace tz::test {
namespace {

using cli::ExitCode;
using device::SimulatedHidBackend;
using namespace std::chrono_literals;

class LogCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("tz480k-log-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        file_ = (dir_ / "run.csv").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The file's records, each without its CR LF; fails the test on a record without one.
    std::vector<std::string> records() const {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) {
                ADD_FAILURE() << "a record without its line end: " << text.substr(start);
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    std::filesystem::path dir_;
    std::string file_;
};

// Takes one record apart and builds it again with the window's record builder: the two must agree.
void ExpectWindowRecord(const std::string& line, int number, std::uint8_t decimalPlaces) {
    static const std::regex form(
        R"((\d{1,2})-(\d{1,2})-(\d{4});(\d{1,2}):(\d{1,2}):(\d{1,2}):(\d{1,3});(\d+);(-?\d+\.\d+);(HI|LO);(HI|LO);)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    acquisition::LogRecord record;
    record.clock = {std::stoi(m[3]), std::stoi(m[2]), std::stoi(m[1]), std::stoi(m[4]),
                    std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7])};
    record.recordNumber = std::stoi(m[8]);
    record.value = std::stof(m[9]);
    record.statusBits = static_cast<std::uint8_t>((m[10] == "HI" ? 1 : 0) | (m[11] == "HI" ? 2 : 0));
    record.decimalPlaces = decimalPlaces;
    EXPECT_EQ(record.recordNumber, number) << line;
    EXPECT_EQ(acquisition::BuildLogLine(record, {}, numtext::Separators{".", ","}), line + "\r\n");
}

// The value field of each window record follows the simulated meter's sequence: no record lost or doubled.
void ExpectConsecutiveMeasurements(const std::vector<std::string>& lines, qint64 meterRanMs) {
    std::vector<std::string> values;
    for (const std::string& line : lines) {
        std::size_t field = 0;
        for (int k = 0; k < 3 && field != std::string::npos; ++k) {
            field = line.find(';', field) + 1;
        }
        values.push_back(line.substr(field, line.find(';', field) - field));
    }
    const MeasurementRun run = FollowSimulatedMeasurements(values, meterRanMs / 10);
    EXPECT_TRUE(run.firstMeasurement.has_value()) << "the records are not consecutive measurements; at best the first "
                                                  << run.longestFit << " of " << values.size() << " are";
}

TEST_F(LogCommand, FiveSecondsAtOneHundredASecondGiveAboutFiveHundredWindowRecords) {
    SimulatedHidBackend backend;
    QElapsedTimer sincePlug;
    sincePlug.start();
    backend.plug(SimulatedHidBackend::meterSpec());
    const CliRun run = RunCli(backend, "log " + file_ + " --duration 5s --rate 100/s");
    const qint64 ranMs = sincePlug.elapsed();
    EXPECT_EQ(run.code, ExitCode::Done) << run.err;
    const auto lines = records();
    // The meter sends 100 messages a second; a loaded machine may hand fewer of them over within the five
    // seconds, but never one out of turn: the count is compared with the time the meter really ran, and the
    // values with its own sequence.
    ASSERT_GE(lines.size(), 100u) << "too few records to tell anything";
    EXPECT_LE(lines.size(), static_cast<std::size_t>(ranMs / 10 + 1));
    EXPECT_EQ(run.err, "tz480k: " + std::to_string(lines.size()) + " records written to " + file_ + "\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ExpectWindowRecord(lines[i], static_cast<int>(i + 1), 2);  // the simulated meter shows 2 decimals
    }
    ExpectConsecutiveMeasurements(lines, ranMs);
}

TEST_F(LogCommand, FieldsRateAndAppending) {
    SimulatedHidBackend backend;
    backend.plug(SimulatedHidBackend::meterSpec());
    std::ofstream(file_, std::ios::binary) << "earlier;\r\n";
    const CliRun run = RunCli(backend, "log " + file_ + " --rate 10/s --duration 1.5s --fields value");
    EXPECT_EQ(run.code, ExitCode::Done) << run.err;
    const auto lines = records();
    ASSERT_GE(lines.size(), 10u);
    EXPECT_LE(lines.size(), 18u);
    EXPECT_EQ(lines[0], "earlier;") << "records are appended";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(R"(\d+\.\d\d;)"))) << lines[i];
    }
}

TEST_F(LogCommand, AFileThatCannotBeOpenedIsAFileError) {
    SimulatedHidBackend backend;
    backend.plug(SimulatedHidBackend::meterSpec());
    const CliRun run = RunCli(backend, "log " + (dir_ / "no/such/folder/x.csv").string() + " --duration 1s");
    EXPECT_EQ(run.code, ExitCode::FileError);
    EXPECT_TRUE(Contains(run.err, "cannot open")) << run.err;
}

TEST_F(LogCommand, AFullDiskIsReportedOnceAndIsAFileError) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    SimulatedHidBackend backend;
    backend.plug(SimulatedHidBackend::meterSpec());
    // Past the periodic close, which writes the buffered records out.
    const CliRun run = RunCli(backend, "log /dev/full --duration 6s");
    EXPECT_EQ(run.code, ExitCode::FileError);
    const std::string message = "tz480k: cannot write /dev/full: ";
    const auto first = run.err.find(message);
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(message, first + 1), std::string::npos) << "said once:\n" << run.err;
}

TEST_F(LogCommand, TheMeterLeavingAndComingBackIsReportedAndRecordingGoesOn) {
    SimulatedHidBackend backend;
    std::string meter = backend.plug(SimulatedHidBackend::meterSpec());
    qtApp();
    QTimer::singleShot(800, [&] { backend.unplug(meter); });
    QTimer::singleShot(1600, [&] { meter = backend.plug(SimulatedHidBackend::meterSpec()); });
    const CliRun run = RunCli(backend, "log " + file_ + " --duration 3s --rate 10/s --fields count,value");
    EXPECT_EQ(run.code, ExitCode::MeterFailed) << "a script must learn that measurements are missing";
    EXPECT_TRUE(Contains(run.err, "the meter went away; waiting for it to come back\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "the meter is back\n")) << run.err;
    const auto lines = records();
    ASSERT_GE(lines.size(), 12u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, lines[i].find(';')), std::to_string(i + 1)) << "numbers run on";
    }
}

TEST(WatchCommand, OnePlainLineASecondWhenNotATerminal) {
    SimulatedHidBackend backend;
    backend.plug(SimulatedHidBackend::meterSpec());
    const CliRun run = RunCli(backend, "watch --duration 2.5s");
    EXPECT_EQ(run.code, ExitCode::Done) << run.err;
    const std::regex line(
        R"(value -?\d+\.\d\d +min -?\d+\.\d\d +max -?\d+\.\d\d +PK1 (ON |OFF)  PK2 (ON |OFF)  DIN1 (on |off)  Vout \d+\.\d\d V\n)");
    std::istringstream lines(run.out);
    int count = 0;
    for (std::string l; std::getline(lines, l);) {
        EXPECT_TRUE(std::regex_match(l + "\n", line)) << l;
        ++count;
    }
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 3);
}

// The program itself, ended by SIGTERM as a service manager ends it: every record it took is in the file.
TEST_F(LogCommand, SigtermLosesNothing) {
    qtApp();
    QProcess process;
    QElapsedTimer sinceStart;
    sinceStart.start();
    process.start(QStringLiteral(TZ480K_PROGRAM),
                  {QStringLiteral("--simulate"), QStringLiteral("log"), QString::fromStdString(file_)});
    ASSERT_TRUE(process.waitForStarted());
    // Past the first periodic close (5.1 s after the first record), so that the file has been closed and
    // opened again; counted from the first record in the file, since start-up takes long on a busy machine.
    // Records reach the file at the latest with that close.
    std::optional<QDateTime> firstRecord;
    while (!firstRecord || firstRecord->msecsTo(QDateTime::currentDateTime()) < 5600) {
        ASSERT_FALSE(process.waitForFinished(100)) << process.readAllStandardError().toStdString();
        ASSERT_LT(sinceStart.elapsed(), 60'000) << "no record in the file after a minute";
        if (!firstRecord) {
            std::ifstream in(file_, std::ios::binary);
            std::string line;
            if (std::getline(in, line) && line.ends_with('\r')) {
                // date;time; as in d-M-yyyy;H:m:s:milliseconds;
                const std::string stamp = line.substr(0, line.find(';', line.find(';') + 1));
                const std::size_t ms = stamp.rfind(':');
                firstRecord =
                    QDateTime::fromString(QString::fromStdString(stamp.substr(0, ms)), QStringLiteral("d-M-yyyy;H:m:s"))
                        .addMSecs(std::stoi(stamp.substr(ms + 1)));
                ASSERT_TRUE(firstRecord->isValid()) << line;
            }
        }
    }
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10'000));
    const qint64 ranMs = sinceStart.elapsed();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const std::string err = process.readAllStandardError().toStdString();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(tz480k: (\d+) records written to )"))) << err;
    const auto lines = records();
    EXPECT_EQ(lines.size(), std::stoul(m[1]));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ExpectWindowRecord(lines[i], static_cast<int>(i + 1), 2);
    }
    ExpectConsecutiveMeasurements(lines, ranMs);
}

}  // namespace
}  // namespace tz::test
