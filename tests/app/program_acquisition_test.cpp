// The program itself, with its simulated meter, recording at a hundred records a second and stopped with
// SIGTERM as a service manager or `kill` would stop it.

#include "simulated_stream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
        ini.write(
            "[Options]\r\nCheckbox_DataAcquistion=1\r\nDataAcquistionSpeed=0\r\nSaveDate=0\r\nFileName=" +
            log.toUtf8() + "\r\n");
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
    EXPECT_TRUE(run.firstMeasurement.has_value())
        << "the records are not consecutive measurements; at best the first " << run.longestFit << " of "
        << values.size() << " are";
}

}  // namespace
