// The user-file rules on Windows: a replace that leaves the old or the whole new file, device names refused
// in every spelling, Unicode names throughout.
#include "platform/windows/device_names.h"
#include "userfile/user_file.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace tz::userfile {
namespace {

namespace fs = std::filesystem;
using Fault = FileResult::Fault;

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

fs::path FromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowsUserFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // A folder with a Polish name: every path below carries characters outside the ANSI code page.
        dir_ = fs::temp_directory_path() / FromUtf8("tz480k pomiary żółć " + std::to_string(seed()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(dir_, ignored)) {
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        fs::remove_all(dir_, ignored);
    }
    [[nodiscard]] std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

TEST_F(WindowsUserFile, AUnicodeNameIsWrittenAndReadBackByteForByte) {
    const fs::path file = dir_ / FromUtf8("Łódź pomiary.csv");
    const std::string bytes = "Siła;Czas\r\n12,5;2026-01-01\r\n";
    ASSERT_TRUE(WriteUserFile(Utf8(file), bytes).ok());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadBytes(file), bytes);
    const ReadResult read = ReadUserFile(Utf8(file), ConfigFileLimit);
    ASSERT_TRUE(read.ok()) << read.message;
    EXPECT_EQ(read.bytes, bytes);
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WindowsUserFile, AnExistingFileIsReplacedWholeAndNothingElseStays) {
    const fs::path file = dir_ / "config.ini";
    WriteBytes(file, "old text that is longer than the new one\r\n");
    ASSERT_TRUE(WriteUserFile(Utf8(file), "[TZ480K]\r\nP1=1\r\n").ok());
    EXPECT_EQ(ReadBytes(file), "[TZ480K]\r\nP1=1\r\n");
    EXPECT_EQ(Entries(), 1u) << "the temporary file must be gone";
}

TEST_F(WindowsUserFile, AReadOnlyFileIsRefusedAndKeepsItsContent) {
    const fs::path file = dir_ / "locked.ini";
    WriteBytes(file, "kept");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const FileResult result = WriteUserFile(Utf8(file), "new");
    EXPECT_EQ(result.fault, Fault::System);
    EXPECT_EQ(result.message.rfind("cannot write " + Utf8(file) + ": ", 0), 0u) << result.message;
    EXPECT_EQ(ReadBytes(file), "kept");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WindowsUserFile, AFolderIsRefusedBothWays) {
    const std::string folder = Utf8(dir_);
    const FileResult write = WriteUserFile(folder, "x");
    EXPECT_EQ(write.fault, Fault::NotRegular);
    EXPECT_EQ(write.message, "cannot write " + folder + ": it is a folder; only a regular file is written");
    const ReadResult read = ReadUserFile(folder, ConfigFileLimit);
    EXPECT_EQ(read.fault, Fault::NotRegular);
    EXPECT_EQ(read.message, "cannot read " + folder + ": it is a folder");
    EXPECT_TRUE(fs::is_directory(dir_));
}

// Windows reaches the device behind these names in any folder; none may be written or read as a file.
TEST_F(WindowsUserFile, DeviceNamesAreRefusedInEverySpelling) {
    const std::string inFolder = Utf8(dir_) + "\\";
    for (const std::string name :
         {std::string("CON"), std::string("nul"), std::string("NUL.csv"), std::string("com1"), std::string("LPT1"),
          std::string("aux.txt"), std::string("PRN"), std::string("CONOUT$"), inFolder + "nul", inFolder + "Com3.ini",
          inFolder + "lpt9 .csv", std::string("\\\\.\\PhysicalDrive0"), std::string("\\\\.\\COM3"),
          std::string("//./NUL")}) {
        SCOPED_TRACE(name);
        const FileResult write = WriteUserFile(name, "x");
        EXPECT_EQ(write.fault, Fault::NotRegular);
        EXPECT_EQ(write.message, "cannot write " + name + ": it is a character device; only a regular file is written");
        const ReadResult read = ReadUserFile(name, ConfigFileLimit);
        EXPECT_EQ(read.fault, Fault::NotRegular);
        EXPECT_EQ(read.message, "cannot read " + name + ": it is a character device");
    }
    EXPECT_EQ(Entries(), 0u);
}

// Names that only look like devices are ordinary files.
TEST_F(WindowsUserFile, NamesThatOnlyResembleDevicesAreFiles) {
    for (const std::string name : {"COM10", "console.csv", "nullx.ini", "LPT", "my nul.txt", "CON-1.csv"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(platform::IsDeviceName(FromUtf8(name).wstring()));
        const fs::path file = dir_ / name;
        ASSERT_TRUE(WriteUserFile(Utf8(file), "x").ok());
        EXPECT_EQ(ReadBytes(file), "x");
    }
}

TEST_F(WindowsUserFile, ReadingReportsMissingTooLargeAndTheByteOrderMark) {
    const std::string missing = Utf8(dir_ / FromUtf8("brak pliku.ini"));
    const ReadResult absent = ReadUserFile(missing, ConfigFileLimit);
    EXPECT_EQ(absent.fault, Fault::Missing);
    EXPECT_EQ(absent.message.rfind("cannot read " + missing + ": ", 0), 0u);

    const fs::path big = dir_ / "big.ini";
    WriteBytes(big, std::string(2048, 'x'));
    const ReadResult tooLarge = ReadUserFile(Utf8(big), 1024);
    EXPECT_EQ(tooLarge.fault, Fault::TooLarge);
    EXPECT_EQ(tooLarge.message,
              "cannot read " + Utf8(big) + ": it is larger than 1 KiB, too large for this kind of file");

    const fs::path marked = dir_ / "notepad.ini";
    WriteBytes(marked, "\xEF\xBB\xBF[TZ480K]\r\n");
    const ReadResult withMark = ReadUserFile(Utf8(marked), ConfigFileLimit);
    ASSERT_TRUE(withMark.ok());
    EXPECT_TRUE(withMark.byteOrderMark);
    EXPECT_EQ(withMark.bytes, "[TZ480K]\r\n");
}

}  // namespace
}  // namespace tz::userfile
