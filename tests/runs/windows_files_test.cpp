// The runs file on Windows: appended to, its header written once, under a Unicode name; folders and
// device names refused as on Linux.
#include "runs/user_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tz::runs {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowsRunsFile, LinesAreAppendedAfterOneHeaderUnderAUnicodeName) {
    std::random_device seed;
    const fs::path dir = fs::temp_directory_path() / ("tz480k-runs-" + std::to_string(seed()));
    fs::create_directories(dir);
    const fs::path file = dir / fs::path(u8"próby Łódź.csv");
    EXPECT_EQ(AppendUserFile(Utf8(file), "Batch;Run\r\n", "1;1\r\n"), "");
    EXPECT_EQ(AppendUserFile(Utf8(file), "Batch;Run\r\n", "1;2\r\n"), "");
    EXPECT_EQ(ReadBytes(file), "Batch;Run\r\n1;1\r\n1;2\r\n");
    const FileText back = ReadUserFile(Utf8(file), 1024);
    EXPECT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.text, "Batch;Run\r\n1;1\r\n1;2\r\n");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST(WindowsRunsFile, AFolderAndDeviceNamesAreRefused) {
    const std::string folder = Utf8(fs::temp_directory_path());
    // The user-file library's messages, as on Linux: the name, what it is, and that only a file is written.
    const std::string refusedFolder = AppendUserFile(folder, "h\r\n", "x\r\n");
    EXPECT_NE(refusedFolder.find(folder), std::string::npos) << refusedFolder;
    EXPECT_NE(refusedFolder.find("it is a folder; only a regular file is written"), std::string::npos) << refusedFolder;
    for (const std::string name : {"NUL", "con.csv", "COM1", "\\\\.\\LPT1"}) {
        const std::string refused = AppendUserFile(name, "h\r\n", "x\r\n");
        EXPECT_NE(refused.find(name), std::string::npos) << refused;
        EXPECT_NE(refused.find("only a regular file is written"), std::string::npos) << refused;
    }
}

}  // namespace
}  // namespace tz::runs
