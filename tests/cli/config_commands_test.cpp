// config show, save, load and diff against the simulated meter, in this process so that the meter keeps
// what was written to it from one command to the next.
#include "cli_fixture.h"
#include "device/protocol.h"
#include "device/simulated_backend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace tz::test {
namespace {

using cli::ExitCode;
using device::SimulatedHidBackend;
using namespace std::chrono_literals;

// Gives each test one simulated meter and a folder of its own. backend_ lasts for the whole test,
// so a command sees what the earlier ones wrote to the meter, and the list of written reports
// grows from command to command.
class ConfigCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The path returned here is the key by which the backend later gives the meter's
        // parameters and reports; the commands print it too.
        meter_ = backend_.plug(SimulatedHidBackend::meterSpec());
        // The process id and the test's name keep tests running side by side out of each other's
        // files. The name of a parameterised test holds a slash, as in ".../After0", which adds a
        // level to the path; that is why create_directories is used below.
        dir_ =
            std::filesystem::temp_directory_path() / ("tz480k-config-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void write(const std::string& file, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the text is on file
        // before a command reads it.
        std::ofstream(file, std::ios::binary) << text;
    }
    // The command codes written to the meter, in order.
    std::vector<int> codesWritten() const {
        std::vector<int> codes;
        for (const auto& report : backend_.writtenReports(meter_)) {
            // The command code is byte 1 of a report. at() throws on a shorter report, which fails
            // the test instead of reading past the end.
            codes.push_back(report.at(1));
        }
        return codes;
    }

    SimulatedHidBackend backend_;
    std::string meter_;
    std::filesystem::path dir_;
};

TEST_F(ConfigCommands, SaveEditLoadThenDiffIsEmpty) {
    const std::string file = path("rig.ini");
    ASSERT_EQ(RunCli(backend_, "config save " + file).code, ExitCode::Done);
    std::string text = read(file);
    EXPECT_TRUE(Contains(text, "; firmware version 1.6\n")) << text;
    // The line break in front ties the match to the start of a line, so a longer key that ends in
    // P1 would not do.
    EXPECT_TRUE(Contains(text, "\nP1=500\n")) << text;

    const std::pair<const char*, const char*> edits[] = {
        {"P1=500", "P1=450.25"},  {"UnIt=0", "UnIt=3"}, {"RS2=1", "RS2=17"}, {"ULO=0", "ULO=-12.5"},
        {"trA=1000", "trA=5000"}, {"BEP=1", "BEP=0"},   {"LED=5", "LED=2"},
    };
    for (const auto& [from, to] : edits) {
        // Each edit looks for the value a fresh meter holds, so a changed default stops the test
        // here and not in a puzzling diff later.
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        // The length replaced is that of the old text, so the new one may be longer: the 6
        // characters of P1=500 give way to the 9 of P1=450.25.
        text.replace(at, std::string_view(from).size(), to);
    }
    write(file, text);

    const CliRun diffBefore = RunCli(backend_, "config diff " + file);
    EXPECT_EQ(diffBefore.code, ExitCode::Differ);
    EXPECT_TRUE(Contains(diffBefore.out, "P1: file 450.25, meter 500  (1, threshold of relay output PK1)\n"))
        << diffBefore.out;
    // One line for each of the seven edits and none for the parameters left alone.
    EXPECT_EQ(std::count(diffBefore.out.begin(), diffBefore.out.end(), '\n'), 7) << diffBefore.out;

    const CliRun load = RunCli(backend_, "config load " + file);
    EXPECT_EQ(load.code, ExitCode::Done) << load.err;
    const device::MeterConfig held = backend_.parameters(meter_);
    // 450.25 and -12.5 have exact binary forms, so comparing floats for equality is sound here.
    EXPECT_EQ(held.P1, 450.25f);
    EXPECT_EQ(held.UnIt, 3);
    EXPECT_EQ(held.RS2, 17);
    EXPECT_EQ(held.ULO, -12.5f);
    EXPECT_EQ(held.trA, 5000);
    EXPECT_EQ(held.BEP, 0);
    EXPECT_EQ(held.LED, 2);
    // Save's reading, the diff's reading, load's reading, the four saves, the read-back.
    const std::vector<int> expected = {0x1E, 0x1E, 0x1E, 0x81, 0x82, 0x83, 0x84, 0x1E};
    EXPECT_EQ(codesWritten(), expected);

    const CliRun diffAfter = RunCli(backend_, "config diff " + file);
    EXPECT_EQ(diffAfter.code, ExitCode::Done);
    EXPECT_EQ(diffAfter.out, "");
}

TEST_F(ConfigCommands, AFileWithAWrongLineIsRefusedWithTheLineNamedAndNothingSent) {
    struct Case {
        const char* line;
        const char* message;
    };
    // 1E39 is beyond the largest float, about 3.4E38, and must be told as out of range, not as
    // something that is no number. In the same way 2,5 is refused whole and not read as 2.
    const Case cases[] = {
        {"P1=1000000", "P1 = 1000000 is out of range: -99999 to 999999"},
        {"P2=-100000", "P2 = -100000 is out of range"},
        {"P1=1E39", "P1 = 1E39 is out of range"},
        {"P11=5", "unknown key 'P11'; the keys are P1, P2, P3H, MODE"},
        {"ULO=2,5", "ULO = '2,5' is not a number (the decimal separator in this file is a point)"},
        {"trA=0", "trA = 0 is out of range: a whole number from 1 to 999999"},
        {"trA=1000.5", "trA = 1000.5 is not a whole number from 1 to 999999"},
        {"UnIt=6", "UnIt = '6' is not one of 0 N (newtons)"},
        {"RS2=0", "RS2 = '0' is not one of 1 to 99"},
        {"FILT=100", "FILT = '100' is not one of 0 to 99"},
        {"BEP=yes", "BEP = 'yes' is not one of 0 off, 1 on"},
        {"P3H=5", "P3H is set twice (first on line 2)"},
        {"P1 500", "'P1 500' is not KEY=VALUE"},
        {"[Meter]", "unknown section [Meter]; the parameters go in [TZ480K]"},
    };
    const std::string file = path("bad.ini");
    for (const auto& c : cases) {
        write(file, std::string("[TZ480K]\nP3H=10\n; a comment\n") + c.line + "\nP2=800\n");
        for (const char* command : {"config load ", "config load --dry-run ", "config diff "}) {
            const CliRun run = RunCli(backend_, command + file);
            EXPECT_EQ(run.code, ExitCode::FileError) << c.line;
            EXPECT_TRUE(Contains(run.err, file + ":4: " + c.message)) << c.line << ":\n" << run.err;
        }
    }
    // After 14 lines with three commands each, not even the request for the configuration (0x1E)
    // has been written: the file is checked in full before the meter is asked for anything.
    EXPECT_TRUE(backend_.writtenReports(meter_).empty()) << "a refused file never reaches the meter";
    EXPECT_EQ(backend_.parameters(meter_), device::MeterConfig{});

    // A file that is well formed but sets nothing is an error too, so loading it cannot pass for a
    // success.
    write(file, "; nothing but a comment\n");
    const CliRun empty = RunCli(backend_, "config load " + file);
    EXPECT_EQ(empty.code, ExitCode::FileError);
    EXPECT_TRUE(Contains(empty.err, "no parameter is set")) << empty.err;

    const CliRun missing = RunCli(backend_, "config load " + path("missing.ini"));
    EXPECT_EQ(missing.code, ExitCode::FileError);
    EXPECT_TRUE(Contains(missing.err, "cannot read")) << missing.err;
}

TEST_F(ConfigCommands, APartialFileKeepsTheOtherParametersAndAValueTheMeterRejectsIsReported) {
    const std::string file = path("part.ini");
    write(file, "p1 = 120\r\nP3H=-5\r\n");  // keys in any letter case, CR LF line ends
    const CliRun run = RunCli(backend_, "config load " + file);
    // The meter keeps a hysteresis of 0 or more: it takes P1 and keeps its P3H.
    EXPECT_EQ(run.code, ExitCode::MeterFailed);
    // The rejected value comes to light by the reading after the saves: the command sent -5 and
    // read back 10. A save that was acknowledged is therefore no proof that each value in it was
    // taken.
    EXPECT_TRUE(Contains(run.err, "the meter did not take P3H: sent -5, it holds 10")) << run.err;
    // Default values are what a newly plugged meter holds, so this allows P1 to change and nothing
    // else.
    device::MeterConfig expected;
    expected.P1 = 120.0f;
    EXPECT_EQ(backend_.parameters(meter_), expected);
}

TEST_F(ConfigCommands, DryRunSendsNoSaveCommand) {
    const std::string file = path("dry.ini");
    write(file, "[TZ480K]\nLED=9\n");
    const CliRun run = RunCli(backend_, "config load --dry-run " + file);
    EXPECT_EQ(run.code, ExitCode::Done) << run.err;
    // A dry run names the meter's value first and the file's second; config diff prints them the
    // other way round.
    EXPECT_EQ(run.out, "LED: meter 5, file 9  (18, brightness of the meter's display)\n");
    // The one report is the request that reads the configuration; no code from 0x81 to 0x84
    // follows it.
    EXPECT_EQ(codesWritten(), std::vector<int>{0x1E});
    EXPECT_EQ(backend_.parameters(meter_).LED, 5);
}

TEST_F(ConfigCommands, ShowListsEveryParameterAsTableOrJson) {
    const CliRun table = RunCli(backend_, "config show");
    EXPECT_EQ(table.code, ExitCode::Done);
    EXPECT_TRUE(Contains(table.out, "TZ480K at " + meter_ + ", firmware 1.6\n")) << table.out;
    EXPECT_TRUE(Contains(table.out, "  1  P1    500          threshold of relay output PK1\n")) << table.out;
    EXPECT_TRUE(Contains(table.out, " 11  tSE   2.0000       rated output of the load cell, in mV/V\n")) << table.out;
    EXPECT_TRUE(Contains(table.out, "  7  UnIt  0            unit of the measured value: N (newtons)\n")) << table.out;
    // One line for each of the 17 parameters and two more, among them the line with the meter's
    // path and firmware.
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 2 + 17);

    const CliRun json = RunCli(backend_, "config show --json");
    EXPECT_EQ(json.code, ExitCode::Done);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
    const QJsonArray parameters = document.object().value(QStringLiteral("parameters")).toArray();
    // Checked before at(0), which needs an array that is not empty.
    ASSERT_EQ(parameters.size(), 17);
    const QJsonObject p1 = parameters.at(0).toObject();
    EXPECT_EQ(p1.value(QStringLiteral("mnemonic")).toString(), QStringLiteral("P1"));
    EXPECT_EQ(p1.value(QStringLiteral("number")).toInt(), 1);
    EXPECT_EQ(p1.value(QStringLiteral("value")).toDouble(), 500.0);
    EXPECT_EQ(document.object().value(QStringLiteral("firmware")).toString(), QStringLiteral("1.6"));
}

TEST_F(ConfigCommands, SaveIntoAFolderThatDoesNotExistIsAFileError) {
    const CliRun run = RunCli(backend_, "config save " + path("no/such/folder/rig.ini"));
    EXPECT_EQ(run.code, ExitCode::FileError);
    EXPECT_TRUE(Contains(run.err, "cannot write")) << run.err;
}

// The window's log and runs file, as its settings file names them, are never replaced by a saved
// configuration: by name or through a link; a file beside them is saved as usual.
TEST_F(ConfigCommands, SaveRefusesTheWindowsLogAndRunsFile) {
    const std::string settings = path("config.ini");
    const std::string log = path("data.csv");
    // The log is the one file named here. runs.csv has no entry of its own, yet it must be refused
    // as well when it lies in this folder.
    write(settings, "[Options]\r\nFileName=" + log + "\r\n");
    write(log, "10:00:00:000;1;100.00;LO;LO\r\n");
    write(path("runs.csv"), "batch;run;\r\n");
    std::filesystem::create_symlink(log, dir_ / "link.csv");
    struct Case {
        std::string file;
        std::string kept;  // the file that keeps its bytes
        const char* what;
    };
    const Case cases[] = {
        {log, log, "is the log of tz480k-pc"},
        {path("link.csv"), log, "is the log of tz480k-pc"},
        {path("runs.csv"), path("runs.csv"), "is the runs file of tz480k-pc"},
    };
    // The bytes are compared as well as the message, since a command could refuse and still have
    // emptied the file. For the link it is the log behind it that is compared, as a write through
    // the link would land there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = read(c.kept);
        const CliRun run =
            RunCli(backend_, "config save " + c.file, std::chrono::milliseconds(3000), nullptr, settings);
        EXPECT_EQ(run.code, ExitCode::FileError);
        EXPECT_TRUE(Contains(run.err, "tz480k: " + c.file + " " + c.what)) << run.err;
        EXPECT_TRUE(Contains(run.err, "named in " + settings + "); choose another name")) << run.err;
        EXPECT_EQ(read(c.kept), before);
    }
    const CliRun other =
        RunCli(backend_, "config save " + path("rig.ini"), std::chrono::milliseconds(3000), nullptr, settings);
    EXPECT_EQ(other.code, ExitCode::Done) << other.err;
    // Without the window's settings file (never started here), the window's default names are no one's files.
    const std::filesystem::path before = std::filesystem::current_path();
    // data.csv is given without a folder, so the process has to stand in dir_ for the name to mean
    // the log's path. The current folder belongs to the whole process: it is set back before
    // anything is checked, and no ASSERT may come between, because leaving early would strand the
    // later tests in a folder that TearDown removes.
    std::filesystem::current_path(dir_);
    // With the old log gone, the file read at the end can only come from this save.
    std::filesystem::remove(log);
    const CliRun noWindow =
        RunCli(backend_, "config save data.csv", std::chrono::milliseconds(3000), nullptr, path("none.ini"));
    std::filesystem::current_path(before);
    EXPECT_EQ(noWindow.code, ExitCode::Done) << noWindow.err;
    EXPECT_FALSE(read(log).empty());
}

// Between tz480k and the simulated meter: after `savesTaken` save commands the meter takes nothing more and
// answers nothing, as a meter that hangs partway through a load.
class MeterThatFallsSilent : public device::HidBackend {
public:
    // The state is shared with each connection that open() hands out, so the count of saves goes
    // on if a command closes the meter and opens it again.
    MeterThatFallsSilent(device::HidBackend& meter, int savesTaken)
        : meter_(meter), state_(std::make_shared<State>(State{savesTaken, false})) {}

    std::vector<device::HidDeviceInfo> enumerate() override { return meter_.enumerate(); }
    std::unique_ptr<device::HidConnection> open(const device::HidDeviceInfo& info) override {
        auto inner = meter_.open(info);
        // An open that fails stays a null pointer and is not wrapped, so the caller sees the same
        // failure as without this class.
        return inner ? std::make_unique<Connection>(std::move(inner), state_) : nullptr;
    }

private:
    struct State {
        int savesLeft;
        bool silent;
    };
    class Connection : public device::HidConnection {
    public:
        Connection(std::unique_ptr<device::HidConnection> inner, std::shared_ptr<State> state)
            : inner_(std::move(inner)), state_(std::move(state)) {}
        bool hasReadWriteAccess() const override { return inner_->hasReadWriteAccess(); }
        std::optional<device::HidReportLengths> reportLengths() override { return inner_->reportLengths(); }
        std::unique_ptr<device::HidReportReader> openReader() override { return inner_->openReader(); }
        bool writeReport(std::span<const std::uint8_t> report) override {
            // A save is told by the upper half of byte 1: 0x82 & 0xF0 is 0x80, while the request
            // 0x1E gives 0x10 and is not counted. The size is tested first so that report[1]
            // exists.
            const bool save = report.size() > 1 && (report[1] & 0xF0) == 0x80;
            // The count is compared before it is lowered, and for a report that is no save it is
            // not touched at all. With savesTaken 1, the first save finds 1 and passes; the second
            // finds 0, sets the flag and is itself held back by the line below.
            if (save && state_->savesLeft-- == 0) {
                state_->silent = true;
            }
            // Once silent, the write succeeds without reaching the inner meter, which then has
            // nothing to answer. The command can notice this by the missing answer, not by a
            // failed write.
            return state_->silent || inner_->writeReport(report);  // the USB write itself goes through
        }

    private:
        std::unique_ptr<device::HidConnection> inner_;
        std::shared_ptr<State> state_;
    };

    // Not owned: the wrapped backend must outlive this object.
    device::HidBackend& meter_;
    std::shared_ptr<State> state_;
};

// The text in report must match to the letter and in the order of the groups, as the test joins it
// between the first and last lines of the expected message and searches for the whole.
struct SilentCase {
    int savesTaken;
    const char* report;  // the lines about the four groups
};

class ConfigLoadPartway : public ConfigCommands, public ::testing::WithParamInterface<SilentCase> {};

// The file changes one parameter of each group; the user learns which groups the meter holds, and the
// meter holds exactly those.
TEST_P(ConfigLoadPartway, TellsWhichGroupsWereWrittenAndExitsThree) {
    const std::string file = path("rig.ini");
    // P1, UnIt, RS2 and LED belong to the first, second, third and fourth save, in the order of
    // the report's lines. Each value differs from the meter's default, so a group that was not
    // taken can be told from one that was.
    write(file, "P1=450\nUnIt=3\nRS2=17\nLED=2\n");
    MeterThatFallsSilent silent(backend_, GetParam().savesTaken);
    // The wait for an answer is cut to 1000 ms, as each of these runs has to sit it out at least
    // once.
    const CliRun run = RunCli(silent, "config load " + file, 1000ms);

    EXPECT_EQ(run.code, ExitCode::MeterFailed);
    EXPECT_TRUE(Contains(run.err, "tz480k: the meter at " + meter_ + " is only partly configured from " + file + ":\n" +
                                      GetParam().report + "tz480k: load the file again once the meter answers\n"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "holds every value")) << run.err;
    const device::MeterConfig held = backend_.parameters(meter_);
    const int taken = GetParam().savesTaken;
    // A group counts as held once its save was let through: with 2 taken, P1 is 450 and UnIt is 3,
    // but RS2 keeps its 1.
    EXPECT_EQ(held.P1, taken > 0 ? 450.0f : 500.0f);
    EXPECT_EQ(held.UnIt, taken > 1 ? 3 : 0);
    EXPECT_EQ(held.RS2, taken > 2 ? 17 : 1);
    // LED keeps its default in each run, because the cases end at 3 saves taken and the fourth
    // never gets through.
    EXPECT_EQ(held.LED, 5);
}

// Each case makes another of the four saves the first to be lost. The groups before it read as
// written, the one itself as sent, those after it as not written. The function at the end names
// the runs After0 to After3.
INSTANTIATE_TEST_SUITE_P(
    AfterSaves, ConfigLoadPartway,
    ::testing::Values(
        SilentCase{0,
                   "tz480k:   relay output settings: sent, not acknowledged (the meter may or may not hold it)\n"
                   "tz480k:   measurement settings: not written\n"
                   "tz480k:   RS485 settings: not written\n"
                   "tz480k:   other settings: not written\n"},
        SilentCase{1,
                   "tz480k:   relay output settings: written\n"
                   "tz480k:   measurement settings: sent, not acknowledged (the meter may or may not hold it)\n"
                   "tz480k:   RS485 settings: not written\n"
                   "tz480k:   other settings: not written\n"},
        SilentCase{2,
                   "tz480k:   relay output settings: written\n"
                   "tz480k:   measurement settings: written\n"
                   "tz480k:   RS485 settings: sent, not acknowledged (the meter may or may not hold it)\n"
                   "tz480k:   other settings: not written\n"},
        // The meter does not acknowledge the other settings; only the configuration read back would show
        // them.
        SilentCase{3,
                   "tz480k:   relay output settings: written\n"
                   "tz480k:   measurement settings: written\n"
                   "tz480k:   RS485 settings: written\n"
                   "tz480k:   other settings: sent, not confirmed (the meter did not send its configuration "
                   "back)\n"}),
    [](const auto& info) { return "After" + std::to_string(info.param.savesTaken); });

// What a user may name instead of a configuration file: each is refused at once with what it is, and
// save leaves it as it was (the file reader and writer have their own table over every kind of file).
TEST_F(ConfigCommands, HostileFilesAreRefusedAndLeftAsTheyAre) {
    std::filesystem::create_directory(dir_ / "folder.ini");
    // Nothing ever opens the other end of this pipe, so a command that opened it in the ordinary
    // way would wait for ever; the type has to be found out first.
    ASSERT_EQ(::mkfifo(path("pipe.ini").c_str(), 0644), 0);
    struct Case {
        std::string file;
        const char* reason;
    };
    // /dev/zero can be read without end, and /dev/full answers each write with "no space left".
    // Only a look at the kind of file before reading or writing gives the reasons expected here.
    const Case cases[] = {
        {path("folder.ini"), "it is a folder"},
        {path("pipe.ini"), "it is a FIFO (named pipe)"},
        {"/dev/zero", "it is a character device"},
        {"/dev/full", "it is a character device"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"config load ", "config load --dry-run ", "config diff "}) {
            const CliRun run = RunCli(backend_, command + c.file);
            EXPECT_EQ(run.code, ExitCode::FileError) << command << c.file;
            // Compared as a whole and not searched, so a second message would fail the test.
            EXPECT_EQ(run.err, "tz480k: cannot read " + c.file + ": " + c.reason + "\n");
        }
        const CliRun save = RunCli(backend_, "config save " + c.file);
        EXPECT_EQ(save.code, ExitCode::FileError) << c.file;
        EXPECT_EQ(save.err, "tz480k: cannot write " + c.file + ": " + c.reason + "; only a regular file is written\n");
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder.ini"));
    // Also shows that no temporary file was left behind in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "folder.ini"));
    EXPECT_TRUE(std::filesystem::is_fifo(path("pipe.ini")));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST_F(ConfigCommands, SaveWritesThroughALinkAndKeepsTheMode) {
    write(path("rig.ini"), "old\n");
    // 0640 is not what a new file usually gets (0644 with the common umask of 022), so a save that
    // puts a new file in place of the old one without carrying the mode over is noticed.
    std::filesystem::permissions(path("rig.ini"), std::filesystem::perms(0640), std::filesystem::perm_options::replace);
    // The link's target is relative and has to be resolved from the link's own folder, not from
    // the current one.
    std::filesystem::create_symlink("rig.ini", dir_ / "current.ini");
    const CliRun run = RunCli(backend_, "config save " + path("current.ini"));
    EXPECT_EQ(run.code, ExitCode::Done) << run.err;
    // Writing a new file and renaming it over the given name would have replaced the link with a
    // regular file and left rig.ini as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "current.ini"));
    EXPECT_TRUE(Contains(read(path("rig.ini")), "\nP1=500\n")) << read(path("rig.ini"));
    EXPECT_EQ(std::filesystem::status(path("rig.ini")).permissions(), std::filesystem::perms(0640));
}

// As Windows Notepad saves UTF-8.
TEST_F(ConfigCommands, AByteOrderMarkIsAccepted) {
    // The mark stands directly before the bracket; read as text it would keep the first line from
    // being seen as a section.
    write(path("notepad.ini"), "\xEF\xBB\xBF[TZ480K]\r\nLED=9\r\n");
    const CliRun run = RunCli(backend_, "config diff " + path("notepad.ini"));
    EXPECT_EQ(run.code, ExitCode::Differ) << run.err;
    EXPECT_EQ(run.out, "LED: file 9, meter 5  (18, brightness of the meter's display)\n");
}

// A line from the file is repeated short, and escape sequences in it never reach the terminal.
TEST_F(ConfigCommands, AnEchoedLineIsCutAndItsControlCharactersEscaped) {
    struct Case {
        std::string line;
        std::string shown;
    };
    // The escape character is shown as \e and the bell as \x07. The last line has 102400
    // characters, of which the first 80 are repeated, followed by three dots.
    const Case cases[] = {
        {"\x1B]0;owned\x07", "'\\e]0;owned\\x07' is not KEY=VALUE"},
        {"LED=\x1B[2J", "LED = '\\e[2J' is not one of"},
        {std::string(100 * 1024, 'x'), "'" + std::string(80, 'x') + "...' is not KEY=VALUE"},
    };
    for (const Case& c : cases) {
        write(path("bad.ini"), "[TZ480K]\n" + c.line + "\n");
        const CliRun run = RunCli(backend_, "config load " + path("bad.ini"));
        EXPECT_EQ(run.code, ExitCode::FileError);
        EXPECT_TRUE(Contains(run.err, path("bad.ini") + ":2: " + c.shown)) << run.err.substr(0, 300);
        // Searched for on its own, because the check above would pass even if the raw character
        // stood elsewhere in the message.
        EXPECT_EQ(run.err.find('\x1B'), std::string::npos);
        // Leaves room for the path and for a list of allowed values, but not for the long line.
        EXPECT_LT(run.err.size(), 1000u);
    }
}

// The file's name is repeated as the error messages repeat it: escape sequences in it are shown, never
// obeyed by the terminal, in the success and validation messages too.
TEST_F(ConfigCommands, MessagesEscapeTheNameTheyEcho) {
    // The file on disk really has the escape character in its name; the next string is the same
    // path as the messages must show it.
    const std::string name = path("\x1B[2Jrig.ini");
    const std::string shown = path("\\e[2Jrig.ini");
    const std::string bad = path("\x1B]0;bad.ini");
    write(bad, "[TZ480K]\nLED=99\n");
    struct Case {
        std::string line;
        ExitCode code;
        std::string said;
    };
    const Case cases[] = {
        {"config save " + name, ExitCode::Done, "is saved in " + shown},
        {"config load " + name + " --dry-run", ExitCode::Done, "every value of " + shown + " is accepted"},
        {"config load " + name, ExitCode::Done, "holds every value of " + shown},
        {"config load " + bad, ExitCode::FileError, path("\\e]0;bad.ini") + ":2: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const CliRun run = RunCli(backend_, c.line);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
        EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    }
}

// config diff tells by its exit code, as diff(1) does, whether the file and the meter differ; what keeps it
// from comparing has the codes of the other commands.
TEST_F(ConfigCommands, DiffExitCodeSaysWhetherTheyDiffer) {
    const std::string file = path("rig.ini");
    ASSERT_EQ(RunCli(backend_, "config save " + file).code, ExitCode::Done);
    const std::string saved = read(file);
    SimulatedHidBackend noDevice;
    SimulatedHidBackend silent;
    device::SimulatedDeviceSpec notAnswering = SimulatedHidBackend::meterSpec();
    // The device stays in the list and can be found, but it does not answer as a meter does. That
    // separates exit code 3 from the 2 of noDevice, where nothing is plugged in.
    notAnswering.isMeter = false;
    silent.plug(notAnswering);
    struct Case {
        const char* what;
        std::string content;
        // A reference, so that the cases can share backend_. They do not disturb each other, since
        // a diff leaves the meter's parameters as they are.
        SimulatedHidBackend& backend;
        // A plain number, because the number is what a calling script sees; ToInt must keep giving
        // these values.
        int code;
        std::string out;
        // Cases that leave this out wait up to 3000 ms. The silent device uses up its whole time,
        // so its case sets 300 ms.
        std::chrono::milliseconds answerTimeout = 3000ms;
    };
    const Case cases[] = {
        {"as saved", saved, backend_, 0, ""},
        {"one key, the meter's value", "[TZ480K]\nLED=5\n", backend_, 0, ""},
        {"one key differs", "[TZ480K]\nLED=2\n", backend_, 1,
         "LED: file 2, meter 5  (18, brightness of the meter's display)\n"},
        {"no meter", saved, noDevice, 2, ""},
        {"the meter does not answer", saved, silent, 3, "", 300ms},
        {"a key the meter does not have", "[TZ480K]\nLED=2\nP11=5\n", backend_, 4, ""},
    };
    for (const auto& c : cases) {
        write(file, c.content);
        const CliRun run = RunCli(c.backend, "config diff " + file, c.answerTimeout);
        EXPECT_EQ(cli::ToInt(run.code), c.code) << c.what << ": " << run.err;
        // Differences go to the output and failures do not: with the codes 2, 3 and 4 it must stay
        // empty. In the last case that holds even though LED=2, which does differ, stands before
        // the unknown key.
        EXPECT_EQ(run.out, c.out) << c.what;
    }
}

TEST_F(ConfigCommands, AMeterThatDoesNotSendItsConfigurationExitsThree) {
    SimulatedHidBackend silent;
    device::SimulatedDeviceSpec spec = SimulatedHidBackend::meterSpec();
    spec.isMeter = false;
    silent.plug(spec);
    // The same kind of device as in the diff test above, here to show that config show gives up
    // with a message once the 300 ms have passed.
    const CliRun run = RunCli(silent, "config show", 300ms);
    EXPECT_EQ(run.code, ExitCode::MeterFailed);
    EXPECT_TRUE(Contains(run.err, "did not send its configuration")) << run.err;
}

}  // namespace
}  // namespace tz::test
