// One program per user's desktop: a second start hands its file to the program running, which opens it in a
// review window, and ends; with no program running a file opens in a review alone, which neither looks for
// the meter nor records.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <functional>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// A desktop of its own in a scratch folder: the runtime folder where the program's socket lies, a copy of
// the program (its options live beside it) recording into data.csv of the folder.
class OneProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        program = dir.filePath(QStringLiteral("tz480k-pc"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TZ480K_PC_BINARY), program));
        runtime = dir.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_EQ(::chmod(runtime.toLocal8Bit().constData(), 0700), 0);
        QFile ini(dir.filePath(QStringLiteral("config.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Options]\r\nCheckbox_DataAcquistion=1\r\nDataAcquistionSpeed=0\r\nFileName=" + log().toUtf8() +
                  "\r\n");
        ini.close();
        QFile shown(dir.filePath(QStringLiteral("pulls.csv")));
        ASSERT_TRUE(shown.open(QIODevice::WriteOnly));
        for (int i = 0; i < 500; ++i) {
            shown.write(QByteArray::number(i + 1) + ";" + QByteArray::number(i % 100) + ".0\r\n");
        }
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    }

    void TearDown() override {
        for (QProcess* p : {&first, &other}) {
            if (p->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
                if (!p->waitForFinished(10'000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
    }

    QString log() const { return dir.filePath(QStringLiteral("data.csv")); }
    QString runs() const { return dir.filePath(QStringLiteral("runs.csv")); }

    void startIn(QProcess& process, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("HOME"), dir.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.filePath(QStringLiteral("elsewhere")));
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // The socket the running program listens on.
    [[nodiscard]] bool listening() const { return !QDir(runtime).entryList(QDir::System | QDir::Files).isEmpty(); }

    struct Second {
        bool finished = false;
        int exitCode = -1;
        QString out;
        QString err;
    };
    Second runSecond(const QStringList& arguments) {
        QProcess second;
        startIn(second, arguments);
        Second s;
        // The bound of a hang: a second program would run on until it is stopped.
        s.finished = second.waitForFinished(20'000);
        if (!s.finished) {
            second.kill();
            second.waitForFinished();
        }
        s.exitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
        s.out = QString::fromUtf8(second.readAllStandardOutput());
        s.err = QString::fromUtf8(second.readAllStandardError());
        return s;
    }

    QTemporaryDir dir;
    QString program;
    QString runtime;
    QProcess first;
    QProcess other;
};

TEST_F(OneProgram, ASecondStartHandsItsFileToTheProgramRunningAndEnds) {
    startIn(first, {QStringLiteral("--simulate"), QStringLiteral("--profile"), QStringLiteral("pulls")});
    ASSERT_TRUE(WaitFor([this] { return listening(); }, 30'000)) << "the first start listens";
    ASSERT_TRUE(WaitFor([this] { return QFileInfo(log()).size() > 0; }, 30'000)) << "and records";

    // The file by a path relative to where the second start was made, in both forms of the command line.
    for (const QStringList& arguments : {QStringList{QStringLiteral("../pulls.csv")},
                                         QStringList{QStringLiteral("--open"), QStringLiteral("../pulls.csv")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const Second second = runSecond(arguments);
        ASSERT_TRUE(second.finished);
        EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
        // The title of the review window the running program opened, in the language of its options.
        EXPECT_EQ(second.out, QStringLiteral("tz480k-pc: shown by the running program: pulls.csv - Log review\n"));
    }
    // Without a file: the running program's window comes up.
    const Second raised = runSecond({QStringLiteral("--simulate")});
    ASSERT_TRUE(raised.finished);
    EXPECT_EQ(raised.exitCode, 0) << raised.err.toStdString();
    EXPECT_TRUE(raised.out.startsWith(QStringLiteral("tz480k-pc: shown by the running program: TZ480K-PC v")))
        << raised.out.toStdString();
    // A file it cannot open: the running program says why in its window; this start fails.
    const Second missing = runSecond({QStringLiteral("missing.csv")});
    ASSERT_TRUE(missing.finished);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(
        missing.err.contains(QStringLiteral("could not open ") + dir.filePath(QStringLiteral("elsewhere/missing.csv"))))
        << missing.err.toStdString();

    // --help and --version are answered, not handed over.
    const Second version = runSecond({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("tz480k-pc "))) << version.out.toStdString();
    EXPECT_FALSE(version.out.contains(QStringLiteral("running program")));

    EXPECT_EQ(first.state(), QProcess::Running) << "the first program goes on";
}

// With no program running a log opens alone: no meter link, no recording, no runs file, and no socket a later
// start would hand a file to.
TEST_F(OneProgram, AFileWithNoProgramRunningOpensInAReviewAlone) {
    startIn(other, {QStringLiteral("--simulate"), QStringLiteral("--profile"), QStringLiteral("pulls"),
                    QStringLiteral("../pulls.csv")});
    QThread::msleep(4000);
    ASSERT_EQ(other.state(), QProcess::Running) << other.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(log())) << "recording was on in the options";
    EXPECT_FALSE(QFileInfo::exists(runs()));
    EXPECT_FALSE(listening());
}

// A program that was killed leaves its socket behind: the next start takes the name over, and a start after it
// hands its file over.
TEST_F(OneProgram, TheSocketOfAKilledProgramIsTakenOver) {
    startIn(first, {QStringLiteral("--simulate")});
    ASSERT_TRUE(WaitFor([this] { return listening(); }, 30'000));
    first.kill();
    first.waitForFinished();
    ASSERT_TRUE(listening()) << "the socket stays";

    startIn(other, {QStringLiteral("--simulate")});
    ASSERT_TRUE(WaitFor([this] { return QFileInfo(log()).size() > 0; }, 30'000)) << "the new start is the program";
    const Second second = runSecond({QStringLiteral("../pulls.csv")});
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("pulls.csv - Log review"))) << second.out.toStdString();
}

}  // namespace
