// The program itself, with its simulated meter, recording at a hundred records a second and stopped with
// SIGTERM as a service manager or `kill` would stop it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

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
    process.start(program, {QStringLiteral("--simulate")});
    ASSERT_TRUE(process.waitForStarted());
    QThread::msleep(10000);
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    ASSERT_TRUE(content.endsWith("\r\n")) << "the last record is complete";
    QList<QByteArray> lines = content.split('\n');
    lines.removeLast();
    // Start-up takes part of the ten seconds, more on a busy machine.
    EXPECT_GT(lines.size(), 600);
    EXPECT_LT(lines.size(), 1060);
    const QRegularExpression record(
        QStringLiteral("^\\d+:\\d+:\\d+:\\d+;(\\d+);-?\\d+\\.\\d{2,3};(HI|LO);(HI|LO);\r$"));
    int expected = 1;
    for (const QByteArray& line : lines) {
        const auto match = record.match(QString::fromLatin1(line));
        ASSERT_TRUE(match.hasMatch()) << line.constData();
        ASSERT_EQ(match.captured(1).toInt(), expected++) << "numbered without gaps";
    }
}

}  // namespace
