/*
 * Checks how the main window reads config.ini when it is created and writes it when it is closed.
 * A test hands createForm an ini text, or none, compares the widgets with the expected values, and
 * where writing matters closes the form and looks at the file's bytes or at the boxes recorded in
 * dialogs. The order counts, since the options reach the file only at close(). The parameterized
 * cases cover reading alone, one ini text each.
 */
#include "fake_backend.h"
#include "form_fixture.h"
#include "test_system.h"
#include "widgets/flag_combo_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>

using namespace tz;

namespace {

class SettingsTest : public test::FormFixture {
protected:
    test::FakeBackend backend;

    QString iniPath() const { return dir.filePath(QStringLiteral("config.ini")); }
    QByteArray iniBytes() const {
        QFile file(iniPath());
        // Opened without text mode, so the line ends come back as they are on disk; a file that
        // cannot be opened gives an empty array, which fails the comparisons.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(SettingsTest, FirstStartShowsTheDefaultsCreatesNoFileAndTheCloseWritesTheEightKeysInOrder) {
    createForm(backend);
    EXPECT_FALSE(form->Acquisition.Checkbox_Acquistion->isChecked());
    EXPECT_EQ(form->Acquisition.ComboBox_AcquistionTime->currentIndex(), 0);
    EXPECT_EQ(form->Acquisition.ComboBox_AcquistionTime->currentText(), QStringLiteral("100 / s."));
    EXPECT_TRUE(form->Acquisition.ComboBox_AcquistionTime->isEnabled());
    EXPECT_EQ(form->Acquisition.Edit_FileName->text(), QStringLiteral("data.csv"));
    EXPECT_TRUE(form->Acquisition.Checkbox_SaveDate->isChecked());
    EXPECT_TRUE(form->Acquisition.Checkbox_SaveTime->isChecked());
    EXPECT_TRUE(form->Acquisition.Checkbox_SaveDataCnt->isChecked());
    EXPECT_TRUE(form->Acquisition.Checkbox_SaveOutput->isChecked());
    EXPECT_FALSE(form->Acquisition.Checkbox_DIN->isChecked());
    EXPECT_EQ(form->Connection.siLangCombo1->currentIndex(), 1) << "English without the key";
    // Has to come before close(), which makes the file itself.
    EXPECT_FALSE(QFile::exists(iniPath())) << "reading never creates the file";

    EXPECT_TRUE(form->close());
    EXPECT_TRUE(dialogs.boxes.empty());
    // A new file gets CRLF line ends. Check boxes are stored as 0 or 1 and the two combo boxes as
    // their index, so the untouched window gives speed 0 and language 1. The name data.csv is
    // shown, but no FileName key is written for it.
    EXPECT_EQ(iniBytes(), QByteArray("[Options]\r\n"
                                     "Checkbox_DataAcquistion=0\r\n"
                                     "DataAcquistionSpeed=0\r\n"
                                     "SaveDate=1\r\n"
                                     "SaveTime=1\r\n"
                                     "SaveDataCnt=1\r\n"
                                     "SaveOutputs=1\r\n"
                                     "DINtrigger=0\r\n"
                                     "Language=1\r\n"));
}

TEST_F(SettingsTest, StoredOptionsComeBackAtTheNextStart) {
    createForm(backend);
    // Each value set here differs from its default, so an option that was not stored would show
    // below; SaveDate is left alone to show that its neighbours do not disturb it.
    form->Acquisition.Checkbox_Acquistion->setChecked(true);
    form->Acquisition.ComboBox_AcquistionTime->setCurrentIndex(4);
    form->Acquisition.Checkbox_SaveTime->setChecked(false);
    form->Acquisition.Checkbox_SaveOutput->setChecked(false);
    form->Connection.siLangCombo1->setCurrentIndex(0);
    form->close();
    form.reset();

    createForm(backend);
    EXPECT_TRUE(form->Acquisition.Checkbox_Acquistion->isChecked());
    EXPECT_EQ(form->Acquisition.ComboBox_AcquistionTime->currentIndex(), 4);
    EXPECT_TRUE(form->Acquisition.Checkbox_SaveDate->isChecked());
    EXPECT_FALSE(form->Acquisition.Checkbox_SaveTime->isChecked());
    EXPECT_FALSE(form->Acquisition.Checkbox_SaveOutput->isChecked());
    EXPECT_EQ(form->Connection.siLangCombo1->currentIndex(), 0);
}

// One ini text and what the window must show for it. A speed of -1 stands for a list with nothing
// selected.
struct ReadCase {
    const char* name;
    const char* ini;
    int language;
    int speed;
    const char* fileName;
    bool saveDate;
    bool din;
};

class SettingsReadTest : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsReadTest, ValuesAsTheFileGivesThem) {
    const ReadCase& c = GetParam();
    createForm(backend, QByteArray(c.ini));
    EXPECT_EQ(form->Connection.siLangCombo1->currentIndex(), c.language);
    EXPECT_EQ(form->Acquisition.ComboBox_AcquistionTime->currentIndex(), c.speed);
    EXPECT_EQ(form->Acquisition.Edit_FileName->text(), QString::fromUtf8(c.fileName));
    EXPECT_EQ(form->Acquisition.Checkbox_SaveDate->isChecked(), c.saveDate);
    EXPECT_EQ(form->Acquisition.Checkbox_DIN->isChecked(), c.din);
    // The trigger mode disables the speed list but does not clear it: TriggerMode reads
    // DINtrigger=1 and still shows the stored index 3.
    EXPECT_EQ(form->Acquisition.ComboBox_AcquistionTime->isEnabled(), !c.din);
    // isVisibleTo tells whether the box would show if the form did, so the check does not depend
    // on the form being shown.
    EXPECT_FALSE(form->Acquisition.Checkbox_DIN->isVisibleTo(form.get())) << "hidden until the meter says otherwise";
}

// Words in place of numbers leave the default: Language=Polski gives 1, SaveDate=no stays on.
// Language=2 ends at 1 too, while a speed of 9 or -1 selects nothing. An empty FileName counts as
// given and clears the box, quotes around a name are dropped, and a key under [Other] is ignored.
// The name field becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsReadTest,
    ::testing::Values(
        ReadCase{"LanguageTwo", "[Options]\nLanguage=2\n", 1, 0, "data.csv", true, false},
        ReadCase{"LanguageHex", "[options]\nlanguage = 0x1\n", 1, 0, "data.csv", true, false},
        ReadCase{"LanguageZero", "[Options]\r\nLanguage=0\r\n", 0, 0, "data.csv", true, false},
        ReadCase{"LanguageWord", "[Options]\nLanguage=Polski\n", 1, 0, "data.csv", true, false},
        ReadCase{"SaveDateWord", "[Options]\nSaveDate=no\n", 1, 0, "data.csv", true, false},
        ReadCase{"SaveDateZero", "[Options]\nSaveDate=0\n", 1, 0, "data.csv", false, false},
        ReadCase{"SpeedBeyondTheList", "[Options]\nDataAcquistionSpeed=9\n", 1, -1, "data.csv", true, false},
        ReadCase{"SpeedNegative", "[Options]\nDataAcquistionSpeed=-1\n", 1, -1, "data.csv", true, false},
        ReadCase{"EmptyFileName", "[Options]\nFileName=\n", 1, 0, "", true, false},
        ReadCase{"QuotedFileName", "[Options]\nFileName=\"/tmp/pomiary 1.csv\"\n", 1, 0, "/tmp/pomiary 1.csv", true,
                 false},
        ReadCase{"TriggerMode", "[Options]\nDINtrigger=1\nDataAcquistionSpeed=3\n", 1, 3, "data.csv", true, true},
        ReadCase{"OtherSectionOnly", "[Other]\nLanguage=0\n", 1, 0, "data.csv", true, false}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, AnUnselectedSpeedIsWrittenBackAsMinusOne) {
    createForm(backend, "[Options]\nDataAcquistionSpeed=9\n");
    form->close();
    // The 9 that was read is not kept: the box had no selection, and its index -1 is saved. The
    // bare line feed also shows that a file with LF line ends keeps them.
    EXPECT_TRUE(iniBytes().contains("DataAcquistionSpeed=-1\n"));
}

TEST_F(SettingsTest, OtherSectionsCommentsAndOrderSurviveTheClose) {
    const QByteArray before =
        "; written by hand\n"
        "[Display]\n"
        "Zoom=2\n"
        "\n"
        "[Options]\n"
        "Language=0\n"
        "; keep me\n"
        "FileName=C:\\pomiary\\a.csv\n"
        "SaveDate=0\n"
        "\n"
        "[Zzz]\n"
        "x=1\n";
    createForm(backend, before);
    form->close();
    // Keys already there keep their place, and FileName its text. The six missing ones go in after
    // the section's last key, before the blank line, in the order a new file has them.
    EXPECT_EQ(iniBytes(), QByteArray("; written by hand\n"
                                     "[Display]\n"
                                     "Zoom=2\n"
                                     "\n"
                                     "[Options]\n"
                                     "Language=0\n"
                                     "; keep me\n"
                                     "FileName=C:\\pomiary\\a.csv\n"
                                     "SaveDate=0\n"
                                     "Checkbox_DataAcquistion=0\n"
                                     "DataAcquistionSpeed=0\n"
                                     "SaveTime=1\n"
                                     "SaveDataCnt=1\n"
                                     "SaveOutputs=1\n"
                                     "DINtrigger=0\n"
                                     "\n"
                                     "[Zzz]\n"
                                     "x=1\n"));
}

TEST_F(SettingsTest, AFolderThatCannotBeWrittenShowsTheErrorAndStillLetsTheWindowClose) {
    ASSERT_TRUE(dir.isValid());
    // A folder that is gone, and one that refuses new files even to root (tests may run as root, for whom
    // permission bits do not count).
    QStringList folders{dir.path() + QStringLiteral("/gone/")};
    if (!test::FolderWithoutNewFiles().isEmpty()) {
        folders.append(test::FolderWithoutNewFiles());
    }
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        dialogs.boxes.clear();
        form = std::make_unique<app::TForm1>(app::TForm1Services{backend, dialogs, folder, separators});
        form->show();
        EXPECT_TRUE(form->close());
        EXPECT_FALSE(form->isVisible());
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("TZ480K"));
        // The system's reason tells the user what to mend.
        const QString text = QDir::fromNativeSeparators(dialogs.boxes[0].text);
        // Folder and file name are joined as they are, so each folder in the list has to end with
        // a slash.
        const QString prefix = QStringLiteral("Unable to write to ") + folder + QStringLiteral("config.ini: ");
        EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
        // More than two characters past the prefix, so that a full stop alone does not pass for a
        // reason.
        EXPECT_GT(text.size(), prefix.size() + 2) << "a reason follows";
        EXPECT_TRUE(text.endsWith(QLatin1Char('.')));
        EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Critical);
        // The next make_unique runs before its assignment would destroy this form; without the
        // reset both would live at once.
        form.reset();
    }
}

}  // namespace
