// Paths on Linux that name no log: FIFOs, devices, folders, links, a file without access.
#include "log_load_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace tz::review {
namespace {

// Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends, so a
// load that missed the kind of file would hang this test, not just fail it.
TEST_F(LogLoadTest, PathsThatAreNoLogFileAreRefusedWithoutWaiting) {
    const std::string log = write("log.csv", Log(10, {}, Point));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
    fs::create_symlink(log, dir / "link-to-log");
    struct Case {
        std::string path;
        const char* says;  // empty: it loads
    };
    // Links count as what they point to: the one to the FIFO is refused, the one to the log loads.
    // The path log + "/x" uses a regular file as a folder, which is a different error from a
    // missing file.
    const Case cases[] = {
        {(dir / "fifo").string(), "FIFO"}, {(dir / "link-to-fifo").string(), "FIFO"},
        {"/dev/zero", "character device"}, {"/dev/full", "character device"},
        {dir.string(), "folder"},          {(dir / "missing.csv").string(), "No such file"},
        {log + "/x", "cannot read"},       {(dir / "link-to-log").string(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::atomic<bool> cancel{false};
        SampleSeries series;
        const LoadOutcome outcome = LoadLog(c.path, 100.0, series, cancel);
        if (*c.says == '\0') {
            EXPECT_TRUE(outcome.file.ok());
            EXPECT_EQ(series.size(), 10u);
        } else {
            EXPECT_NE(outcome.file.message.find(c.says), std::string::npos) << outcome.file.message;
            EXPECT_EQ(series.size(), 0u);
        }
    }
}

TEST_F(LogLoadTest, AFileWithoutAccess) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads whatever the permission bits say";
    }
    const std::string path = write("locked.csv", Log(10, {}, Point));
    // Only the file loses its permissions. TearDown can still delete it, since on Linux that takes
    // write access to the folder, not to the file.
    fs::permissions(path, fs::perms::none);
    std::atomic<bool> cancel{false};
    SampleSeries series;
    const LoadOutcome outcome = LoadLog(path, 100.0, series, cancel);
    EXPECT_NE(outcome.file.message.find("Permission denied"), std::string::npos) << outcome.file.message;
}

}  // namespace
}  // namespace tz::review
