/*
 * Tests a LogWriter that does its file work apart from the calling thread: append hands a record
 * over, the writer brings it to the file, and takeNews tells what has happened since it was last
 * asked. A true second argument to append asks for a close after that record. Tests let the writer
 * come to rest with waitIdle before they rely on final counts. Two of them put StallingFiles in
 * place of the system's file calls, to hold writes or to make syncs fail.
 */
#include "acquisition/log_writer.h"
#include "stalling_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace tz::acquisition;
namespace fs = std::filesystem;

namespace {

// A file that does not exist yet reads as empty, so a test may poll before the writer has created
// it.
std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Record(int n) {
    return std::to_string(n) + ";1.000;\r\n";
}

std::string Records(int first, int last) {
    std::string text;
    for (int n = first; n <= last; ++n) {
        text += Record(n);
    }
    return text;
}

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/log-writer-test-XXXXXX";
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
};

TEST_F(LogWriterTest, RecordsReachTheFileWithoutACloseOrAnyWaitingCall) {
    LogWriter writer;
    writer.setPath(path);
    for (int n = 1; n <= 3; ++n) {
        writer.append(Record(n), false);
    }
    // Nothing but the writer's own pace brings them there (a killed program gets no close).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The time limit matters only when the records fail to arrive; the comparison after the loop
    // then reports the difference.
    while (Contents(path) != Records(1, 3) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Contents(path), Records(1, 3));
    // The loop has watched the file only. Waiting here lets the writer finish its own accounts
    // before the news is read.
    writer.waitIdle();
    const LogWriterNews news = writer.takeNews();
    EXPECT_EQ(news.recordsWritten, 3u);
    EXPECT_FALSE(news.failing);
    EXPECT_TRUE(news.settled);
    EXPECT_TRUE(news.fileOpen) << "open until the close request";
}

TEST_F(LogWriterTest, AStalledMediumHoldsUpOnlyTheWriterAndLosesNothing) {
    // Declared before the writer and therefore destroyed after it, since the writer may call this
    // layer for as long as it lives.
    tz::test::StallingFiles files;
    LogWriter writer(files);
    writer.setPath(path);
    writer.append(Record(1), false);
    // Record 1 must be through before the hold starts, or it could stall as well and the count of
    // 1 below would not be certain.
    writer.waitIdle();
    files.hold();
    writer.append(Record(2), false);
    // From here on record 2 is known to be stuck in the medium, so the appends that follow really
    // do run during a stall.
    ASSERT_TRUE(files.awaitStall());
    // The medium holds the writer; taking records goes on regardless, across a periodic close.
    for (int n = 3; n <= 2000; ++n) {
        writer.append(Record(n), n == 1000);
    }
    EXPECT_TRUE(files.stalling());
    EXPECT_EQ(writer.takeNews().recordsWritten, 1u) << "only what reached the system counts";
    files.release();
    writer.close();
    writer.waitIdle();
    EXPECT_EQ(Contents(path), Records(1, 2000));
    // Taking the news also resets its count: 1 was reported during the stall, so 2000 - 1 = 1999
    // remain.
    EXPECT_EQ(writer.takeNews().recordsWritten, 1999u);
    EXPECT_EQ(files.syncs.load(), 2) << "the periodic close and the last close make the file durable";
}

TEST_F(LogWriterTest, EveryCloseSyncsAndASyncThatFailsIsReported) {
    struct Case {
        int syncError;
        bool failing;
    };
    // EIO is a real failure to store the data. EINVAL is what fdatasync gives for a file that does
    // not support syncing, so it does not count as failing. StallingFiles counts a sync before it
    // returns the error, hence one sync in each case.
    for (const Case c : {Case{0, false}, Case{EIO, true}, Case{EINVAL, false}}) {
        SCOPED_TRACE(c.syncError);
        tz::test::StallingFiles files;
        files.failSyncsWith = c.syncError;
        LogWriter writer(files);
        writer.setPath(path);
        writer.append(Record(1), true);  // written, then closed
        writer.waitIdle();
        const LogWriterNews news = writer.takeNews();
        EXPECT_EQ(files.syncs.load(), 1);
        EXPECT_EQ(news.failing, c.failing);
        if (c.failing) {
            EXPECT_EQ(news.failure.fault, LogFileResult::Fault::Write);
            EXPECT_EQ(news.failure.error, c.syncError);
            EXPECT_EQ(news.failurePath, path);
        }
        EXPECT_FALSE(news.fileOpen);
        // The rounds share one path, so the file is removed to let the next one start without it.
        fs::remove(path);
    }
}

TEST_F(LogWriterTest, AFullDiskWritesNothingAndSaysSoUntilAnotherFileTakesTheRecords) {
    LogWriter writer;
    writer.setPath("/dev/full");
    for (int n = 1; n <= 5; ++n) {
        writer.append(Record(n), false);
    }
    writer.waitIdle();
    LogWriterNews news = writer.takeNews();
    EXPECT_EQ(news.recordsWritten, 0u) << "no record reached anything";
    EXPECT_TRUE(news.failing);
    EXPECT_EQ(news.failure.error, ENOSPC);
    EXPECT_EQ(news.failurePath, "/dev/full");

    writer.setPath(path);
    // The new path also serves the five refused records. They go out ahead of record 6, so the
    // count is 6 and not 1.
    writer.append(Record(6), true);
    writer.waitIdle();
    news = writer.takeNews();
    EXPECT_FALSE(news.failing);
    EXPECT_TRUE(news.recovered);
    EXPECT_EQ(news.recordsWritten, 6u);
    EXPECT_EQ(Contents(path), Records(1, 6));
}

TEST_F(LogWriterTest, OpenNowAndFinishWaitForTheirOutcome) {
    LogWriter writer;
    writer.setPath((dir / "missing" / "data.csv").string());
    EXPECT_EQ(writer.openNow().fault, LogFileResult::Fault::Open);
    writer.append(Record(1), false);
    // The writer may try record 1 before or after the folder appears; finish() has to leave it in
    // the file either way.
    fs::create_directory(dir / "missing");
    EXPECT_TRUE(writer.finish().ok()) << "the waiting record gets one more try";
    EXPECT_EQ(Contents(dir / "missing" / "data.csv"), Record(1));
}

}  // namespace
