// The window program itself: its command line answered without a display, and its end on a signal.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Without any display: no X server, no Wayland, no platform chosen.
ProgramRun RunWithoutDisplay(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TZ480K_PC_BINARY), arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(30'000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

TEST(WindowProgramCommandLine, HelpVersionAndMistakesAreAnsweredWithoutADisplay) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plainFile(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    const QString unwritableFolder = plainFile.fileName() + QStringLiteral("/shots");
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out;  // a part of standard output; nullptr: nothing there
        const char* err;  // a part of standard error; nullptr: nothing there
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "--screenshot-dir <dir>", nullptr},
        {{QStringLiteral("-h")}, 0, "--version", nullptr},
        {{QStringLiteral("--version")}, 0, "tz480k-pc 1.03\n", nullptr},
        {{QStringLiteral("--frobnicate")}, 1, nullptr, "tz480k-pc: Unknown option 'frobnicate'."},
        {{QStringLiteral("--start-page"), QStringLiteral("7")}, 1, nullptr, "--start-page takes one of"},
        {{QStringLiteral("--start-page")}, 1, nullptr, "Missing value after '--start-page'."},
        {{QStringLiteral("--fill-history"), QStringLiteral("abc")}, 1, nullptr, "--fill-history takes a number"},
        {{QStringLiteral("a.csv"), QStringLiteral("stray")}, 1, nullptr, "unexpected argument 'stray'"},
        {{QStringLiteral("--open"), QStringLiteral("a.csv"), QStringLiteral("stray")},
         1,
         nullptr,
         "unexpected argument 'stray'"},
        {{QStringLiteral("--open")}, 1, nullptr, "Missing value after '--open'."},
        {{QStringLiteral("--screenshot-dir"), unwritableFolder}, 1, nullptr, "--screenshot-dir: cannot make"},
    };
    for (const Case& c : cases) {
        const std::string line = c.arguments.join(QLatin1Char(' ')).toStdString();
        SCOPED_TRACE(line);
        const ProgramRun run = RunWithoutDisplay(c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.out != nullptr) {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.out, "");
        }
        if (c.err != nullptr) {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
            if (c.arguments.first() != QLatin1String("--screenshot-dir")) {
                EXPECT_NE(run.err.find("Try 'tz480k-pc --help'."), std::string::npos) << run.err;
            }
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_EQ(run.err.find("qt.qpa"), std::string::npos) << "no platform plugin was loaded";
    }
}

// config.ini is a folder: the options cannot be saved at close. Closed by SIGTERM, the window must not
// wait for anyone to acknowledge the error box; the box's text goes to standard error instead.
TEST(WindowProgramSignals, ACloseOnSigtermNeverWaitsForABox) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("tz480k-pc"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TZ480K_PC_BINARY), program));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("config.ini")));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A desktop of its own: a program of another test is not the one this start would hand over to.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    process.setProcessEnvironment(env);
    process.start(program, {QStringLiteral("--simulate")});
    ASSERT_TRUE(process.waitForStarted());
    // Long enough for the window to be up on a busy machine; a signal before that is taken as well.
    QThread::msleep(3000);
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    // The bound of a hang, not a speed check: the program allows its close 1.5 s.
    ASSERT_TRUE(process.waitForFinished(10'000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << "a clean end, not the cut after 1.5 s";
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("TZ480K: Unable to write to ") + dir.path() +
                             QStringLiteral("/config.ini: it is a folder.")))
        << err.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("config.ini"))).isDir());
}

}  // namespace
