// The program itself, run as a script runs it.
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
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
    if (std::filesystem::exists("/sys/class/hidraw", error) && !std::filesystem::is_empty("/sys/class/hidraw", error)) {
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

TEST(Program, DevicePathIsNamedWhenThereIsNoHidDeviceAtAll) {
    std::error_code error;
    if (std::filesystem::exists("/sys/class/hidraw", error) && !std::filesystem::is_empty("/sys/class/hidraw", error)) {
        GTEST_SKIP() << "this machine has HID devices";
    }
    for (const char* command : {"list", "watch"}) {
        const ProgramRun run =
            RunProgram({QStringLiteral("--device"), QStringLiteral("/dev/nonexistent"), QString::fromLatin1(command)});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "tz480k: no HID device found, so none at /dev/nonexistent; is the meter plugged in?\n");
    }
}

// A scratch folder for one test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        char name[] = "/tmp/tz480k-program-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    [[nodiscard]] std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30'000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole help, however it is asked for, is the text of help.txt to the byte: the man page and the README
// are written after it, and scripts and packagers quote it.
TEST(Program, WholeHelpIsTheKnownText) {
    const std::string expected = ReadAll(TZ_HELP_TEXT_FILE);
    ASSERT_FALSE(expected.empty());
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("-h")}, QStringList{QStringLiteral("help")},
          QStringList{QStringLiteral("--simulate"), QStringLiteral("--help")},
          // Help about something that is no command is the whole help.
          QStringList{QStringLiteral("help"), QStringLiteral("frobnicate")},
          QStringList{QStringLiteral("frobnicate"), QStringLiteral("--help")}}) {
        const ProgramRun run = RunProgram(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.out, expected) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.err, "");
    }
}

// The common options as the whole help lists them, from their heading to the blank line after them.
std::string CommonOptionsSection(const std::string& help) {
    const std::size_t begin = help.find("\nOptions for every command:\n");
    return begin == std::string::npos ? std::string() : help.substr(begin, help.find("\n\n", begin + 1) - begin);
}

// A command's help: its usage and options, the common options as the whole help has them, and where the
// rest is; whatever else the line holds is not checked.
TEST(Program, CommandHelpShowsThatCommandAndTheCommonOptions) {
    const std::string common = CommonOptionsSection(ReadAll(TZ_HELP_TEXT_FILE));
    ASSERT_FALSE(common.empty());
    const std::string closing = "\nTimes T, the exit codes and the other commands: 'tz480k --help'.\n";
    struct Case {
        QStringList arguments;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
    };
    const Case cases[] = {
        {{"runs", "--help"},
         {"\n  tz480k [OPTIONS] runs [--count N | --duration T] [--out FILE] [RUN OPTIONS]\n",
          "\n  tz480k [OPTIONS] runs --from-csv LOG [--rate R] [--strict] [RUN OPTIONS]\n",
          "\n      --low L --high U      limits of the peak", "\n      --strict              a log with"},
         {"tz480k [OPTIONS] log", "tz480k [OPTIONS] publish", "Exit codes:"}},
        {{"config", "-h"},
         {"\n  tz480k [OPTIONS] config show [--json]\n", "\n  tz480k [OPTIONS] config save FILE\n",
          "\n  tz480k [OPTIONS] config load FILE [--dry-run]\n", "\n  tz480k [OPTIONS] config diff FILE\n"},
         {"tz480k [OPTIONS] runs", "tz480k [OPTIONS] list"}},
        {{"help", "config", "diff"}, {"\n  tz480k [OPTIONS] config diff FILE\n"}, {"config load", "config show"}},
        {{"publish", "--broker", "tcp://x", "--qos", "7", "--help"},
         {"\n      --device all          every meter found", "\n      --qos N               0, 1 (default) or 2\n"},
         {"tz480k [OPTIONS] runs"}},
        {{"--simulate", "log", "-h", "--rate", "7/s", "extra"},
         {"\n  tz480k [OPTIONS] log FILE [--rate R | --trigger] [--duration T] [--fields LIST]\n",
          "\n      --fields LIST         the fields beside the value"},
         {"tz480k [OPTIONS] config", "--strict"}},
    };
    for (const auto& c : cases) {
        const std::string line = c.arguments.join(' ').toStdString();
        const ProgramRun run = RunProgram(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << line;
        EXPECT_EQ(run.err, "") << line;
        EXPECT_TRUE(run.out.starts_with("Usage:\n")) << line << ":\n" << run.out;
        EXPECT_TRUE(run.out.ends_with(common + "\n" + closing)) << line << ":\n" << run.out;
        for (const auto& part : c.shown) {
            EXPECT_NE(run.out.find(part), std::string::npos) << line << " lacks: " << part << "\n" << run.out;
        }
        for (const auto& part : c.notShown) {
            EXPECT_EQ(run.out.find(part), std::string::npos) << line << " shows: " << part << "\n" << run.out;
        }
    }

    // The whole of one, as a terminal shows it.
    EXPECT_EQ(RunProgram({QStringLiteral("watch"), QStringLiteral("--help")}).out,
              "Usage:\n"
              "  tz480k [OPTIONS] watch [--duration T]\n"
              "                            live value, min, max, PK1/PK2, DIN1 and output voltage on\n"
              "                            one refreshed line (one plain line a second when the output\n"
              "                            is not a terminal) until Ctrl+C or the end of T\n" +
                  common + "\n" + closing);
}

// Neither a FIFO without a writer nor /dev/zero may keep config load or diff reading: both are refused at
// once, before any memory is taken.
TEST(Program, ConfigFromAFifoOrDevZeroIsRefusedAtOnce) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        for (const QStringList& command :
             {QStringList{QStringLiteral("config"), QStringLiteral("load"), QStringLiteral("--dry-run")},
              QStringList{QStringLiteral("config"), QStringLiteral("diff")}}) {
            const ProgramRun run = RunProgram(QStringList{QStringLiteral("--simulate")} + command +
                                              QStringList{QString::fromStdString(file)});
            EXPECT_EQ(run.exitCode, 4) << file;
            EXPECT_NE(run.err.find("cannot read " + file + ": it is a"), std::string::npos) << run.err;
        }
    }
}

// A script learns from config diff's exit code alone whether the meter holds what the file says.
TEST(Program, ConfigDiffExitsOneWhenTheFileAndTheMeterDiffer) {
    ScratchDir dir;
    const std::string file = dir.file("rig.ini");
    const ProgramRun save = RunProgram(
        {QStringLiteral("--simulate"), QStringLiteral("config"), QStringLiteral("save"), QString::fromStdString(file)});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    const std::string saved = ReadAll(file);
    std::string edited = saved;
    const std::size_t led = edited.find("\nLED=5\n");
    ASSERT_NE(led, std::string::npos) << saved;
    edited.replace(led, 7, "\nLED=2\n");
    const std::pair<std::string, int> cases[] = {{saved, 0}, {edited, 1}};
    for (const auto& [content, code] : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        const ProgramRun run = RunProgram({QStringLiteral("--simulate"), QStringLiteral("config"),
                                           QStringLiteral("diff"), QString::fromStdString(file)});
        EXPECT_EQ(run.exitCode, code) << run.err;
        EXPECT_EQ(run.out.empty(), code == 0) << run.out;
    }
}

// Each way a run is ended from outside (Ctrl+C, kill, the terminal closed) ends it cleanly: every record
// counted is in the file.
TEST(Program, EachSignalEndsLogWithEveryRecordInTheFile) {
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        ScratchDir dir;
        const std::string csv = dir.file("run.csv");
        QProcess process;
        process.start(QStringLiteral(TZ480K_PROGRAM),
                      {QStringLiteral("--simulate"), QStringLiteral("log"), QString::fromStdString(csv)});
        // The file is opened once the signals are taken and the meter has answered.
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(csv); }));
        QThread::msleep(1000);
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), signo), 0);
        ASSERT_TRUE(process.waitForFinished(10'000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const std::string err = process.readAllStandardError().toStdString();
        std::smatch said;
        ASSERT_TRUE(std::regex_search(err, said, std::regex(R"(tz480k: (\d+) records written to )"))) << err;
        const std::string content = ReadAll(csv);
        EXPECT_GT(std::stol(said[1]), 0);
        EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), std::stol(said[1]));
    }
}

TEST(Program, LogIntoAFifoWithoutAReaderFailsAtOnce) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const ProgramRun run =
        RunProgram({QStringLiteral("--simulate"), QStringLiteral("log"), QString::fromStdString(fifo),
                    QStringLiteral("--duration"), QStringLiteral("1s")});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.err.find("cannot open " + fifo + ": "), std::string::npos) << run.err;
}

// A reader that stops reading blocks every write into the FIFO; a signal still ends the program, and a
// second one at once.
TEST(Program, LogBlockedOnAFifoNobodyReadsStillEndsOnASignal) {
    for (const int signalCount : {1, 2}) {
        SCOPED_TRACE(signalCount);
        ScratchDir dir;
        const std::string fifo = dir.file("pipe.csv");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        constexpr int PipeBytes = 4096;  // the smallest pipe, full after about a second of records
        ::fcntl(reader, F_SETPIPE_SZ, PipeBytes);
        QProcess process;
        process.start(QStringLiteral(TZ480K_PROGRAM),
                      {QStringLiteral("--simulate"), QStringLiteral("log"), QString::fromStdString(fifo)});
        ASSERT_TRUE(process.waitForStarted());
        // Records go in a few at a time, each write whole (a pipe takes a small write only when it has room
        // for all of it), so the pipe counts as full once half of it is taken and the records of another
        // second have come.
        ASSERT_TRUE(WaitFor([&] {
            int waiting = 0;
            return ::ioctl(reader, FIONREAD, &waiting) == 0 && waiting >= PipeBytes / 2;
        }));
        QThread::msleep(1500);
        for (int i = 0; i < signalCount; ++i) {
            // Apart, or the system merges them into one.
            QThread::msleep(i == 0 ? 0 : 100);
            ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
        }
        // The program gives its clean end 1.5 s; the timeout here is only a bound for a hang.
        EXPECT_TRUE(process.waitForFinished(10'000));
        if (signalCount == 1) {
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 128 + SIGTERM);
            EXPECT_NE(process.readAllStandardError().toStdString().find("did not end within"), std::string::npos);
        } else {
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "ended by the second signal itself";
        }
        ::close(reader);
    }
}

TEST(Program, SimulatedMeterIsListed) {
    const ProgramRun run = RunProgram({QStringLiteral("--simulate"), QStringLiteral("list")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("TZ480-K  (meter)"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tz::test
