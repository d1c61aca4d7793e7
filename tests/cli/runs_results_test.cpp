// tz480k runs with break detection and limits of every result: the hand-made pulls of the runs core's tests
// (tests/runs/hand_pulls.h) in a log, judged through --from-csv; what a script reads is the JSON text.
#include "../runs/hand_pulls.h"
#include "cli_fixture.h"

#include "acquisition/log_line.h"
#include "device/simulated_backend.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace tz::test {
namespace {

namespace fs = std::filesystem;

// Runs the command in-process on logs of hand-made pulls and compares what it prints with exact
// text. A test writes its pulls one after the other into a log in a temporary folder, passes the
// path to RunCli, then checks the exit code, the printed text or the runs file. The order of the
// pulls in the log gives the run numbers, and so ties the expected values to their pulls. Bad
// options are tested apart, on the argument parser alone, with no log.
class RunsResults : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/runs-results-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Runs after a failed assertion in the test body too, so a failing test leaves no folder
    // behind.
    void TearDown() override { fs::remove_all(dir_); }

    // The pulls one after the other in a log as the window records it, two decimals, from 9:00:00.
    std::string WriteLog(const std::string& name, const std::vector<HandPull>& pulls) {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary);
        // Counts across all pulls and is not reset between them: the clock and the record counter
        // go on from one pull into the next, as in a single recording.
        int i = 0;
        for (const HandPull& pull : pulls) {
            for (const double v : pull.values) {
                // Records are 10 ms apart. Record i = 65 gives 32,400,650 ms, which the divisions
                // below split into 9 h, 0 min, 0 s and 650 ms.
                const int ms = 9 * 3'600'000 + i * 10;
                const acquisition::ClockReading clock{2026,           12,       17, ms / 3'600'000, ms / 60'000 % 60,
                                                      ms / 1000 % 60, ms % 1000};
                out << acquisition::BuildLogLine({clock, i + 1, static_cast<float>(v), 0, 2}, {}, {".", ","});
                ++i;
            }
        }
        // The stream is closed when the function returns, so the log is complete on disk before a
        // caller passes the path on.
        return path;
    }

    // The results object of each run, in order.
    static std::vector<std::string> Results(const std::string& json) {
        std::vector<std::string> found;
        for (std::size_t at = json.find("\"results\": "); at != std::string::npos;
             at = json.find("\"results\": ", at + 1)) {
            // Only the end of the whole results object has two braces before the run's own
            // verdict; the verdict inside a single result follows a number or null. Adding 2 keeps
            // both braces in the piece cut out.
            const std::size_t end = json.find("}}, \"verdict\"", at);
            found.push_back(json.substr(at, end + 2 - at));
        }
        return found;
    }

    // RunCli takes a backend for every command, though the measurements here come from the log.
    device::SimulatedHidBackend backend_;
    fs::path dir_;
};

// The expected values below follow this order: run 1 is the clean pull, run 2 the sharp break, run
// 3 the slow tear and run 4 the pull that stays below the activation force. Reordering the list
// means reordering the rows of each case that uses it.
const std::vector<HandPull> FourPulls{CleanPull(), SharpBreak(), SlowTear(), BelowActivation()};

TEST_F(RunsResults, HandMadePullsThroughTheJson) {
    const std::string log = WriteLog("pulls.csv", FourPulls);
    const std::string push = WriteLog("push.csv", {Push()});
    struct Case {
        const char* name;
        std::string options;
        cli::ExitCode code;
        // May hold fewer entries than there are runs; only the runs listed are compared in full.
        std::vector<std::string> results;  // of each run
        // One entry for each run in the log; its size is also the number of runs expected.
        std::vector<std::string> verdicts;
    };
    // The first three pulls all peak at 1000.00 after 0.450 s, so they share this beginning. It
    // ends in a comma and a blank because another result follows it.
    const std::string peak =
        "\"results\": {\"peak\": {\"value\": 1000.00, \"time\": 0.450, \"low\": null, "
        "\"high\": null, \"verdict\": \"none\"}, ";
    // The sharp break shows how the two kinds of detection differ. With drop:50 its break is
    // 300.00 at 0.650 s, the first value past half the peak; with sharp:50:100 it is 1000.00 at
    // 0.640 s, one record earlier, before the fall. The last pull peaks at 150, below the
    // activation of 200, so it has no break. A result without a value gets the verdict none and
    // does not fail the run, which is why that pull passes in the first two cases.
    const Case cases[] = {
        {"percentage drop",
         log + " --start 100 --break drop:50 --activate 200 --limit break=400..900 --limit at[0.3]=650..750",
         cli::ExitCode::RunsFailed,
         {peak + R"("break": {"value": 500.00, "time": 0.900, "low": 400, "high": 900, "verdict": "pass"}, )"
                 R"("at[0.3]": {"value": 700.00, "low": 650, "high": 750, "verdict": "pass"}})",
          peak + R"("break": {"value": 300.00, "time": 0.650, "low": 400, "high": 900, "verdict": "fail-low"}, )"
                 R"("at[0.3]": {"value": 700.00, "low": 650, "high": 750, "verdict": "pass"}})",
          peak + R"("break": {"value": 500.00, "time": 1.450, "low": 400, "high": 900, "verdict": "pass"}, )"
                 R"("at[0.3]": {"value": 700.00, "low": 650, "high": 750, "verdict": "pass"}})",
          R"("results": {"peak": {"value": 150.00, "time": 0.050, "low": null, "high": null, "verdict": "none"}, )"
          R"("break": {"value": null, "time": null, "low": 400, "high": 900, "verdict": "none"}, )"
          R"("at[0.3]": {"value": null, "low": 650, "high": 750, "verdict": "none"}})"},
         {"pass", "fail-low", "pass", "pass"}},
        {"sharp break",
         log + " --start 100 --break sharp:50:100 --activate 200 --limit break=..900 --limit mean[0.45..0.6]=990..",
         cli::ExitCode::RunsFailed,
         {peak + R"("break": {"value": null, "time": null, "low": null, "high": 900, "verdict": "none"}, )"
                 R"("mean[0.45..0.6]": {"value": 1000.00, "low": 990, "high": null, "verdict": "pass"}})",
          peak + R"("break": {"value": 1000.00, "time": 0.640, "low": null, "high": 900, "verdict": "fail-high"}, )"
                 R"("mean[0.45..0.6]": {"value": 1000.00, "low": 990, "high": null, "verdict": "pass"}})",
          peak + R"("break": {"value": null, "time": null, "low": null, "high": 900, "verdict": "none"}, )"
                 R"("mean[0.45..0.6]": {"value": 962.50, "low": 990, "high": null, "verdict": "fail-low"}})",
          R"("results": {"peak": {"value": 150.00, "time": 0.050, "low": null, "high": null, "verdict": "none"}, )"
          R"("break": {"value": null, "time": null, "low": null, "high": 900, "verdict": "none"}, )"
          R"("mean[0.45..0.6]": {"value": null, "low": 990, "high": null, "verdict": "none"}})"},
         {"pass", "fail-high", "fail-low", "pass"}},
        // The peak's limits as --low/--high or as a result; duration and impulse judged too.
        {"peak, duration and impulse",
         log + " --start 100 --limit peak=1000+-10 --limit duration=..1.5 --limit impulse=..",
         cli::ExitCode::RunsFailed,
         {R"("results": {"peak": {"value": 1000.00, "time": 0.450, "low": 990, "high": 1010, "verdict": "pass"}, )"
          R"("duration": {"value": 1.130, "low": null, "high": 1.5, "verdict": "pass"}, )"
          R"("impulse": {"value": 697.10, "low": null, "high": null, "verdict": "none"}})"},
         {"pass", "pass", "fail-high", "fail-low"}},
        {"push",
         push + " --direction down --start -100 --end -50 --break sharp:50:100 --activate 200 "
                "--limit break=-900..-400",
         cli::ExitCode::RunsFailed,
         {R"("results": {"peak": {"value": -1000.00, "time": 0.450, "low": null, "high": null, "verdict": "none"}, )"
          R"("break": {"value": -1000.00, "time": 0.640, "low": -900, "high": -400, "verdict": "fail-low"}})"},
         {"fail-low"}},
    };
    // In the third case the slow tear peaks at 1000, inside 990..1010, so its fail-high comes from
    // the duration, the one other result with a limit. In the push, limits compare as signed
    // numbers: a break of -1000 is under the lower limit of -900 and so fail-low, though its force
    // is the larger one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RunCli splits the line at blanks, so neither the log's path nor an option may contain
        // one.
        const CliRun run = RunCli(backend_, "runs --from-csv " + c.options + " --json");
        EXPECT_EQ(run.code, c.code) << run.err;
        const auto results = Results(run.out);
        // Stops the case here if a run is missing or extra, because the loops below index by run
        // number.
        ASSERT_EQ(results.size(), c.verdicts.size()) << run.out;
        // Goes by the number of expected texts, not of runs: the third case spells out its first
        // run only and leaves the other three to their verdicts.
        for (std::size_t k = 0; k < c.results.size(); ++k) {
            EXPECT_EQ(results[k], c.results[k]) << "run " << k + 1;
        }
        for (std::size_t k = 0; k < c.verdicts.size(); ++k) {
            // The comma after the number belongs to the search text, so that run 1 cannot match
            // run 10.
            EXPECT_TRUE(Contains(run.out, "{\"run\": " + std::to_string(k + 1) + ", ")) << run.out;
            const std::size_t at = run.out.find("{\"run\": " + std::to_string(k + 1) + ", ");
            // Each run stands on one line of the JSON, so the line end bounds the search for its
            // verdict.
            const std::size_t end = run.out.find('\n', at);
            // The run's own verdict is the last field of its line. A comma follows the closing
            // brace for each run but the last.
            EXPECT_TRUE(
                run.out.substr(at, end - at)
                    .ends_with("\"verdict\": \"" + c.verdicts[k] + "\"}" + (k + 1 < c.verdicts.size() ? "," : "")))
                << run.out.substr(at, end - at);
        }
    }
}

// The line of a run names the result that failed with its value; the text of the others stays as it was.
TEST_F(RunsResults, TheLineNamesTheFailedResult) {
    // With drop:50 the sharp break reads 300, under the lower limit of 400, while the clean pull
    // and the slow tear read 500 and pass.
    const std::string log = WriteLog("pulls.csv", FourPulls);
    const CliRun run = RunCli(
        backend_, "runs --from-csv " + log + " --start 100 --break drop:50 --activate 200 --limit break=400..900");
    EXPECT_EQ(run.code, cli::ExitCode::RunsFailed);
    EXPECT_TRUE(Contains(run.out, "  peak 1000.00  fail-low break 300.00\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "  peak 1000.00  pass\n")) << run.out;
    // Only the peak is limited here, and 1000 is above 900. Its value is on the line already, so
    // the verdict stands without a result's name.
    const CliRun peak = RunCli(backend_, "runs --from-csv " + log + " --start 100 --high 900");
    EXPECT_TRUE(Contains(peak.out, "  peak 1000.00  fail-high\n")) << peak.out;
}

// Operator and lot reach the JSON and the runs file as typed; the file begun by such runs has the longer
// header, and the window's format reads the lines back.
TEST_F(RunsResults, OperatorAndLotInTheJsonAndTheRunsFile) {
    const std::string log = WriteLog("pulls.csv", {SharpBreak()});
    const std::string runsFile = (dir_ / "runs.csv").string();
    const CliRun run =
        RunCli(backend_, "runs --from-csv " + log +
                             " --start 100 --operator Anna\"K\"\\ --lot L;7 --break sharp:50:100 --out " + runsFile +
                             " --json");
    // No limits are given, so nothing can fail and the exit code is Done.
    EXPECT_EQ(run.code, cli::ExitCode::Done) << run.err;
    EXPECT_TRUE(Contains(run.out, R"("setup": "", "operator": "Anna\"K\"\\", "lot": "L;7", "results": )")) << run.out;
    const std::string text = runs::ReadUserFile(runsFile, 1 << 16).text;
    EXPECT_TRUE(text.starts_with(runs::RunsFileHeaderWithResults)) << text;
    // The semicolon separates the fields of the file, so the one in the lot is written as \x3b,
    // and the backslash, which starts such an escape, is doubled.
    EXPECT_TRUE(Contains(text, ";pass;;;;Anna\"K\"\\\\;L\\x3b7;;;1000.00;0.640;;;;;;\r\n")) << text;
    // Reading the text back has to undo both escapes and give the operator and lot as they were
    // typed.
    const runs::LoadedBatch loaded = runs::ReadLastBatch(text);
    ASSERT_EQ(loaded.runs.size(), 1u);
    EXPECT_EQ(loaded.runs[0].info.operatorName, "Anna\"K\"\\");
    EXPECT_EQ(loaded.runs[0].info.lot, "L;7");
    EXPECT_EQ(loaded.runs[0].result.breakLoad, 1000.0);
}

// The parser alone refuses these lines; no command runs.
TEST(RunsResultsUsage, BadBreaksAndLimitsSayWhatIsWrong) {
    // Each message is matched in part. In peak=1000+--5 the sign +- ends the nominal value, which
    // leaves -5 as the tolerance. A drop of 100 percent is refused, while a sharp fall may be up
    // to 100.
    const std::pair<const char*, const char*> cases[] = {
        {"runs --break tear:5", "--break 'tear:5' is not off, drop:P or sharp:X:MS"},
        {"runs --break drop:x", "--break 'drop:x' is not off, drop:P or sharp:X:MS"},
        {"runs --break drop:100", "--break drop:P takes P between 0 and 100 (a percent of the peak), not 100"},
        {"runs --break sharp:20", "--break 'sharp:20' is not off, drop:P or sharp:X:MS"},
        {"runs --break sharp:0:50", "takes a fall X above 0 and up to 100"},
        {"runs --break sharp:20:0", "takes a time MS above 0 and up to 10000 milliseconds, not 0"},
        {"runs --activate 200", "--activate is for --break"},
        {"runs --break drop:50 --activate 0", "--activate '0' is not a force other than 0"},
        {"runs --limit break=500..400", "--limit 'break=500..400': the lower limit 500 is above the upper limit 400"},
        {"runs --limit peak=1000+--5", "--limit 'peak=1000+--5': the tolerance -5 is below zero"},
        {"runs --limit mean[2..1]=1..", "the window ends at 1 s, before its start at 2 s"},
        {"runs --limit force=1..2", "'force' is not a result: peak, break, mean, mean[T1..T2], at[T], duration"},
        {"runs --limit break", "'break' is not RESULT=LOW..HIGH or RESULT=NOMINAL+-TOL"},
        {"runs --limit mean[0..1]=1.. --limit mean[1..2]=..5", "a run has one mean window"},
        {"runs --limit break=1..2 --limit break=3..4", "break has limits already"},
        {"runs --limit peak=1..2 --low 1", "both set the peak's limits"},
    };
    for (const auto& [line, expected] : cases) {
        const auto parsed = cli::ParseArguments(SplitWords(line));
        // Has to stop the test on a line that parses, since std::get on the other alternative
        // would throw.
        ASSERT_TRUE(std::holds_alternative<cli::UsageError>(parsed)) << line;
        EXPECT_TRUE(Contains(std::get<cli::UsageError>(parsed).message, expected))
            << line << ": " << std::get<cli::UsageError>(parsed).message;
    }
}

}  // namespace
}  // namespace tz::test
