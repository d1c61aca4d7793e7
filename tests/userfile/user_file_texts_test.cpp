// What both systems' user-file code tells alike: the limit a refused file exceeds, in the unit a person reads,
// and the byte-order mark an editor may put before UTF-8, taken off and told.
#include "userfile/user_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace tz::userfile {
namespace {

namespace fs = std::filesystem;

class UserFileTexts : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tz-user-file-texts-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path dir_;
};

TEST_F(UserFileTexts, ARefusedFileNamesItsLimitInTheLargestWholeUnit) {
    struct Case {
        std::size_t limit;
        const char* said;
    };
    const Case cases[] = {
        {1023, "1023 bytes"},       {1024, "1 KiB"},
        {1536, "1536 bytes"},       {3072, "3 KiB"},
        {1024 * 1024, "1 MiB"},     {1024 * 1024 + 1024, "1025 KiB"},
        {2 * 1024 * 1024, "2 MiB"},
    };
    const std::string path = write("big.csv", std::string(2 * 1024 * 1024 + 1, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const ReadResult read = ReadUserFile(path, c.limit);
        EXPECT_EQ(read.fault, FileResult::Fault::TooLarge);
        EXPECT_EQ(read.reason, std::string("it is larger than ") + c.said + ", too large for this kind of file");
        EXPECT_TRUE(read.bytes.empty());
    }
}

TEST_F(UserFileTexts, AByteOrderMarkIsTakenOffAndToldOnlyWhereTheFileStartsWithIt) {
    struct Case {
        const char* bytes;
        const char* read;
        bool marked;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF[TZ480K]\r\n", "[TZ480K]\r\n", true},
        {"[TZ480K]\r\n", "[TZ480K]\r\n", false},
        {"\xEF\xBB\xBF", "", true},
        {"", "", false},
        {"\xEF\xBB[TZ480K]", "\xEF\xBB[TZ480K]", false},  // half a mark is text
        {"x\xEF\xBB\xBF", "x\xEF\xBB\xBF", false},        // only at the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const ReadResult read = ReadUserFile(write("settings.ini", c.bytes), ConfigFileLimit);
        ASSERT_TRUE(read.ok()) << read.message;
        EXPECT_EQ(read.bytes, c.read);
        EXPECT_EQ(read.byteOrderMark, c.marked);
    }
}

}  // namespace
}  // namespace tz::userfile
