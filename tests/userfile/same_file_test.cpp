// Two names of one file, told apart from two files: the check that keeps an export off a file in use.
#include "userfile/same_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class SameFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tz480k-same-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        std::ofstream(path("log.csv")) << "1;100\n";
        std::ofstream(path("other.csv")) << "1;100\n";  // the same bytes, another file
    }
    void TearDown() override { fs::remove_all(dir_); }

    [[nodiscard]] std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Makes a symbolic link; false where the system does not let the test make one.
    bool symlink(const std::string& target, const std::string& link) const {
        std::error_code error;
        fs::create_symlink(target, link, error);
        return !error;
    }

    fs::path dir_;
};

TEST_F(SameFileTest, NamesOfOneFileAgreeAndOtherFilesDoNot) {
    std::error_code error;
    fs::create_hard_link(path("log.csv"), path("hard.csv"), error);
    const bool hardLink = !error;
    const bool links = symlink(path("log.csv"), path("soft.csv")) && symlink(path("sub"), path("folder-link")) &&
                       symlink(path("not-yet.csv"), path("dangling.csv"));
    struct Case {
        std::string a;
        std::string b;
        bool same;
        bool needsLinks;
        bool needsHardLink;
    };
    const Case cases[] = {
        {path("log.csv"), path("log.csv"), true, false, false},
        {path("log.csv"), path("sub/../log.csv"), true, false, false},
        {path("log.csv"), path("other.csv"), false, false, false},
        {path("log.csv"), path("hard.csv"), true, false, true},
        {path("soft.csv"), path("log.csv"), true, true, false},
        {path("soft.csv"), path("other.csv"), false, true, false},
        // Files that do not exist yet: by their names, links on the way resolved.
        {path("new.csv"), path("sub/../new.csv"), true, false, false},
        {path("new.csv"), path("newer.csv"), false, false, false},
        {path("sub/new.csv"), path("folder-link/new.csv"), true, true, false},
        {path("dangling.csv"), path("not-yet.csv"), true, true, false},
        // One that exists and one that does not are never one file.
        {path("log.csv"), path("new.csv"), false, false, false},
        {path("new.csv"), path("log.csv"), false, false, false},
        {"", "", false, false, false},
        {path("log.csv"), "", false, false, false},
    };
    for (const Case& c : cases) {
        if ((c.needsLinks && !links) || (c.needsHardLink && !hardLink)) {
            continue;
        }
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(tz::userfile::SameFile(c.a, c.b), c.same);
        EXPECT_EQ(tz::userfile::SameFile(c.b, c.a), c.same);
    }
}

// A relative name is taken from the current folder, as the program opens it.
TEST_F(SameFileTest, ARelativeNameIsTakenFromTheCurrentFolder) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_ / "sub");
    EXPECT_TRUE(tz::userfile::SameFile("../log.csv", path("log.csv")));
    EXPECT_TRUE(tz::userfile::SameFile("runs.csv", path("sub/runs.csv")));
    EXPECT_FALSE(tz::userfile::SameFile("log.csv", path("log.csv")));
    EXPECT_EQ(tz::userfile::ResolvedName("runs.csv"), fs::weakly_canonical(dir_ / "sub" / "runs.csv").string());
    fs::current_path(before);
}

}  // namespace
