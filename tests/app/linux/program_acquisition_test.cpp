// The program itself, with its simulated meter, recording at a hundred records a second and stopped with
// SIGTERM as a service manager or `kill` would stop it.

#include "simulated_stream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

TEST(ProgramAcquisition, TenSecondsAtAHundredASecondThenSigtermLeavesEveryRecordComplete) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Options live beside the executable: run a copy from the scratch folder.
    const QString program = dir.filePath(QStringLiteral("tz480k-pc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TZ480K_PC_BINARY), program));
    const QString log = dir.filePath(QStringLiteral("data.csv"));
    {
        QFile ini(dir.filePath(QStringLiteral("config.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Options]\r\nCheckbox_DataAcquistion=1\r\nDataAcquistionSpeed=0\r\nSaveDate=0\r\nFileName=" +
                  log.toUtf8() + "\r\n");
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A desktop of its own: a program of another test is not the one this start would hand over to.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer sinceStart;
    sinceStart.start();
    process.start(program, {QStringLiteral("--simulate")});
    ASSERT_TRUE(process.waitForStarted());
    QThread::msleep(10000);
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(20000));
    const qint64 ranMs = sinceStart.elapsed();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    ASSERT_TRUE(content.endsWith("\r\n")) << "the last record is complete";
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast();
    // Start-up takes part of the ten seconds, more on a busy machine: the records are compared with the time
    // the program really ran, and with the meter's own sequence, which shows a record lost.
    ASSERT_GE(lines.size(), 100) << "too few records to tell anything";
    EXPECT_LE(lines.size(), ranMs / 10 + 1) << "more records than the meter sent in " << ranMs << " ms";
    const QRegularExpression record(
        QStringLiteral("^\\d+:\\d+:\\d+:\\d+;(\\d+);(-?\\d+\\.\\d{2,3});(HI|LO);(HI|LO);\r$"));
    int expected = 1;
    std::vector<std::string> values;
    for (const QByteArray& line : lines) {
        const auto match = record.match(QString::fromLatin1(line));
        ASSERT_TRUE(match.hasMatch()) << line.constData();
        ASSERT_EQ(match.captured(1).toInt(), expected++) << "numbered without gaps";
        values.push_back(match.captured(2).toStdString());
    }
    const tz::test::MeasurementRun run = tz::test::FollowSimulatedMeasurements(values, ranMs / 10);
    EXPECT_TRUE(run.firstMeasurement.has_value()) << "the records are not consecutive measurements; at best the first "
                                                  << run.longestFit << " of " << values.size() << " are";
}

}  // namespace

namespace {

// Both programs recording at a hundred records a second, killed with SIGKILL (no handler, no close): the file
// holds every record taken up to the last moments before the kill.
TEST(ProgramAcquisition, KilledAtAnyMomentBothProgramsKeepEveryRecordButTheLastFewTenthsOfASecond) {
    struct Program {
        const char* name;
        bool window;
    };
    const Program programs[] = {{"tz480k-pc", true}, {"tz480k log", false}};
    // After the first record is seen; the last one is past the first periodic close (5.1 s).
    const double killAfterSeconds[] = {0.4, 1.3, 2.2, 3.7, 5.6};
    for (const Program& program : programs) {
        for (const double killAfter : killAfterSeconds) {
            SCOPED_TRACE(std::string(program.name) + " killed after " + std::to_string(killAfter) + " s");
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString log = dir.filePath(QStringLiteral("data.csv"));
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            // A desktop of its own: a program of another test is not the one this start would hand over to.
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
            process.setProcessEnvironment(env);
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            if (program.window) {
                const QString copy = dir.filePath(QStringLiteral("tz480k-pc"));
                ASSERT_TRUE(QFile::copy(QStringLiteral(TZ480K_PC_BINARY), copy));
                QFile ini(dir.filePath(QStringLiteral("config.ini")));
                ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
                ini.write(
                    "[Options]\r\nCheckbox_DataAcquistion=1\r\nDataAcquistionSpeed=0\r\nSaveDate=0\r\n"
                    "SaveOutputs=0\r\nFileName=" +
                    log.toUtf8() + "\r\n");
                ini.close();
                process.start(copy, {QStringLiteral("--simulate")});
            } else {
                process.start(QStringLiteral(TZ480K_PROGRAM),
                              {QStringLiteral("--simulate"), QStringLiteral("log"), QStringLiteral("--fields"),
                               QStringLiteral("time,count"), log});
            }
            ASSERT_TRUE(process.waitForStarted());
            // The run is timed from the first record the test sees in the file.
            QElapsedTimer sinceFirst;
            QElapsedTimer waiting;
            waiting.start();
            while (QFileInfo(log).size() == 0) {
                ASSERT_LT(waiting.elapsed(), 60'000) << "no record came";
                QThread::msleep(2);
            }
            sinceFirst.start();
            QThread::usleep(static_cast<unsigned long>(killAfter * 1e6));
            ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGKILL), 0);
            const double runSeconds = static_cast<double>(sinceFirst.nsecsElapsed()) / 1e9;
            ASSERT_TRUE(process.waitForFinished(20'000));

            QFile file(log);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ASSERT_TRUE(content.endsWith("\r\n")) << "only whole records";
            QList<QByteArray> lines = content.split('\n');
            lines.removeLast();
            int expected = 1;
            for (const QByteArray& line : lines) {
                ASSERT_EQ(line.split(';').value(1).toInt(), expected++) << "consecutive from 1: " << line.constData();
            }
            const auto atLeast = static_cast<qsizetype>((runSeconds - 0.3) * 100);
            EXPECT_GE(lines.size(), atLeast) << "run " << runSeconds << " s";
        }
    }
}

}  // namespace
