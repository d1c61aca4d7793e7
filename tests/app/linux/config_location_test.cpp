/*
 * Checks where the settings file goes, first as a pure choice from given facts, then with a real
 * window that reads and writes the file. The window tests go through start(), which sets
 * XDG_CONFIG_HOME, asks for the location and opens the form on it; closing the form then saves the
 * settings or shows an error box that FakeDialogs records. The environment variable belongs to the
 * whole process, so SetUp saves it and TearDown puts it back.
 */
#include "app/config_location.h"
#include "fake_backend.h"
#include "form_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <optional>

using namespace tz;

namespace {

// The facts go in and the expected answers come out, with no disk access, so paths such as
// /opt/tz/ need not exist.
struct ChoiceCase {
    const char* name;
    bool writable;
    bool installDir;
    const char* xdgConfigHome;
    const char* expectedPath;
    const char* expectedUserFolder;
};

// Empty because googletest needs a class of its own to bind the parameter type to.
class ConfigLocationChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ConfigLocationChoice, PicksTheFileForTheCircumstances) {
    const ChoiceCase& c = GetParam();
    const app::ConfigLocation location =
        app::ChooseConfigLocation({QStringLiteral("/opt/tz/"), c.writable, c.installDir,
                                   QString::fromUtf8(c.xdgConfigHome), QStringLiteral("/home/ala")});
    EXPECT_EQ(location.path, QString::fromUtf8(c.expectedPath));
    // QString treats null and empty as equal here, so "" in a case stands for no user folder to
    // make.
    EXPECT_EQ(location.userFolder, QString::fromUtf8(c.expectedUserFolder));
}

// For "/cfg/" the trailing slash must not double: the result is "/cfg/tz480k-pc", the same as for
// "/cfg". The last argument turns each case's name into part of the test name, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigLocationChoice,
    ::testing::Values(
        ChoiceCase{"WritableFolderBesideTheExecutable", true, false, "/cfg", "/opt/tz/config.ini", ""},
        ChoiceCase{"ReadOnlyFolderUsesXdgConfigHome", false, false, "/cfg", "/cfg/tz480k-pc/config.ini",
                   "/cfg/tz480k-pc"},
        ChoiceCase{"XdgConfigHomeWithTrailingSlash", false, false, "/cfg/", "/cfg/tz480k-pc/config.ini",
                   "/cfg/tz480k-pc"},
        ChoiceCase{"NoXdgConfigHomeMeansDotConfig", false, false, "", "/home/ala/.config/tz480k-pc/config.ini",
                   "/home/ala/.config/tz480k-pc"},
        ChoiceCase{"RelativeXdgConfigHomeIsIgnored", false, false, "cfg", "/home/ala/.config/tz480k-pc/config.ini",
                   "/home/ala/.config/tz480k-pc"},
        // Root may write the folder it installed the program to; the file still goes to root's own folder.
        ChoiceCase{"InstallFolderWritableByRoot", true, true, "", "/home/ala/.config/tz480k-pc/config.ini",
                   "/home/ala/.config/tz480k-pc"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Plain joining of "/" and "/.config" would give "//.config".
TEST(ConfigLocation, HomeAtTheRootFolderGivesNoDoubleSlash) {
    // Root without $HOME: Qt gives "/" as the home folder.
    EXPECT_EQ(
        app::ChooseConfigLocation({QStringLiteral("/opt/tz/"), false, false, QString(), QStringLiteral("/")}).path,
        QStringLiteral("/.config/tz480k-pc/config.ini"));
}

// The window with the settings file LocateConfigFile picks for an executable in `exeDir` (whose
// writability the test decides) and a user configuration base of the test's choice.
class ConfigLocationTest : public test::FormFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(home.isValid());
        savedXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME") ? std::optional<QByteArray>(qgetenv("XDG_CONFIG_HOME"))
                                                                : std::nullopt;
    }
    // Permissions and environment are restored first; the base class then destroys the window.
    // That has to happen here, because backend is a member of this class and would otherwise be
    // destroyed before the base's form that uses it.
    void TearDown() override {
        if (!lockedFolder.isEmpty()) {
            QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // A variable that was unset is removed again rather than left empty, as the two are
        // different states.
        if (savedXdg) {
            qputenv("XDG_CONFIG_HOME", *savedXdg);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
        test::FormFixture::TearDown();
    }

    // Stands in for createForm, which passes no settings path. The current folder stays as it was,
    // so the base TearDown has none to restore.
    app::ConfigLocation start(const QString& xdgConfigHome, bool exeDirWritable) {
        // Must come before LocateConfigFile, which is given the base folder in no other way.
        qputenv("XDG_CONFIG_HOME", xdgConfigHome.toUtf8());
        const QString exeDir = dir.path() + QLatin1Char('/');
        // The fake probe answers for the executable's folder, so the test needs no folder that is
        // really read-only.
        const app::ConfigLocation location =
            app::LocateConfigFile(exeDir, [exeDirWritable](const QString&) { return exeDirWritable; });
        form = std::make_unique<app::TForm1>(app::TForm1Services{backend, dialogs, exeDir, separators, location.path});
        return location;
    }
    // A newline at the end of the memo would make this an empty string.
    QString infoLastLine() const { return form->Info.Memo_Info->toPlainText().split(QLatin1Char('\n')).last(); }

    // Whether permission bits hold for this user (they do not for root).
    static bool permissionsHold(const QString& folder) {
        // Opening for writing creates the file, so success proves that the folder accepts new
        // files. The probe is removed again; if it was refused, there is nothing to remove.
        QFile probe(folder + QStringLiteral("/probe"));
        const bool refused = !probe.open(QIODevice::WriteOnly);
        probe.remove();
        return refused;
    }

    test::FakeBackend backend;
    QTemporaryDir home;
    // Empty optional: the variable was not set at all. An empty value inside it: it was set to
    // nothing.
    std::optional<QByteArray> savedXdg;
    QString lockedFolder;  // made read-only by the test; writable again at the end
};

TEST_F(ConfigLocationTest, WritableFolderBesideTheExecutableKeepsTheFileThere) {
    const app::ConfigLocation location = start(home.path(), true);
    EXPECT_EQ(location.path, dir.filePath(QStringLiteral("config.ini")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("tz480k-pc")))) << "no user folder made";
    EXPECT_EQ(infoLastLine(), QStringLiteral("Plik ustawień: ") + location.path);
    // Closing is what saves, so the file is checked after it.
    form->close();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(QFile::exists(location.path));
}

TEST_F(ConfigLocationTest, ReadOnlyFolderMakesTheMissingUserFolderAndKeepsTheOptionsThere) {
    const QString base = home.filePath(QStringLiteral("nested/config"));  // missing, two levels deep
    const QString file = base + QStringLiteral("/tz480k-pc/config.ini");
    EXPECT_EQ(start(base, false).path, file);
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/tz480k-pc")).isDir());
    EXPECT_EQ(infoLastLine(), QStringLiteral("Plik ustawień: ") + file);
    form->Acquisition.Checkbox_DIN->setChecked(true);
    form->close();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("config.ini"))));
    // The first window is gone before the second starts, so the tick can come only from the file.
    form.reset();

    start(base, false);
    EXPECT_TRUE(form->Acquisition.Checkbox_DIN->isChecked()) << "read back from the user folder";
}

TEST_F(ConfigLocationTest, UserFolderThatCannotBeMadeIsNamedInTheErrorBoxAtClose) {
    // Not even root may make a folder under /proc.
    const app::ConfigLocation location = start(QStringLiteral("/proc"), false);
    // The failed folder does not change the chosen path; the trouble shows at closing.
    EXPECT_EQ(location.path, QStringLiteral("/proc/tz480k-pc/config.ini"));
    form->show();
    EXPECT_TRUE(form->close()) << "the window closes all the same";
    // An assertion that ends the test, since boxes[0] on an empty vector would be undefined.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Unable to write to /proc/tz480k-pc/config.ini: No such file or directory."));
}

TEST_F(ConfigLocationTest, ReadOnlyUserFolderIsNamedInTheErrorBoxAtClose) {
    const QString folder = home.filePath(QStringLiteral("tz480k-pc"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Noted before the permissions change, so TearDown unlocks the folder however the test ends, a
    // skip included.
    lockedFolder = folder;
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    if (!permissionsHold(folder)) {
        GTEST_SKIP() << "permission bits do not hold for this user (root); the test runs again as nobody";
    }
    start(home.path(), false);
    form->show();
    EXPECT_TRUE(form->close());
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // Here the folder exists but refuses the file, hence a different reason from the /proc case,
    // where the folder is missing.
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Unable to write to ") + folder + QStringLiteral("/config.ini: Permission denied."));
}

TEST(ConfigLocation, ProbeTellsWritableFoldersFromMissingOnesAndFiles) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString file = temp.filePath(QStringLiteral("file"));
    // The temporary QFile closes at the end of the statement and leaves an empty file behind.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(app::IsWritableFolder(temp.path()));
    // The slash form matters because the executable's folder is passed with one.
    EXPECT_TRUE(app::IsWritableFolder(temp.path() + QLatin1Char('/')));
    EXPECT_FALSE(app::IsWritableFolder(temp.filePath(QStringLiteral("gone"))));
    EXPECT_FALSE(app::IsWritableFolder(file));
}

}  // namespace
