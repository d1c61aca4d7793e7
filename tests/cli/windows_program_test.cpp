// tz480k.exe itself on Windows, as a user runs it in a console: the log with CR LF and the regional decimal
// separator, test runs judged with the exit codes of Linux, Polish texts in UTF-8.
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace tz::test {
namespace {

namespace fs = std::filesystem;

// Hands out the one application object of the process: an instance that already exists is reused,
// since Qt allows only one at a time; otherwise the first call builds it and later calls get the
// same one.
QCoreApplication& App() {
    if (auto* existing = QCoreApplication::instance()) {
        return *existing;
    }
    // QCoreApplication keeps a reference to argc and the argv pointer, so these must live as long
    // as the static app does.
    static int argc = 1;
    static char name[] = "cli_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs tz480k in a scratch folder of its own, where whatever it writes by default stays.
Finished RunProgram(const QStringList& arguments, int timeoutMs = 60000) {
    App();
    std::random_device seed;
    // The random number keeps runs that overlap on one machine out of each other's folders.
    const fs::path scratch = fs::temp_directory_path() / ("tz480k-scratch-" + std::to_string(seed()));
    fs::create_directories(scratch);
    QProcess process;
    process.setWorkingDirectory(QString::fromStdWString(scratch.wstring()));
    process.start(QStringLiteral(TZ480K_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(timeoutMs)) << "tz480k did not end";
    Finished finished{process.exitCode(), process.readAllStandardOutput().toStdString(),
                      process.readAllStandardError().toStdString()};
    // With an error_code, remove_all does not throw, so a folder Windows still holds open cannot
    // fail the test.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return finished;
}

// Binary mode matters here: text mode on Windows would turn CR LF into LF and hide the line ends
// the test checks. A file that cannot be opened gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowsProgram, LogsThreeSecondsWithCrLfAndTheRegionalSeparator) {
    // The user writes numbers with a comma (as in Poland).
    wchar_t saved[8] = {};
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 8);
    // This changes the user's own regional setting, which the started program sees too, so the
    // saved separator is put back right after the run, before any check.
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L","));
    std::random_device seed;
    const fs::path dir = fs::temp_directory_path() / ("tz480k-windows-" + std::to_string(seed()));
    fs::create_directories(dir);
    const fs::path file = dir / fs::path(u8"pomiary Łódź.csv");
    const Finished run =
        RunProgram({QStringLiteral("--simulate"), QStringLiteral("log"), QString::fromStdWString(file.wstring()),
                    QStringLiteral("--duration"), QStringLiteral("3s")});
    ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string text = ReadBytes(file);
    std::size_t records = 0;
    std::size_t bareLineFeeds = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ++records;
        // The test for 0 keeps text[at - 1] inside the string. "a\r\nb\n" gives 2 records and 1
        // bare line feed.
        bareLineFeeds += at == 0 || text[at - 1] != '\r' ? 1 : 0;
    }
    EXPECT_EQ(bareLineFeeds, 0u);
    // 250 to 330 lines in 3 s leave room for roughly 83 to 110 records a second.
    EXPECT_GE(records, 250u);
    EXPECT_LE(records, 330u);
    EXPECT_NE(text.find(','), std::string::npos) << text.substr(0, 200);
    fs::remove_all(dir);
}

TEST(WindowsProgram, JudgesRunsWithTheExitCodesOfLinux) {
    const Finished run = RunProgram({QStringLiteral("--simulate"), QStringLiteral("--profile"), QStringLiteral("pulls"),
                                     QStringLiteral("runs"), QStringLiteral("--duration"), QStringLiteral("10s")});
    // Both codes mean the runs were judged: 0 when none failed, 5 when one did.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 5) << run.exitCode << ' ' << run.err;
}

TEST(WindowsProgram, TellsItsVersion) {
    const Finished run = RunProgram({QStringLiteral("--version")});
    EXPECT_EQ(run.exitCode, 0);
    // rfind from position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(run.out.rfind("tz480k ", 0), 0u) << run.out;
}

}  // namespace
}  // namespace tz::test
