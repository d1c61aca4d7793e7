// tz480k runs --setup NAME: a named test setup judges the hand-made pulls (tests/runs/hand_pulls.h) exactly as
// the options it stands for, options given beside it win, and a setups file that is missing, damaged or no
// file at all is refused with what is wrong.
#include "../runs/hand_pulls.h"
#include "cli_fixture.h"

#include "acquisition/log_line.h"
#include "device/simulated_backend.h"
#include "runs/user_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace tz::test {
namespace {

namespace fs = std::filesystem;

// Two setups as a person would type them; the first is the options of the "percentage drop" case of
// runs_results_test.cpp with an upper limit of the peak.
constexpr char SetupsFile[] =
    "; TZ480K-PC test setups\r\n"
    "\r\n"
    "[Setup]\r\n"
    "Name=Housing 12 pull\r\n"
    "Kind=pull\r\n"
    "Unit=N\r\n"
    "Start=100\r\n"
    "End=50\r\n"
    "Hold=0.2\r\n"
    "MinDuration=0.05\r\n"
    "Break=drop:50\r\n"
    "Activate=200\r\n"
    "Low=\r\n"
    "High=1100\r\n"
    "Limits=break=400..900 at[0.3]=650..750\r\n"
    "\r\n"
    "[Setup]\r\n"
    "Name=Lid;push\r\n"
    "Kind=push\r\n"
    "Start=-100\r\n"
    "End=-50\r\n"
    "Break=sharp:50:100\r\n"
    "Activate=200\r\n"
    "Limits=break=-900..-400 mean[0.45..0.6]=..-990\r\n";

// The first setup of SetupsFile written out as options; the two have to be changed together. Its
// empty Low= stands for no lower limit, so there is no --low here.
const std::string HousingOptions =
    "--start 100 --end 50 --hold 0.2 --min-duration 0.05 --break drop:50 --activate 200 --high 1100 "
    "--limit break=400..900 --limit at[0.3]=650..750";

// Gives each test a folder with a setups file and two logs. Most tests call Run with a setup's
// name and compare the outcome with a second Run that spells out the options, or with the exact
// error text. Named bridges the one difference expected between the two JSON texts, the name of
// the setup.
class RunsSetups : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/runs-setups-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The name matters: without --setups the command looks for setups.ini beside the settings
        // file.
        Write("setups.ini", SetupsFile);
        // Four runs, in this order: clean pull, sharp break, slow tear, and a pull below the
        // activation force.
        pulls_ = WriteLog("pulls.csv", {CleanPull(), SharpBreak(), SlowTear(), BelowActivation()});
        push_ = WriteLog("push.csv", {Push()});
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        // The stream closes at the end of the statement, so the file is complete when its path is
        // returned. It creates no folders: a name such as other/config.ini needs the folder made
        // first.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The pulls one after the other in a log as the window records it, two decimals, from 9:00:00.
    std::string WriteLog(const std::string& name, const std::vector<HandPull>& pulls) {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary);
        int i = 0;
        for (const HandPull& pull : pulls) {
            for (const double v : pull.values) {
                // The counter runs on over all pulls at 10 ms a record, so i = 100 is stamped
                // 9:00:01.000.
                const int ms = 9 * 3'600'000 + i * 10;
                const acquisition::ClockReading clock{2026,           12,       17, ms / 3'600'000, ms / 60'000 % 60,
                                                      ms / 1000 % 60, ms % 1000};
                out << acquisition::BuildLogLine({clock, i + 1, static_cast<float>(v), 0, 2}, {}, {".", ","});
                ++i;
            }
        }
        return path;
    }

    // As RunCli, but the setup's name, which has blanks, is one argument.
    CliRun Run(const std::string& line, const std::string& setup = {}, const std::string& windowSettings = {}) {
        std::vector<std::string> words = SplitWords(line);
        // An empty name leaves --setup out altogether; that is how the explicit options are run
        // for comparison.
        if (!setup.empty()) {
            words.insert(words.end(), {"--setup", setup});
        }
        const auto parsed = cli::ParseArguments(words);
        // A line the parser refuses fails the test at once. So an exit code of Usage that a test
        // expects from Run has to come from RunCommand, after parsing, when the setup is looked up
        // and applied.
        if (const auto* error = std::get_if<cli::UsageError>(&parsed)) {
            ADD_FAILURE() << line << ": " << error->message;
            return {cli::ExitCode::Usage, "", error->message};
        }
        std::ostringstream out;
        std::ostringstream err;
        cli::StopRequest stop;
        // An empty windowSettings stands for no known settings file, and then only --setups or
        // --settings can lead to a setup.
        cli::Context context{backend_,      out,   err,   numtext::Separators{".", ","},
                             stop,          false, false, std::chrono::milliseconds(3000),
                             windowSettings};
        const cli::ExitCode code = cli::RunCommand(std::get<cli::Invocation>(parsed), context);
        return {code, out.str(), err.str()};
    }

    // The JSON of the explicit options, with the setup's name where they have none.
    static std::string Named(std::string json, const std::string& name) {
        const std::string none = "\"setup\": \"\"";
        // Replaces the empty name in every run. The name goes in unescaped, so it must not contain
        // a quote or a backslash. The search goes on behind the place just replaced.
        for (std::size_t at = json.find(none); at != std::string::npos; at = json.find(none, at + 1)) {
            json.replace(at, none.size(), "\"setup\": \"" + name + "\"");
        }
        return json;
    }

    device::SimulatedHidBackend backend_;
    fs::path dir_;
    // Paths of the two logs, written anew by SetUp for each test.
    std::string pulls_;
    std::string push_;
};

// The setup judges as the options it stands for, to the byte of the JSON; options beside it replace the
// setup's own, each alone.
TEST_F(RunsSetups, ASetupJudgesAsItsOptions) {
    // The two command lines of a case must give the same errors, exit code and JSON; they differ
    // only in where the settings come from.
    struct Case {
        const char* name;
        std::string log;
        std::string setup;
        std::string beside;     // given with --setup
        std::string explicit_;  // the same without it
    };
    // The explicit side shows what an option does to the rest of the setup. --start 600 alone
    // moves the end to 300, half the new start, instead of keeping the setup's 50. --break off
    // takes the activation with it but leaves the limits of the break. --limit at[0.5] replaces
    // at[0.3], since the explicit line has no second time. --direction up turns the push's
    // thresholds from -100 and -50 to 100 and 50, while its limits keep their signs.
    const Case cases[] = {
        {"pulls", pulls_, "Housing 12 pull", "", HousingOptions},
        {"push, sharp break, mean window", push_, "Lid;push", "",
         "--direction down --start -100 --end -50 --break sharp:50:100 --activate 200 --limit break=-900..-400 "
         "--limit mean[0.45..0.6]=..-990"},
        {"peak limits", pulls_, "Housing 12 pull", "--low 990 --high 999",
         "--start 100 --end 50 --break drop:50 --activate 200 --low 990 --high 999 --limit break=400..900 "
         "--limit at[0.3]=650..750"},
        {"no break", pulls_, "Housing 12 pull", "--break off",
         "--start 100 --end 50 --high 1100 --limit break=400..900 --limit at[0.3]=650..750"},
        {"another break", pulls_, "Housing 12 pull", "--break sharp:50:100",
         "--start 100 --break sharp:50:100 --activate 200 --high 1100 --limit break=400..900 "
         "--limit at[0.3]=650..750"},
        {"activation", pulls_, "Housing 12 pull", "--activate 1200",
         "--start 100 --break drop:50 --activate 1200 --high 1100 --limit break=400..900 --limit at[0.3]=650..750"},
        {"a result's limits and another time", pulls_, "Housing 12 pull", "--limit break=..350 --limit at[0.5]=..",
         "--start 100 --break drop:50 --activate 200 --high 1100 --limit break=..350 --limit at[0.5]=.."},
        {"thresholds and hold", pulls_, "Housing 12 pull", "--start 600 --hold 0.5 --min-duration 0.2",
         "--start 600 --end 300 --hold 0.5 --min-duration 0.2 --break drop:50 --activate 200 --high 1100 "
         "--limit break=400..900 --limit at[0.3]=650..750"},
        {"a push's setup pulled", pulls_, "Lid;push", "--direction up",
         "--start 100 --end 50 --break sharp:50:100 --activate 200 --limit break=-900..-400 "
         "--limit mean[0.45..0.6]=..-990"},
    };
    const std::string setups = (dir_ / "setups.ini").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun named = Run("runs --from-csv " + c.log + " --json --setups " + setups + " " + c.beside, c.setup);
        const CliRun given = Run("runs --from-csv " + c.log + " --json " + c.explicit_);
        EXPECT_EQ(named.err, given.err);
        EXPECT_EQ(named.code, given.code);
        // Equal texts could also be two empty ones; this asks for at least one run.
        EXPECT_TRUE(Contains(named.out, "{\"run\": 1, ")) << named.out;
        // Compared whole, so a change in any value, limit or verdict of any run shows.
        EXPECT_EQ(named.out, Named(given.out, c.setup));
    }
}

// Without --setups the file is setups.ini beside the settings file: the window's own, or --settings FILE.
TEST_F(RunsSetups, TheSetupsFileBesideTheSettings) {
    // Has to come first: it gives the text that both ways of finding the file are held to.
    const CliRun given = Run("runs --from-csv " + pulls_ + " --json " + HousingOptions);
    const std::string expected = Named(given.out, "Housing 12 pull");
    // No config.ini has been written at this point; its path only tells the command which folder
    // to look in.
    const CliRun window =
        Run("runs --from-csv " + pulls_ + " --json", "Housing 12 pull", (dir_ / "config.ini").string());
    EXPECT_EQ(window.out, expected) << window.err;
    // Moves the setups file into a folder of its own. With the one in dir_ gone, the second run
    // can succeed only if --settings goes before the window's settings file, which is still
    // passed.
    fs::create_directory(dir_ / "other");
    fs::copy_file(dir_ / "setups.ini", dir_ / "other" / "setups.ini");
    fs::remove(dir_ / "setups.ini");
    // These values would show if they were used: an upper limit of 10 would fail each pull, where
    // the setup allows a peak of up to 1100.
    const std::string settings = Write("other/config.ini", "[Runs]\r\nStart=500\r\nHigh=10\r\n");
    const CliRun other = Run("runs --from-csv " + pulls_ + " --json --settings " + settings, "Housing 12 pull",
                             (dir_ / "config.ini").string());
    // The setup in place of the settings file's [Runs], not beside it.
    EXPECT_EQ(other.out, expected) << other.err;
}

// The runs file keeps the setup's name with each run, escaped as the other texts.
TEST_F(RunsSetups, TheRunsFileKeepsTheSetup) {
    const std::string runsFile = (dir_ / "runs.csv").string();
    const CliRun run = Run("runs --from-csv " + push_ + " --setups " + (dir_ / "setups.ini").string() +
                               " --operator Anna --out " + runsFile,
                           "Lid;push");
    EXPECT_EQ(run.code, cli::ExitCode::RunsFailed) << run.err;
    const std::string text = runs::ReadUserFile(runsFile, 1 << 16).text;
    // The semicolon in the name separates fields in this file, so it is written as \x3b. The lot
    // is empty; after it come the name of the failed result and the limits, in the notation of the
    // setup's Limits line.
    EXPECT_TRUE(Contains(text, ";fail-low;;;Lid\\x3bpush;Anna;;break;break=-900..-400 mean[0.45..0.6]=..-990;"))
        << text;
}

TEST_F(RunsSetups, WhatCannotBeUsedIsSaid) {
    const std::string setups = (dir_ / "setups.ini").string();
    const std::string damaged =
        Write("damaged.ini", "; TZ480K-PC test setups\r\n[Setup]\r\nName=A\r\nHold=abc\r\n[Setup]\r\nName=B\r\n");
    // A settings file given by mistake, recognised by its first section.
    const std::string foreign = Write("config.ini", "[Runs]\r\nMode=0\r\n");
    // A file with only a comment is valid and merely has no setups, so the complaint is about the
    // name, not the file.
    const std::string none = Write("none.ini", "; no setups yet\r\n");
    const std::string trigger = Write("trigger.ini", "[Setup]\r\nName=T\r\nKind=trigger\r\n");
    fs::create_directory(dir_ / "folder.ini");
    // Opening a pipe that nobody writes to would block, and /dev/zero never ends. Both cases need
    // the command to look at the kind of file before reading, or the test would hang.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.ini").c_str(), 0644), 0);
    struct Case {
        std::string options;
        std::string setup;
        cli::ExitCode code;
        std::string err;
        // The default lets most rows leave it out; only the row for other/setups.ini sets it.
        std::string windowSettings = {};
    };
    // The exit codes follow one rule: FileError when the setups file cannot be read or understood,
    // Usage when the file is fine or was never found out and the name or the options are at fault.
    // Texts are compared whole, because they are what a person has to act on: the path, the line,
    // the setups to choose from or the option to give.
    const Case cases[] = {
        {"--setups " + setups, "Housing 13", cli::ExitCode::Usage,
         "tz480k: no setup 'Housing 13' in " + setups + "; it has: Housing 12 pull, Lid;push\n"},
        {"--setups " + none, "A", cli::ExitCode::Usage, "tz480k: no setup 'A' in " + none + "; it has none\n"},
        {"--setups " + damaged, "B", cli::ExitCode::FileError,
         "tz480k: " + damaged + ", line 4: 'Hold' is not a number: 'abc'\n"},
        {"--setups " + foreign, "A", cli::ExitCode::FileError,
         "tz480k: " + foreign +
             ", line 1: '[Runs]' is not a section of a setups file: each setup starts with [Setup]\n"},
        {"--setups " + (dir_ / "missing.ini").string(), "A", cli::ExitCode::FileError,
         "tz480k: cannot read " + (dir_ / "missing.ini").string() + ": No such file or directory\n"},
        {"--setups " + (dir_ / "folder.ini").string(), "A", cli::ExitCode::FileError,
         "tz480k: cannot read " + (dir_ / "folder.ini").string() + ": it is a folder\n"},
        {"--setups " + (dir_ / "pipe.ini").string(), "A", cli::ExitCode::FileError,
         "tz480k: cannot read " + (dir_ / "pipe.ini").string() + ": it is a FIFO (named pipe)\n"},
        {"--setups /dev/zero", "A", cli::ExitCode::FileError,
         "tz480k: cannot read /dev/zero: it is a character device\n"},
        // No settings file known, so no setups.ini beside it.
        {"", "A", cli::ExitCode::Usage,
         "tz480k: --setup: no settings file is known here to find setups.ini beside it; name the setups file "
         "with --setups FILE\n"},
        {"", "A", cli::ExitCode::FileError,
         "tz480k: cannot read " + (dir_ / "other" / "setups.ini").string() + ": No such file or directory\n",
         (dir_ / "other" / "config.ini").string()},
        {"--setups " + trigger, "T", cli::ExitCode::Usage,
         "tz480k: setup 'T' takes its runs from the trigger input, which a log does not record; give --direction, "
         "--start and --end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options + " --setup " + c.setup);
        const CliRun run = Run("runs --from-csv " + pulls_ + " " + c.options, c.setup, c.windowSettings);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.err, c.err);
        // Refused before any run is judged, so a script gets no half of a result.
        EXPECT_EQ(run.out, "");
    }
}

// A setup without a break: --activate beside it has nothing to set.
TEST_F(RunsSetups, ActivationWithoutABreak) {
    // Only a name; everything else is left to the defaults, and these have no break detection.
    const std::string plain = Write("plain.ini", "[Setup]\r\nName=P\r\n");
    const CliRun run = Run("runs --from-csv " + pulls_ + " --setups " + plain + " --activate 300", "P");
    // The parser cannot know that the setup has no break and lets --activate through; the conflict
    // is found once the setup is read. With --break off on the line itself the parser refuses it,
    // as the test below shows.
    EXPECT_EQ(run.code, cli::ExitCode::Usage);
    EXPECT_EQ(run.err, "tz480k: --activate is for --break: setup 'P' has no break detection\n");
}

TEST(RunsSetupsUsage, SetupsWithoutASetup) {
    // Given as lists of words and not as lines to split, because an empty argument has to reach
    // the parser as a word of its own.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"runs", "--setups", "s.ini"}, "--setups names the file that --setup NAME takes its setup from"},
        {{"runs", "--setup", ""}, "--setup needs the name of a setup"},
        {{"runs", "--setup", "A", "--setups", ""}, "--setups needs a file name"},
        {{"runs", "--setup", "A", "--break", "off", "--activate", "5"}, "--activate is for --break"},
    };
    for (const auto& [words, expected] : cases) {
        const auto parsed = cli::ParseArguments(words);
        // Stops on words that parse, before std::get would throw for the wrong alternative.
        ASSERT_TRUE(std::holds_alternative<cli::UsageError>(parsed)) << expected;
        EXPECT_TRUE(Contains(std::get<cli::UsageError>(parsed).message, expected))
            << std::get<cli::UsageError>(parsed).message;
    }
}

}  // namespace
}  // namespace tz::test
