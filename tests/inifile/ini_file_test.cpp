/*
 * Runs IniFile on real files in a temporary folder made anew for each test, and judges it mostly
 * by the bytes left on disk. A test typically lays down a file, reads or writes through IniFile,
 * then compares the whole file and often the names in the folder, so a leftover temporary file
 * shows as well as a wrong line. Reads answer with the caller's default when there is nothing
 * usable; writes throw IniWriteError when the file or the value is refused, and
 * std::invalid_argument for a bad section or key name. Tests that rest on permission bits first
 * ask the fixture whether those bind this process, and skip if not.
 */
#include "inifile/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tz::inifile {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Section = "Options";
constexpr std::string_view PermissionsIgnored =
    "this process may write to a mode 0555 folder (it runs as root or with CAP_DAC_OVERRIDE), so "
    "permission bits cannot make the file system refuse a write; run the tests as an ordinary user to "
    "check this case";

// Mode 0555: the execute bits stay, so files inside can still be reached and read, while creating,
// renaming and deleting names in the folder is refused.
constexpr fs::perms ReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms ReadOnlyFile = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// Binary mode keeps \r\n and \n exactly as given, which the byte comparisons depend on. The
// function returns void because ASSERT_TRUE needs that; a failure there leaves this helper, not
// the calling test.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives nullopt, which equals no string, so a missing file is never
// mistaken for an empty one.
std::optional<std::string> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted to be comparable with a
    // fixed list.
    std::ranges::sort(names);
    return names;
}

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // Two random numbers keep test processes running side by side apart. Should the name exist
        // all the same, create_directory returns false and the assertion stops the test before it
        // touches a foreign folder.
        dir_ = fs::temp_directory_path() / ("inifile_tests_" + std::to_string(seed()) + std::to_string(seed()));
        ASSERT_TRUE(fs::create_directory(dir_));
        // Only the path is set; the file does not exist until a test or IniFile writes it.
        config_ = dir_ / "config.ini";
    }

    void TearDown() override {
        std::error_code ec;
        // A test may end with a folder still read-only, and remove_all could not delete from it.
        // Owner rights are therefore given back first, and errors go to ec so that cleaning up
        // does not throw.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_, ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // Root and CAP_DAC_OVERRIDE write regardless of mode bits; the permission tests skip then.
    [[nodiscard]] bool PermissionBitsStopWrites() const {
        const fs::path probe = dir_ / "probe";
        fs::create_directory(probe);
        fs::permissions(probe, ReadOnlyFolder, fs::perm_options::replace);
        // Tries a real write instead of looking at the user id, so capabilities count too. The
        // probe is made inside dir_, so call this before dir_ is made read-only; it is removed
        // again, which keeps later checks of the folder's names true.
        const bool refused = !std::ofstream(probe / "file").is_open();
        fs::permissions(probe, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(probe);
        return refused;
    }

    fs::path dir_;
    fs::path config_;
};

// Gives the text of the error that a write throws. If the write succeeds, the fixed text returned
// instead makes the caller's comparison fail with a readable message; exceptions of other types
// pass through to the test.
std::string WriteErrorMessage(IniFile& ini) {
    try {
        ini.WriteBool(Section, "SaveDate", true);
    } catch (const IniWriteError& error) {
        return error.what();
    }
    return "no IniWriteError";
}

// One value of each form the reading tests need: decimal, negative, hexadecimal as $1F and 0x1,
// empty, a word, and quoted text. The odd spelling of some keys is part of the name and must be
// the same in the lookups.
constexpr std::string_view ProgramFile =
    "[Options]\r\n"
    "Checkbox_DataAcquistion=1\r\n"
    "DataAcquistionSpeed=$1F\r\n"
    "FileName=\r\n"
    "SaveDate=yes\r\n"
    "SaveTime=0\r\n"
    "saveoutputs = ' 0 '\r\n"
    "DINtrigger=-7\r\n"
    "Language=2\r\n"
    "HexTrue=0x1\r\n"
    "Quoted=\"C:\\data.csv\"\r\n";

TEST_F(IniFileTest, ReadBoolTreatsAnyNonZeroIntegerAsTrueAndJunkAsDefault) {
    WriteBytes(config_, ProgramFile);
    struct Case {
        std::string_view key;
        bool def;
        bool expected;
    };
    // Where the stored value should win, the default is its opposite, so a read that merely
    // returned the default would fail. SaveDate=yes is tried with both defaults because the
    // default must come back. HEXTRUE finds HexTrue: case does not matter in keys.
    const Case cases[] = {
        {"Checkbox_DataAcquistion", false, true},
        {"Language", false, true},
        {"HEXTRUE", false, true},
        {"DINtrigger", false, true},
        {"SaveTime", true, false},
        {"SaveDate", true, true},
        {"SaveDate", false, false},
        {"SaveOutputs", true, true},  // quoted blanks make it no number
        {"SaveDataCnt", true, true},
        {"SaveDataCnt", false, false},
    };
    const IniFile ini(config_);
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadBool(Section, c.key, c.def), c.expected) << c.key << " default " << c.def;
    }
}

TEST_F(IniFileTest, ReadIntegerAndReadStringFollowTheValueRules) {
    WriteBytes(config_, ProgramFile);
    const IniFile ini(config_);
    // $1F is 1 × 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger(Section, "DataAcquistionSpeed", 0), 31);
    EXPECT_EQ(ini.ReadInteger(Section, "DINtrigger", 0), -7);
    EXPECT_EQ(ini.ReadInteger(Section, "SaveDate", 4), 4);
    EXPECT_EQ(ini.ReadInteger(Section, "Missing", -1), -1);
    // Language=2 stands under [Options]; a lookup in another section must not find it and gives
    // the default 5.
    EXPECT_EQ(ini.ReadInteger("Other", "Language", 5), 5);
    // A key that is present with nothing after the = gives an empty string; the default is for a
    // key that is absent. The quotes around a value are taken off, and the backslash in it stays
    // as it is.
    EXPECT_EQ(ini.ReadString(Section, "FileName", "data.csv"), "");
    EXPECT_EQ(ini.ReadString(Section, "NoSuchKey", "data.csv"), "data.csv");
    EXPECT_EQ(ini.ReadString(Section, "Quoted", ""), "C:\\data.csv");
}

TEST_F(IniFileTest, TextIsCutAt2047CharactersWithoutSplittingAUtf8Character) {
    const std::string long_ascii(3000, 'a');
    // "é" is two bytes; placed so that the cut would fall between them.
    const std::string split_utf8 = std::string(2046, 'b') + "\xC3\xA9" + "tail";
    WriteBytes(config_, "[Options]\r\nLong=" + long_ascii + "\r\nUtf8=" + split_utf8 + "\r\n");
    const IniFile ini(config_);
    // The limit counts bytes. In Utf8 the two bytes of the last character before "tail" are the
    // 2047th and 2048th, so a cut at 2047 would leave half of it; the whole character goes and
    // 2046 bytes remain.
    EXPECT_EQ(ini.ReadString(Section, "Long", ""), long_ascii.substr(0, 2047));
    EXPECT_EQ(ini.ReadString(Section, "Utf8", ""), std::string(2046, 'b'));
}

TEST_F(IniFileTest, MissingOrUnreadableFileGivesDefaultsAndReadsCreateNothing) {
    const IniFile missing(config_);
    EXPECT_TRUE(missing.ReadBool(Section, "Language", true));
    EXPECT_EQ(missing.ReadInteger(Section, "DataAcquistionSpeed", 0), 0);
    EXPECT_EQ(missing.ReadString(Section, "FileName", "data.csv"), "data.csv");
    // Neither constructing the object nor reading may leave a file behind.
    EXPECT_FALSE(fs::exists(config_));
    EXPECT_TRUE(NamesIn(dir_).empty());

    const fs::path folder = dir_ / "folder.ini";
    fs::create_directory(folder);
    const IniFile not_a_file(folder);
    EXPECT_EQ(not_a_file.ReadInteger(Section, "DataAcquistionSpeed", 3), 3);
}

// A folder, a FIFO or /dev/zero named as the settings file: defaults at once, and a write refused with the
// reason (the error box shows it), the entry left as it was.
TEST_F(IniFileTest, ANonRegularFileGivesDefaultsAndRefusesWritesWithTheReason) {
    fs::create_directory(dir_ / "folder.ini");
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never comes to an end,
    // so code that simply opened and read these would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.ini").c_str(), 0644), 0);
    const std::pair<fs::path, std::string> cases[] = {{dir_ / "folder.ini", "it is a folder"},
                                                      {dir_ / "pipe.ini", "it is a FIFO (named pipe)"},
                                                      {"/dev/zero", "it is a character device"}};
    for (const auto& [path, reason] : cases) {
        IniFile ini(path);
        EXPECT_EQ(ini.ReadInteger(Section, "DataAcquistionSpeed", 3), 3) << path;
        try {
            ini.WriteBool(Section, "SaveDate", true);
            ADD_FAILURE() << path << " was written";
        } catch (const IniWriteError& e) {
            // The message names just the path; what is wrong with it comes separately through
            // reason().
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string());
            EXPECT_EQ(e.reason(), reason);
        }
    }
    // Renaming a new file over the FIFO would succeed and turn it into a regular file, so the type
    // of the entry is checked after the refused write.
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.ini"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.ini"));
}

TEST_F(IniFileTest, AByteOrderMarkIsReadPastAndKept) {
    WriteBytes(config_, "\xEF\xBB\xBF[Options]\r\nLanguage=0\r\n");
    IniFile ini(config_);
    // If the mark were taken as part of the first line, [Options] would not be recognised and the
    // default true would come back instead of the stored 0.
    EXPECT_FALSE(ini.ReadBool(Section, "Language", true));
    ini.WriteBool(Section, "Language", true);
    EXPECT_EQ(ReadBytes(config_), "\xEF\xBB\xBF[Options]\r\nLanguage=1\r\n");
}

TEST_F(IniFileTest, ReadsLeaveTheFileUntouched) {
    WriteBytes(config_, ProgramFile);
    // Equal bytes alone would not reveal a rewrite with the same content; the modification time
    // can.
    const fs::file_time_type written = fs::last_write_time(config_);
    const IniFile ini(config_);
    (void)ini.ReadString(Section, "FileName", "data.csv");
    (void)ini.ReadBool("NewSection", "NewKey", true);
    EXPECT_EQ(ReadBytes(config_), ProgramFile);
    EXPECT_EQ(fs::last_write_time(config_), written);
    EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"config.ini"});
}

// Constructing the object creates nothing; the first write makes the file. Each later write adds
// its line at the end of the section, so the order of the calls is the order in the file. Booleans
// are stored as 1 and 0, and a new file gets \r\n line ends.
TEST_F(IniFileTest, FirstCloseCreatesTheFileWithCrLfInWriteOrder) {
    IniFile ini(config_);
    EXPECT_FALSE(fs::exists(config_));
    ini.WriteBool(Section, "Checkbox_DataAcquistion", false);
    ini.WriteInteger(Section, "DataAcquistionSpeed", -1);
    ini.WriteBool(Section, "SaveDate", true);
    ini.WriteBool(Section, "SaveTime", true);
    ini.WriteBool(Section, "SaveDataCnt", false);
    ini.WriteBool(Section, "SaveOutputs", true);
    ini.WriteBool(Section, "DINtrigger", false);
    ini.WriteBool(Section, "Language", true);
    EXPECT_EQ(ReadBytes(config_),
              "[Options]\r\n"
              "Checkbox_DataAcquistion=0\r\n"
              "DataAcquistionSpeed=-1\r\n"
              "SaveDate=1\r\n"
              "SaveTime=1\r\n"
              "SaveDataCnt=0\r\n"
              "SaveOutputs=1\r\n"
              "DINtrigger=0\r\n"
              "Language=1\r\n");
    EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"config.ini"});
}

// A hand-edited LF file: everything but the written lines must survive byte for byte.
constexpr std::string_view HandEdited =
    "# TZ480K-PC settings\n"
    "\n"
    "[Window]\n"
    "Left = 100\n"
    "Language=0\n"
    "\n"
    "[Options]\n"
    "; 0 = Polski, 1 = English\n"
    "Language = 0\n"
    "FileName=\"/home/user/run 1.csv\"\n"
    "\n"
    "; trailing remarks\n"
    "[Extra]\n"
    "Key=Value ; not a comment\n";

TEST_F(IniFileTest, WriteChangesOnlyItsOwnLine) {
    WriteBytes(config_, HandEdited);
    IniFile ini(config_);

    ini.WriteBool(Section, "Language", true);
    std::string expected(HandEdited);
    // The blanks around the = make this text match the line under [Options] and not Language=0
    // under [Window], which must stay. The write keeps those blanks and replaces the value alone.
    const std::string old_line = "Language = 0\n";
    expected.replace(expected.find(old_line), old_line.size(), "Language = 1\n");
    EXPECT_EQ(ReadBytes(config_), expected);

    ini.WriteInteger(Section, "DataAcquistionSpeed", 8);
    // A new key goes right after the last entry of its section, ahead of the blank line and the
    // remarks that precede [Extra]. It ends in \n, as the rest of this file does.
    const std::string after_file_name = "FileName=\"/home/user/run 1.csv\"\n";
    expected.insert(expected.find(after_file_name) + after_file_name.size(), "DataAcquistionSpeed=8\n");
    EXPECT_EQ(ReadBytes(config_), expected);

    // A section that is not there yet is added at the end of the file, set off by a blank line.
    ini.WriteString("Added", "Key", "v");
    expected += "\n[Added]\nKey=v\n";
    EXPECT_EQ(ReadBytes(config_), expected);
    EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"config.ini"});
}

TEST_F(IniFileTest, EveryOperationSeesTheFileAsItIsNow) {
    IniFile ini(config_);
    ini.WriteInteger(Section, "DataAcquistionSpeed", 2);
    // Stands for an edit by another program between two calls on the same object. A remembered
    // copy would give 2 instead of 5, and the next write would put the old speed back and lose
    // FileName.
    WriteBytes(config_, "[Options]\r\nDataAcquistionSpeed=5\r\nFileName=edited.csv\r\n");
    EXPECT_EQ(ini.ReadInteger(Section, "DataAcquistionSpeed", 0), 5);
    ini.WriteBool(Section, "SaveDate", false);
    EXPECT_EQ(ReadBytes(config_), "[Options]\r\nDataAcquistionSpeed=5\r\nFileName=edited.csv\r\nSaveDate=0\r\n");
}

TEST_F(IniFileTest, WriteKeepsPermissionBitsAndSymbolicLinks) {
    const fs::path real = dir_ / "real.ini";
    WriteBytes(real, "[Options]\nA=1\n");
    constexpr fs::perms OwnerAndGroupRead = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(real, OwnerAndGroupRead, fs::perm_options::replace);
    // The link's target is a bare file name, which is resolved from the folder the link is in.
    fs::create_symlink(real.filename(), config_);

    IniFile ini(config_);
    ini.WriteString(Section, "A", "2");
    // Renaming a new file over config_ would replace the link itself, leaving real.ini at A=1, and
    // a newly created file could come with other mode bits than 0640. symlink_status looks at the
    // link without following it.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(config_)));
    EXPECT_EQ(ReadBytes(real), "[Options]\nA=2\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask, OwnerAndGroupRead);
}

TEST_F(IniFileTest, ValueWithLineBreakIsRefusedAndInvalidNamesAreRejected) {
    WriteBytes(config_, ProgramFile);
    IniFile ini(config_);
    // Written as it is, this value would add a second line, Language=0, and so change another
    // setting. A bad value is an IniWriteError, a bad name std::invalid_argument.
    EXPECT_THROW(ini.WriteString(Section, "FileName", "a\nLanguage=0"), IniWriteError);
    EXPECT_THROW(ini.WriteString(Section, "FileName", "a\rb"), IniWriteError);
    // Blanks at either end of a key would not survive reading, since blanks around the key are not
    // part of it.
    const std::string_view bad_keys[] = {"", "a=b", " Lead", "Trail\t", "Two\nLines"};
    for (const std::string_view key : bad_keys) {
        EXPECT_THROW(ini.WriteBool(Section, key, true), std::invalid_argument) << "key \"" << key << "\"";
    }
    // The ] inside the name would close the section header too early.
    EXPECT_THROW(ini.WriteBool("Opt]ions", "Language", true), std::invalid_argument);
    EXPECT_EQ(ReadBytes(config_), ProgramFile);
}

// Keys whose line would read back as something else: a section header, a comment, another key.
TEST_F(IniFileTest, KeysThatWouldNotReadBackAreRefusedAndTheFileStays) {
    WriteBytes(config_, ProgramFile);
    IniFile ini(config_);
    // With the value 1, the key a=b would make the line a=b=1, which reads as key a with the value
    // b=1.
    const std::string_view refused[] = {"[Options]", "[x", ";Language", "#Language", "a=b", "=", "Language="};
    for (const std::string_view key : refused) {
        EXPECT_THROW(ini.WriteString(Section, key, "1"), std::invalid_argument) << "key \"" << key << "\"";
        EXPECT_THROW(ini.WriteInteger(Section, key, 1), std::invalid_argument) << "key \"" << key << "\"";
    }
    EXPECT_EQ(ReadBytes(config_), ProgramFile);
}

TEST_F(IniFileTest, BracketsAndCommentMarksInsideAKeyReadBack) {
    IniFile ini(config_);
    // These characters have a special meaning only at the start of a line, or for ] in a header,
    // so inside a key they are allowed. All four are written before the first is read, so each
    // must also survive the writes after it.
    const std::string_view accepted[] = {"a[1]", "a;b", "a#b", "x]"};
    for (const std::string_view key : accepted) {
        ini.WriteString(Section, key, std::string(key) + "-value");
    }
    for (const std::string_view key : accepted) {
        EXPECT_EQ(ini.ReadString(Section, key, "missing"), std::string(key) + "-value") << key;
    }
}

TEST_F(IniFileTest, MissingFolderFailsWithTheFullPath) {
    const fs::path path = dir_ / "gone" / "config.ini";
    IniFile ini(path);
    EXPECT_EQ(WriteErrorMessage(ini), "Unable to write to " + path.string());
    // A write does not make the missing folder on its way to failing.
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

TEST_F(IniFileTest, RelativePathIsReportedInFull) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    // Asked of the system after the change of folder, not built from dir_, because the current
    // folder comes back with symbolic links resolved and the temporary path may contain some.
    const fs::path expected = fs::current_path() / "gone" / "config.ini";
    IniFile ini(fs::path("gone") / "config.ini");
    const std::string message = WriteErrorMessage(ini);
    // The current folder belongs to the whole process, so it is put back before the check and
    // before TearDown deletes dir_.
    fs::current_path(previous);
    EXPECT_EQ(message, "Unable to write to " + expected.string());
}

TEST_F(IniFileTest, ReadOnlyFolderRefusesTheWriteAndStaysEmpty) {
    if (!PermissionBitsStopWrites()) {
        GTEST_SKIP() << PermissionsIgnored;
    }
    fs::permissions(dir_, ReadOnlyFolder, fs::perm_options::replace);
    IniFile ini(config_);
    EXPECT_EQ(WriteErrorMessage(ini), "Unable to write to " + config_.string());
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_TRUE(NamesIn(dir_).empty());
}

TEST_F(IniFileTest, ReadOnlyFolderRefusesRewritingAnExistingFile) {
    if (!PermissionBitsStopWrites()) {
        GTEST_SKIP() << PermissionsIgnored;
    }
    // The file itself stays writable here; the folder's mode alone must make the write fail, with
    // the old content whole and no temporary file left.
    WriteBytes(config_, HandEdited);
    fs::permissions(dir_, ReadOnlyFolder, fs::perm_options::replace);
    IniFile ini(config_);
    EXPECT_EQ(WriteErrorMessage(ini), "Unable to write to " + config_.string());
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(ReadBytes(config_), HandEdited);
    EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"config.ini"});
}

TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced) {
    if (!PermissionBitsStopWrites()) {
        GTEST_SKIP() << PermissionsIgnored;
    }
    WriteBytes(config_, HandEdited);
    // Replacing a file by renaming needs write permission on the folder, which is given here, and
    // not on the file. The file's own mode therefore has to be respected separately, or the
    // read-only file would be swapped for a new one.
    fs::permissions(config_, ReadOnlyFile, fs::perm_options::replace);
    IniFile ini(config_);
    EXPECT_EQ(WriteErrorMessage(ini), "Unable to write to " + config_.string());
    EXPECT_EQ(ReadBytes(config_), HandEdited);
    EXPECT_EQ(fs::status(config_).permissions() & fs::perms::mask, ReadOnlyFile);
    EXPECT_EQ(NamesIn(dir_), std::vector<std::string>{"config.ini"});
    // Reading still works, and the next write fails again rather than succeeding half-way.
    EXPECT_FALSE(ini.ReadBool(Section, "Language", true));
    EXPECT_EQ(WriteErrorMessage(ini), "Unable to write to " + config_.string());
}

}  // namespace
}  // namespace tz::inifile
