#include "userfile/user_file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace tz::userfile {
namespace {

namespace fs = std::filesystem;
using Fault = FileResult::Fault;

constexpr std::size_t TenMegabytes = 10 * 1000 * 1000;
const std::string OldText = "old text\n";
const std::string NewText = "[TZ480K]\nP1=1\n";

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

// Everything about a folder's entries that a write could change: kind, mode, owner, content or link target.
struct Entry {
    char kind;
    unsigned mode;
    uid_t owner;
    gid_t group;
    std::string content;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot Take(const fs::path& dir) {
    Snapshot snapshot;
    for (const auto& entry : fs::directory_iterator(dir)) {
        struct stat status {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0);
        Entry e{'?', status.st_mode & 07777u, status.st_uid, status.st_gid, {}};
        if (S_ISREG(status.st_mode)) {
            e.kind = 'f';
            if (::access(entry.path().c_str(), R_OK) == 0) {
                e.content = ReadBytes(entry.path());
            }
        } else if (S_ISLNK(status.st_mode)) {
            e.kind = 'l';
            e.content = fs::read_symlink(entry.path()).string();
        } else if (S_ISDIR(status.st_mode)) {
            e.kind = 'd';
        } else if (S_ISFIFO(status.st_mode)) {
            e.kind = 'p';
        }
        snapshot[entry.path().filename().string()] = e;
    }
    return snapshot;
}

bool PermissionBitsStopUs() {
    return ::geteuid() != 0;
}

// The owner of the files the tests give away: as root (where CI runs) user and group nobody (65534), so that
// a write which kept its own owner would show; otherwise the user's own.
uid_t GivenOwner() {
    return ::geteuid() == 0 ? 65534 : ::geteuid();
}
gid_t GivenGroup() {
    return ::geteuid() == 0 ? 65534 : ::getegid();
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class UserFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tz-userfile-XXXXXX";
        const char* made = ::mkdtemp(name);
        ASSERT_NE(made, nullptr);
        dir_ = made;
    }
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                            ignored);
        }
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

// One kind of file the user may name, how it is made, and what reading and writing it must give.
struct KindCase {
    const char* name;
    // Makes the entry in `dir` and gives the path the user names.
    std::function<std::string(const fs::path& dir)> make;
    Fault readFault;
    std::string readBytes;  // when read succeeds
    Fault writeFault;
    // After a successful write: what must hold beyond the new content at `written`. Empty for refusals,
    // after which the folder must be exactly as before.
    std::function<void(const fs::path& dir)> afterWrite;
};

std::string MakeRegular(const fs::path& dir) {
    WriteBytes(dir / "rig.ini", OldText);
    fs::permissions(dir / "rig.ini", fs::perms(0640), fs::perm_options::replace);
    EXPECT_EQ(::chown((dir / "rig.ini").c_str(), GivenOwner(), GivenGroup()), 0) << std::strerror(errno);
    return (dir / "rig.ini").string();
}

TEST_F(UserFileTest, EachKindOfFileIsReadAndWrittenAsItShouldBe) {
    const KindCase cases[] = {
        {"regular file, mode 640", MakeRegular, Fault::None, OldText, Fault::None,
         [](const fs::path& dir) {
             EXPECT_EQ(ReadBytes(dir / "rig.ini"), NewText);
             EXPECT_EQ(fs::status(dir / "rig.ini").permissions(), fs::perms(0640)) << "the mode is kept";
             struct stat status {};
             ASSERT_EQ(::stat((dir / "rig.ini").c_str(), &status), 0);
             EXPECT_EQ(status.st_uid, GivenOwner()) << "the owner is kept";
             EXPECT_EQ(status.st_gid, GivenGroup()) << "the group is kept";
             EXPECT_EQ(Names(dir), std::vector<std::string>{"rig.ini"}) << "no temporary file is left";
         }},
        {"symbolic link to a regular file",
         [](const fs::path& dir) {
             fs::create_directory(dir / "real");
             WriteBytes(dir / "real" / "target.ini", OldText);
             fs::permissions(dir / "real" / "target.ini", fs::perms(0600), fs::perm_options::replace);
             fs::create_symlink("real/target.ini", dir / "link.ini");
             return (dir / "link.ini").string();
         },
         Fault::None, OldText, Fault::None,
         [](const fs::path& dir) {
             EXPECT_TRUE(fs::is_symlink(dir / "link.ini")) << "the link stays a link";
             EXPECT_EQ(fs::read_symlink(dir / "link.ini"), "real/target.ini");
             EXPECT_EQ(ReadBytes(dir / "real" / "target.ini"), NewText);
             EXPECT_EQ(fs::status(dir / "real" / "target.ini").permissions(), fs::perms(0600));
             EXPECT_EQ(fs::directory_iterator(dir / "real")->path().filename(), "target.ini")
                 << "the temporary file was made in the target's folder and is gone";
         }},
        {"dangling symbolic link",
         [](const fs::path& dir) {
             fs::create_symlink("made.ini", dir / "link.ini");
             return (dir / "link.ini").string();
         },
         Fault::Missing, "", Fault::None,
         [](const fs::path& dir) {
             EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
             EXPECT_EQ(ReadBytes(dir / "made.ini"), NewText) << "the file the link names is made";
         }},
        {"FIFO",
         [](const fs::path& dir) {
             EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
             return (dir / "pipe").string();
         },
         Fault::NotRegular, "", Fault::NotRegular, nullptr},
        {"folder",
         [](const fs::path& dir) {
             fs::create_directory(dir / "folder.ini");
             return (dir / "folder.ini").string();
         },
         Fault::NotRegular, "", Fault::NotRegular, nullptr},
        {"symbolic link to a folder",
         [](const fs::path& dir) {
             fs::create_directory(dir / "folder");
             fs::create_directory_symlink("folder", dir / "link");
             return (dir / "link").string();
         },
         Fault::NotRegular, "", Fault::NotRegular, nullptr},
        {"missing file", [](const fs::path& dir) { return (dir / "new.ini").string(); }, Fault::Missing, "",
         Fault::None,
         [](const fs::path& dir) {
             EXPECT_EQ(ReadBytes(dir / "new.ini"), NewText);
             const mode_t mask = ::umask(0);
             ::umask(mask);
             EXPECT_EQ(static_cast<unsigned>(fs::status(dir / "new.ini").permissions()), 0666u & ~mask);
         }},
        {"file in a missing folder", [](const fs::path& dir) { return (dir / "gone" / "new.ini").string(); },
         Fault::Missing, "", Fault::System, nullptr},
        {"file with a byte-order mark",
         [](const fs::path& dir) {
             WriteBytes(dir / "notepad.ini", "\xEF\xBB\xBF[TZ480K]\r\nP1=2\r\n");
             return (dir / "notepad.ini").string();
         },
         Fault::None, "[TZ480K]\r\nP1=2\r\n", Fault::None,
         [](const fs::path& dir) { EXPECT_EQ(ReadBytes(dir / "notepad.ini"), NewText) << "written as given"; }},
        {"file of 10 MB",
         [](const fs::path& dir) {
             WriteBytes(dir / "big.ini", std::string(TenMegabytes, 'x'));
             return (dir / "big.ini").string();
         },
         Fault::TooLarge, "", Fault::None, [](const fs::path& dir) { EXPECT_EQ(ReadBytes(dir / "big.ini"), NewText); }},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string path = c.make(dir_);

        const ReadResult read = ReadUserFile(path, ConfigFileLimit);
        EXPECT_EQ(read.fault, c.readFault) << read.message;
        if (read.ok()) {
            EXPECT_EQ(read.bytes, c.readBytes);
        } else {
            EXPECT_TRUE(read.bytes.empty());
            EXPECT_EQ(read.message.rfind("cannot read " + path + ": ", 0), 0u) << read.message;
        }

        const Snapshot before = Take(dir_);
        const FileResult written = WriteUserFile(path, NewText);
        EXPECT_EQ(written.fault, c.writeFault) << written.message;
        if (c.afterWrite) {
            c.afterWrite(dir_);
        } else {
            EXPECT_EQ(written.message.rfind("cannot write " + path + ": ", 0), 0u) << written.message;
            EXPECT_EQ(Take(dir_), before) << "a refused write changes nothing";
        }
    }
}

TEST_F(UserFileTest, TheRefusalSaysWhatTheFileIs) {
    fs::create_directory(dir_ / "folder.ini");
    EXPECT_EQ(ReadUserFile((dir_ / "folder.ini").string(), ConfigFileLimit).message,
              "cannot read " + (dir_ / "folder.ini").string() + ": it is a folder");
    EXPECT_EQ(WriteUserFile((dir_ / "folder.ini").string(), NewText).reason,
              "it is a folder; only a regular file is written");
    EXPECT_EQ(ReadUserFile("/dev/zero", ConfigFileLimit).reason, "it is a character device");
    WriteBytes(dir_ / "big.ini", std::string(ConfigFileLimit + 1, 'x'));
    EXPECT_EQ(ReadUserFile((dir_ / "big.ini").string(), ConfigFileLimit).reason,
              "it is larger than 1 MiB, too large for this kind of file");
}

TEST_F(UserFileTest, ALimitFitsTheKindOfFile) {
    WriteBytes(dir_ / "table.csv", std::string(TenMegabytes, 'x'));
    const ReadResult table = ReadUserFile((dir_ / "table.csv").string(), TableFileLimit);
    ASSERT_TRUE(table.ok()) << table.message;
    EXPECT_EQ(table.bytes.size(), TenMegabytes);
    WriteBytes(dir_ / "exact.ini", std::string(ConfigFileLimit, 'x'));
    EXPECT_TRUE(ReadUserFile((dir_ / "exact.ini").string(), ConfigFileLimit).ok()) << "the limit itself is allowed";
}

// Devices are left alone: /dev/null would swallow the text, /dev/full would become a plain file as root.
TEST_F(UserFileTest, DevicesAreNeverWrittenNorReplaced) {
    for (const char* device : {"/dev/null", "/dev/full", "/dev/zero"}) {
        SCOPED_TRACE(device);
        struct stat before {};
        ASSERT_EQ(::stat(device, &before), 0);
        const FileResult written = WriteUserFile(device, NewText);
        EXPECT_EQ(written.fault, Fault::NotRegular);
        EXPECT_EQ(written.reason, "it is a character device; only a regular file is written");
        struct stat after {};
        ASSERT_EQ(::stat(device, &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(ReadUserFile(device, ConfigFileLimit).fault, Fault::NotRegular) << "read refused at once";
    }
}

TEST_F(UserFileTest, ASymbolicLinkToADeviceIsRefused) {
    fs::create_symlink("/dev/full", dir_ / "full.ini");
    const FileResult written = WriteUserFile((dir_ / "full.ini").string(), NewText);
    EXPECT_EQ(written.fault, Fault::NotRegular);
    EXPECT_TRUE(fs::is_symlink(dir_ / "full.ini"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(UserFileTest, ALoopOfLinksIsRefused) {
    fs::create_symlink("b", dir_ / "a");
    fs::create_symlink("a", dir_ / "b");
    const Snapshot before = Take(dir_);
    EXPECT_EQ(WriteUserFile((dir_ / "a").string(), NewText).error, ELOOP);
    EXPECT_EQ(ReadUserFile((dir_ / "a").string(), ConfigFileLimit).error, ELOOP);
    EXPECT_EQ(Take(dir_), before);
}

// Root passes every permission check; tests/run_as_unprivileged_user runs these as user nobody.
TEST_F(UserFileTest, NoAccessFileIsNeitherReadNorReplaced) {
    if (!PermissionBitsStopUs()) {
        GTEST_SKIP() << "root ignores permission bits";
    }
    const std::string path = MakeRegular(dir_);
    fs::permissions(path, fs::perms::none, fs::perm_options::replace);
    EXPECT_EQ(ReadUserFile(path, ConfigFileLimit).error, EACCES);
    const Snapshot before = Take(dir_);
    const FileResult written = WriteUserFile(path, NewText);
    EXPECT_EQ(written.error, EACCES);
    EXPECT_EQ(written.message, "cannot write " + path + ": Permission denied");
    EXPECT_EQ(Take(dir_), before) << "the folder may be writable, but the file is not replaced";
    fs::permissions(path, fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_EQ(WriteUserFile(path, NewText).error, EACCES) << "a read-only file is not replaced either";
    EXPECT_EQ(ReadBytes(path), OldText);
}

TEST_F(UserFileTest, NoAccessFolderTakesNoNewFile) {
    if (!PermissionBitsStopUs()) {
        GTEST_SKIP() << "root ignores permission bits";
    }
    const std::string path = MakeRegular(dir_);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const FileResult written = WriteUserFile(path, NewText);
    EXPECT_EQ(written.error, EACCES);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(ReadBytes(path), OldText);
    EXPECT_EQ(Take(dir_).size(), 1u) << "no temporary file left";
}

// A full disk shows up while the new file is written; the old content must survive it.
TEST_F(UserFileTest, AFailedWriteLeavesTheOldContent) {
    const std::string path = MakeRegular(dir_);
    // The file size limit makes the write fail as a full disk would, without needing one.
    const std::string huge(2 * 1024 * 1024, 'z');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            1024 * 1024, 1024 * 1024
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const FileResult written = WriteUserFile(path, huge);
        ::_exit(written.error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed with EFBIG";
    EXPECT_EQ(ReadBytes(path), OldText);
    EXPECT_EQ(Take(dir_).size(), 1u) << "no temporary file left";
}

// Appending: what a file of every kind gives. A link is followed and stays a link; FIFOs and devices are
// refused before they are opened (a FIFO without a reader would block the open); a file the user may only
// write is appended to as it stands.
TEST_F(UserFileTest, AppendsOnlyToRegularFiles) {
    WriteBytes(dir_ / "runs.csv", "H\r\na\r\n");
    fs::create_symlink("runs.csv", dir_ / "link.csv");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    ASSERT_TRUE(AppendUserFile((dir_ / "link.csv").string(), "H\r\n", "b\r\n").ok());
    EXPECT_EQ(ReadBytes(dir_ / "runs.csv"), "H\r\na\r\nb\r\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
    ASSERT_TRUE(AppendUserFile((dir_ / "new.csv").string(), "H\r\n", "a\r\n").ok());
    EXPECT_EQ(ReadBytes(dir_ / "new.csv"), "H\r\na\r\n");

    fs::create_symlink("/dev/zero", dir_ / "zero.csv");
    const Snapshot before = Take(dir_);
    for (const std::string& path : {(dir_ / "fifo").string(), std::string("/dev/zero"), std::string("/dev/full"),
                                    (dir_ / "zero.csv").string(), dir_.string()}) {
        SCOPED_TRACE(path);
        const FileResult appended = AppendUserFile(path, "H\r\n", "a\r\n");
        EXPECT_EQ(appended.fault, Fault::NotRegular);
        EXPECT_EQ(appended.error, 0);  // no errno: the system was not asked
        EXPECT_NE(appended.message.find(path), std::string::npos) << appended.message;
    }
    EXPECT_EQ(Take(dir_), before);
    EXPECT_EQ(AppendUserFile((dir_ / "none" / "runs.csv").string(), "H\r\n", "a\r\n").error, ENOENT);

    if (PermissionBitsStopUs()) {
        WriteBytes(dir_ / "locked.csv", "x");
        fs::permissions(dir_ / "locked.csv", fs::perms::none, fs::perm_options::replace);
        EXPECT_EQ(AppendUserFile((dir_ / "locked.csv").string(), "", "a").error, EACCES);
        fs::permissions(dir_ / "locked.csv", fs::perms::owner_write, fs::perm_options::replace);
        EXPECT_TRUE(AppendUserFile((dir_ / "locked.csv").string(), "", "a").ok());
    }
}

// A full disk takes part of an append: the file is left as it was, not with half a line.
TEST_F(UserFileTest, AFailedAppendLeavesTheFileAsItWas) {
    WriteBytes(dir_ / "runs.csv", "H\r\na\r\n");
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = was;
        small.rlim_cur = 12;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const FileResult appended = AppendUserFile((dir_ / "runs.csv").string(), "H\r\n", "bbbbbbbbbbbb\r\n");
        std::_Exit(appended.fault == Fault::System && appended.error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(dir_ / "runs.csv"), "H\r\na\r\n");
}

}  // namespace
}  // namespace tz::userfile
