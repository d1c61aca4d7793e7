// The program itself, run as a script runs it.
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "qt_test_app.h"

namespace tz::test {
namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ProgramRun RunProgram(const QStringList& arguments, int timeoutMs = 30'000) {
    qtApp();
    QProcess process;
    process.start(QStringLiteral(TZ480K_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(timeoutMs));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

TEST(Program, HelpOnStandardOutputUsageErrorsOnStandardError) {
    ProgramRun run = RunProgram({QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Exit codes:"), std::string::npos);
    EXPECT_TRUE(run.err.empty());

    run = RunProgram({QStringLiteral("frobnicate")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(run.err, "tz480k: unknown command 'frobnicate'\nTry 'tz480k --help'.\n");

    run = RunProgram({QStringLiteral("--locale"), QStringLiteral("xx_nowhere"), QStringLiteral("list")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("unknown locale"), std::string::npos) << run.err;
}

TEST(Program, ListWithoutAMeterExitsTwo) {
    // The Linux backend, on a machine without HID devices (a build machine or container).
    std::error_code error;
    if (std::filesystem::exists("/sys/class/hidraw", error) &&
        !std::filesystem::is_empty("/sys/class/hidraw", error)) {
        GTEST_SKIP() << "this machine has HID devices; the simulated empty backend covers the case";
    }
    const ProgramRun run = RunProgram({QStringLiteral("list")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "tz480k: no HID device found; is the meter plugged in?\n");
}

TEST(Program, LocaleSetsTheDecimalSeparatorOfTheValues) {
    const ProgramRun polish =
        RunProgram({QStringLiteral("--simulate"), QStringLiteral("--locale"), QStringLiteral("pl_PL"),
                    QStringLiteral("watch"), QStringLiteral("--duration"), QStringLiteral("1.5s")});
    EXPECT_EQ(polish.exitCode, 0) << polish.err;
    EXPECT_TRUE(std::regex_search(polish.out, std::regex(R"(^value -?\d+,\d\d )"))) << polish.out;

    const ProgramRun english = RunProgram({QStringLiteral("--simulate"), QStringLiteral("--locale=en_US"),
                                           QStringLiteral("watch"), QStringLiteral("--duration=1.5s")});
    EXPECT_TRUE(std::regex_search(english.out, std::regex(R"(^value -?\d+\.\d\d )"))) << english.out;
}

TEST(Program, SimulatedMeterIsListed) {
    const ProgramRun run = RunProgram({QStringLiteral("--simulate"), QStringLiteral("list")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("TZ480-K  (meter)"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tz::test
