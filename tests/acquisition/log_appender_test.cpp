/*
 * Drives a LogAppender through the shared AcquisitionState and compares what lands on disk byte
 * for byte. Each test has its own temporary folder and a fresh state, in which the appender shows
 * LogFileOpen and from which it takes LogCloseRequest. Records are buffered while the file is
 * open, so the full contents are compared after a close.
 */
#include "acquisition/log_appender.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace tz::acquisition;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened also gives an empty string, so an empty result does not prove that
// the file exists.
std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogAppenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/log-appender-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        path = (dir / "data.csv").string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
    std::string path;
    AcquisitionState state;
};

TEST_F(LogAppenderTest, OpensAtTheFirstRecordAndClosesRightAfterTheRecordThatFollowsACloseRequest) {
    LogAppender appender(state);
    EXPECT_TRUE(appender.append(path, "1;\r\n").ok());
    EXPECT_EQ(state.LogFileOpen, 1);
    EXPECT_EQ(Contents(path), "") << "records wait in the buffer while the file is open";

    // The request is raised before the append, yet record 2 still goes into the same file: the
    // close comes after the record and sets the request back to 0.
    state.LogCloseRequest = 1;
    EXPECT_TRUE(appender.append(path, "2;\r\n").ok());
    EXPECT_EQ(state.LogFileOpen, 0);
    EXPECT_EQ(state.LogCloseRequest, 0);
    EXPECT_EQ(Contents(path), "1;\r\n2;\r\n");

    EXPECT_TRUE(appender.append(path, "3;\r\n").ok());
    EXPECT_EQ(state.LogFileOpen, 1) << "the next record opens the file again";
    EXPECT_TRUE(appender.close().ok());
    EXPECT_EQ(Contents(path), "1;\r\n2;\r\n3;\r\n");
}

TEST_F(LogAppenderTest, RecordsThatFindNoFileWaitForTheNextOneThatOpens) {
    LogAppender appender(state);
    const std::string inMissingFolder = (dir / "later" / "data.csv").string();
    EXPECT_EQ(appender.append(inMissingFolder, "1;\r\n").fault, LogFileResult::Fault::Open);
    EXPECT_EQ(state.LogFileOpen, 0);
    // An empty path fails like a missing folder, and its record joins the same queue, so the file
    // that opens later gets 1, 2, 3 in the order of the calls.
    EXPECT_EQ(appender.append("", "2;\r\n").fault, LogFileResult::Fault::Open);

    fs::create_directory(dir / "later");
    EXPECT_TRUE(appender.append(inMissingFolder, "3;\r\n").ok());
    EXPECT_TRUE(appender.close().ok());
    EXPECT_EQ(Contents(inMissingFolder), "1;\r\n2;\r\n3;\r\n");
}

TEST_F(LogAppenderTest, FinishGivesWaitingRecordsOneMoreTry) {
    LogAppender appender(state);
    const std::string inMissingFolder = (dir / "later" / "data.csv").string();
    EXPECT_FALSE(appender.append(inMissingFolder, "1;\r\n").ok());
    fs::create_directory(dir / "later");
    EXPECT_TRUE(appender.finish(inMissingFolder).ok());
    EXPECT_EQ(Contents(inMissingFolder), "1;\r\n");
    EXPECT_EQ(state.LogFileOpen, 0);
}

TEST_F(LogAppenderTest, AFailedWriteClosesTheFileSoTheNextRecordOpensItAfresh) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    LogAppender appender(state);
    const std::string record(LogFile::BufferSize - 2, 'x');  // with its line end it fills the buffer
    // The full buffer forces a block out within this call. A short record would only be buffered,
    // and the append would report no fault.
    const LogFileResult failed = appender.append("/dev/full", record + "\r\n");
    EXPECT_EQ(failed.fault, LogFileResult::Fault::Write);
    EXPECT_EQ(state.LogFileOpen, 0);

    // Had the file stayed open, the next record would go to /dev/full again, whatever the name now.
    EXPECT_TRUE(appender.append(path, "2;\r\n").ok());
    EXPECT_EQ(state.LogFileOpen, 1) << "the next record opens a file afresh";
    EXPECT_TRUE(appender.close().ok());
    EXPECT_EQ(Contents(path), record + "\r\n2;\r\n") << "the record that met the full disk goes in first";
}

}  // namespace
