// The log file on Windows: records reach the file as they are (CR LF, no extra CR), under a Unicode name,
// appended to what is there.
#include "acquisition/log_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace tz::acquisition {
namespace {

namespace fs = std::filesystem;

// Returns the path as UTF-8 bytes in a plain std::string, the form both tests pass to open();
// path.string() would go through the ANSI code page on Windows, which may lack letters such as Ł.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    // A u8string holds char8_t and does not convert to std::string, so the bytes are copied one by
    // one.
    return {text.begin(), text.end()};
}

std::string ReadBytes(const fs::path& path) {
    // Text mode would turn CR LF into LF and so hide a wrong line end.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowsLogFile, RecordsKeepTheirLineEndsAndAreAppendedUnderAUnicodeName) {
    std::random_device seed;
    const fs::path dir = fs::temp_directory_path() / ("tz480k-log-" + std::to_string(seed()));
    fs::create_directories(dir);
    const std::u8string name = u8"Łódź pomiary.csv";
    const fs::path file = dir / fs::path(name);
    {
        // Binary again, or the \n would gain a second CR; the block closes the file before the log
        // opens it.
        std::ofstream existing(file, std::ios::binary);
        existing << "earlier;1,5\r\n";
    }
    {
        LogFile log;
        ASSERT_TRUE(log.open(Utf8(file)).ok());
        ASSERT_TRUE(log.write("2026-01-01 12:00:00.000;12,5\r\n").ok());
        ASSERT_TRUE(log.write("2026-01-01 12:00:00.010;12,6\r\n").ok());
        const LogFileResult closed = log.close();
        EXPECT_TRUE(closed.ok()) << SystemErrorText(closed.error);
        // The line already in the file is not counted.
        EXPECT_EQ(log.recordsWritten(), 2u);
    }
    EXPECT_EQ(ReadBytes(file), "earlier;1,5\r\n2026-01-01 12:00:00.000;12,5\r\n2026-01-01 12:00:00.010;12,6\r\n");
    std::error_code ignored;
    // With an error_code, a failed cleanup does not throw and fail the test.
    fs::remove_all(dir, ignored);
}

TEST(WindowsLogFile, AFolderCannotBeOpenedAsTheLog) {
    LogFile log;
    const LogFileResult result = log.open(Utf8(fs::temp_directory_path()));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.fault, LogFileResult::Fault::Open);
    EXPECT_FALSE(SystemErrorText(result.error).empty());
}

}  // namespace
}  // namespace tz::acquisition
