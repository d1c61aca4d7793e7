// Paths on Windows that name no log (folders, device names) are refused without acting on them; a log
// under a Unicode name loads, also while the program goes on appending to it.
#include "log_load_fixture.h"

#include <atomic>

namespace tz::review {
namespace {

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

TEST_F(LogLoadTest, FoldersAndDeviceNamesAreRefused) {
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {Utf8(dir), "it is a folder"},       {"NUL", "character device"},
        {"COM1", "character device"},        {"con.csv", "character device"},
        {"\\\\.\\LPT1", "character device"}, {Utf8(dir / "missing.csv"), "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::atomic<bool> cancel{false};
        SampleSeries series;
        const LoadOutcome outcome = LoadLog(c.path, 100.0, series, cancel);
        EXPECT_FALSE(outcome.file.ok());
        EXPECT_NE(outcome.file.message.find(c.says), std::string::npos) << outcome.file.message;
        EXPECT_EQ(series.size(), 0u);
    }
}

TEST_F(LogLoadTest, AUnicodeNameLoadsWhileTheFileIsStillOpenForAppending) {
    const fs::path path = dir / fs::path(u8"Łódź pomiary.csv");
    std::ofstream writer(path, std::ios::binary);
    writer << Log(10, {}, Point);
    writer.flush();
    std::atomic<bool> cancel{false};
    SampleSeries series;
    const LoadOutcome outcome = LoadLog(Utf8(path), 100.0, series, cancel);
    EXPECT_TRUE(outcome.file.ok()) << outcome.file.message;
    EXPECT_EQ(series.size(), 10u);
}

}  // namespace
}  // namespace tz::review
