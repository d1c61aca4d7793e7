/*
 * Exercises LogFile against the real file system: opening, writing in blocks, closing, and keeping
 * records that the system refuses. Numbered records let a test compare a file with the exact
 * sequence, so that a lost, doubled or torn record shows up. Refused records stay in the LogFile
 * object across a close, which is why those tests open the same object again. Faults come from
 * real conditions such as /dev/full, a file size limit or a removed folder.
 */
#include "acquisition/log_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace tz::acquisition;
namespace fs = std::filesystem;

namespace {

// The number appears twice, modulo 1000 in the last time field and then in full, so the length
// varies: Record(1) has 36 bytes, Record(999) 40 and Record(1000) 39.
std::string Record(int n) {
    return "17-12-2026;6:5:4:" + std::to_string(n % 1000) + ";" + std::to_string(n) + ";12.346;HI;LO;\r\n";
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/logfile-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // One test takes write access away from the folder. Deleting entries needs that right, so
        // it is given back before the removal.
        fs::permissions(dir, fs::perms::owner_all, ignored);
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
};

TEST_F(LogFileTest, CreatesAMissingFileAndWritesTheRecordsAsGiven) {
    const fs::path path = dir / "data.csv";
    LogFile file;
    ASSERT_TRUE(file.open(path.string()).ok());
    EXPECT_TRUE(file.isOpen());
    ASSERT_TRUE(file.write(Record(1)).ok());
    ASSERT_TRUE(file.write(Record(2)).ok());
    ASSERT_TRUE(file.close().ok());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(Slurp(path), Record(1) + Record(2));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(LogFileTest, AppendsAfterTheLastByteOfAnExistingFile) {
    const fs::path path = dir / "data.csv";
    Spit(path, "earlier;run;without line end");
    LogFile file;
    ASSERT_TRUE(file.open(path.string()).ok());
    ASSERT_TRUE(file.write(Record(3)).ok());
    ASSERT_TRUE(file.close().ok());
    // The second open of the same object must also continue at the end. No line end is put in
    // after the unfinished text, so record 3 follows it directly.
    ASSERT_TRUE(file.open(path.string()).ok());
    ASSERT_TRUE(file.write(Record(4)).ok());
    ASSERT_TRUE(file.close().ok());
    EXPECT_EQ(Slurp(path), "earlier;run;without line end" + Record(3) + Record(4));
}

TEST_F(LogFileTest, ManyRecordsGoOutInBlocksAndNoneIsLostOrDoubled) {
    const fs::path path = dir / "data.csv";
    LogFile file;
    ASSERT_TRUE(file.open(path.string()).ok());
    std::string expected;
    for (int n = 1; n <= 5000; ++n) {
        ASSERT_TRUE(file.write(Record(n)).ok());
        expected += Record(n);
    }
    // The size is read before the close, while the tail may still be buffered, so it can only be
    // compared with zero and not with the expected length.
    EXPECT_GT(fs::file_size(path), 0U) << "full blocks are written while the file is open";
    ASSERT_TRUE(file.close().ok());
    EXPECT_EQ(Slurp(path), expected);
}

TEST_F(LogFileTest, TheDestructorWritesWhatIsBuffered) {
    const fs::path path = dir / "data.csv";
    {
        // The inner scope ends without a close(), so the destructor has run by the time the file
        // is read.
        LogFile file;
        ASSERT_TRUE(file.open(path.string()).ok());
        ASSERT_TRUE(file.write(Record(1)).ok());
    }
    EXPECT_EQ(Slurp(path), Record(1));
}

TEST_F(LogFileTest, OpeningFailuresCarryTheSystemsReason) {
    // The fault is Open in each case and only the errno tells the causes apart: a missing folder
    // and an empty name both give ENOENT, a folder in place of a file gives EISDIR.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {(dir / "no-such-folder" / "data.csv").string(), ENOENT},
        {dir.string(), EISDIR},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LogFile file;
        const LogFileResult result = file.open(c.path);
        EXPECT_EQ(result.fault, LogFileResult::Fault::Open);
        EXPECT_EQ(result.error, c.error);
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
}

TEST_F(LogFileTest, AFolderWithoutWriteAccessRefusesTheFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder";
    }
    // Read and search rights remain, so the path still resolves and the missing write right alone
    // causes the refusal: EACCES, not ENOENT.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    LogFile file;
    const LogFileResult result = file.open((dir / "data.csv").string());
    EXPECT_EQ(result.fault, LogFileResult::Fault::Open);
    EXPECT_EQ(result.error, EACCES);
}

// Both ends are included; a first above last gives an empty string.
std::string Records(int first, int last) {
    std::string text;
    for (int n = first; n <= last; ++n) {
        text += Record(n);
    }
    return text;
}

// Records that a full disk refused stay pending across the close and go into the next file that opens.
TEST_F(LogFileTest, AFullDiskIsReportedAndItsRecordsGoIntoTheNextFile) {
    LogFile file;
    // /dev/full opens normally and refuses each write with ENOSPC, so the fault appears only when
    // a block leaves the buffer.
    ASSERT_TRUE(file.open("/dev/full").ok());
    LogFileResult result;
    int written = 0;
    // The cap ends the loop if no write ever reports an error; the expectations below then fail
    // instead of the test hanging.
    while (result.ok() && written < 10000) {
        result = file.write(Record(++written));
    }
    EXPECT_EQ(result.fault, LogFileResult::Fault::Write);
    EXPECT_EQ(result.error, ENOSPC);
    // The error has to come no later than the record that overfills the buffer. Record(1) is the
    // shortest record, so the product is a lower estimate of the bytes handed over.
    EXPECT_LE(static_cast<std::size_t>(written) * Record(1).size(), LogFile::BufferSize + Record(1).size());
    EXPECT_TRUE(file.isOpen()) << "the caller decides";

    EXPECT_EQ(file.write(Record(++written)).error, ENOSPC) << "every further block write tries again";
    const LogFileResult closed = file.close();
    EXPECT_EQ(closed.fault, LogFileResult::Fault::Write);
    EXPECT_EQ(closed.error, ENOSPC);
    EXPECT_FALSE(file.isOpen());
    // A write that returns an error has still taken its record, so the buffer holds all records
    // from 1 to the last one tried.
    EXPECT_EQ(file.buffered(), Records(1, written).size());

    const fs::path other = dir / "data.csv";
    // hold() queues a record without an open file. It lines up behind the refused ones, which
    // keeps the numbers in sequence in the next file.
    file.hold(Record(++written));  // one that found no file open
    ASSERT_TRUE(file.open(other.string()).ok());
    ASSERT_TRUE(file.write(Record(++written)).ok());
    ASSERT_TRUE(file.close().ok());
    EXPECT_EQ(Slurp(other), Records(1, written));
}

// A file size limit stands in for a disk that fills up in the middle of a block: the system writes part of
// the block and then refuses. The records already in the file stay, no torn record follows them, and the
// refused ones are written whole once there is room again.
TEST_F(LogFileTest, ABlockWrittenInPartLeavesOnlyWholeRecordsAndTheRestFollowsLater) {
    const fs::path path = dir / "data.csv";
    const std::string earlier = Record(1) + Record(2);
    Spit(path, earlier);
    // Records 1 to 5 have 36 bytes each, so the limit is 5 * 36 + 10 = 190 bytes: room for record
    // 5 and for 10 bytes of record 6.
    const std::size_t limit = earlier.size() + Record(3).size() + Record(4).size() + Record(5).size() + 10;

    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    limited.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    LogFile file;
    LogFileResult result = file.open(path.string());
    int n = 2;
    while (result.ok() && n < 10000) {
        result = file.write(Record(++n));
    }
    const LogFileResult closed = file.close();
    // Read while the limit still holds, to show that the 10 torn bytes are gone again. Limit and
    // signal handler apply to the whole process, so both are put back before the results are
    // checked.
    const std::string whileFull = Slurp(path);

    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.fault, LogFileResult::Fault::Write);
    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(closed.error, EFBIG);
    EXPECT_EQ(whileFull, earlier + Record(3) + Record(4) + Record(5));

    // No write is needed here: opening and closing is enough to bring the pending records out.
    ASSERT_TRUE(file.open(path.string()).ok());
    ASSERT_TRUE(file.close().ok());
    EXPECT_EQ(Slurp(path), Records(1, n));
}

// Beyond the limit of what may wait, the oldest records are given up, whole, and the newest kept.
TEST_F(LogFileTest, PendingRecordsBeyondTheLimitGiveUpTheOldest) {
    LogFile file;
    // Record(100000) has 41 bytes and no later record is shorter, so the count passes the limit by
    // at least 1000 records.
    const int count = static_cast<int>(LogFile::MaxPending / Record(100000).size()) + 1000;
    for (int n = 100000; n < 100000 + count; ++n) {
        file.hold(Record(n));
    }
    EXPECT_LE(file.buffered(), LogFile::MaxPending);
    const fs::path path = dir / "data.csv";
    ASSERT_TRUE(file.open(path.string()).ok());
    ASSERT_TRUE(file.close().ok());
    const std::string text = Slurp(path);
    const int last = 100000 + count - 1;
    EXPECT_TRUE(text.ends_with(Record(last)));
    EXPECT_EQ(text.substr(0, 17), "17-12-2026;6:5:4:") << "the first record kept is whole";
    // The fixed start takes up indices 0 to 16 and the next field has at least one digit, so a
    // search from 18 finds the semicolon after it. In Record(100123) that is index 20, and the
    // number is read from 21.
    const int first = std::stoi(text.substr(text.find(';', 18) + 1));
    EXPECT_GT(first, 100000);
    EXPECT_EQ(text, Records(first, last));
}

TEST_F(LogFileTest, AFileDeletedWhileOpenIsReportedAtClose) {
    const fs::path folder = dir / "removable";
    fs::create_directory(folder);
    const fs::path path = folder / "data.csv";
    LogFile file;
    ASSERT_TRUE(file.open(path.string()).ok());
    ASSERT_TRUE(file.write(Record(1)).ok());
    // An open descriptor outlives the file's name, so record 2 is still accepted and the removal
    // shows only at the close. The folder goes too, so that the reopening below cannot simply
    // create the file again.
    fs::remove_all(folder);
    ASSERT_TRUE(file.write(Record(2)).ok());
    const LogFileResult closed = file.close();
    EXPECT_EQ(closed.fault, LogFileResult::Fault::Removed);

    const LogFileResult reopened = file.open(path.string());
    EXPECT_EQ(reopened.fault, LogFileResult::Fault::Open);
    EXPECT_EQ(reopened.error, ENOENT);
}

TEST(CsvExtension, IsAddedUnlessTheNameEndsInExactlyDotCsv) {
    // Only the very end of the name counts, and case matters: data.CSV becomes data.CSV.csv, and
    // the dot in the folder u.v is no extension. Bytes outside ASCII pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/data.csv", "/home/u/data.csv"},
        {"/home/u/data", "/home/u/data.csv"},
        {"/home/u/data.CSV", "/home/u/data.CSV.csv"},
        {"/home/u/data.txt", "/home/u/data.txt.csv"},
        {"/home/u/data.csv.bak", "/home/u/data.csv.bak.csv"},
        {"/home/u.v/data", "/home/u.v/data.csv"},
        {"C:\\pomiary.csv\\data", "C:\\pomiary.csv\\data.csv"},
        {"/home/u/pomiary-\xC5\xBC.csv", "/home/u/pomiary-\xC5\xBC.csv"},
    };
    for (const auto& [chosen, stored] : cases) {
        EXPECT_EQ(WithCsvExtension(chosen), stored);
    }
}

}  // namespace
