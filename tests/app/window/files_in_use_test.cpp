// The files the program writes or shows are never replaced by what a user saves: the log being recorded, the
// runs file, a log open in a review window; by their names, written another way, or through a link.
#include "acquisition/log_line.h"
#include "app/chart/page_chart.h"
#include "app/review/review_window.h"
#include "app/testing/tests_binding.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "test_system.h"
#include "widgets/flag_combo_box.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace tz;
using tz::test::processEventsUntil;

namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records in the log's own form, so that a review window takes them.
std::string Records(int count) {
    const numtext::Separators point{".", ","};
    std::string text;
    std::string line;
    for (int i = 0; i < count; ++i) {
        acquisition::LogRecord r;
        r.clock = {2026, 12, 17, 10, 0, i / 100, (i % 100) * 10};
        r.recordNumber = i;
        r.value = static_cast<float>(i);
        r.decimalPlaces = 1;
        acquisition::BuildLogLine(line, r, acquisition::LogFields{}, point);
        text += line;
    }
    return text;
}

class FilesInUseTest : public test::FormFixture {
protected:
    // A meter that measures nothing: the log keeps the bytes the test wrote, while the program records into it.
    void SetUp() override {
        backend = std::make_unique<device::SimulatedHidBackend>();
        device::SimulatedDeviceSpec meter = device::SimulatedHidBackend::meterSpec();
        meter.measuring = false;
        backend->plug(meter);
        log = dir.filePath(QStringLiteral("data.csv"));
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(Records(300)));
        file.close();
        createForm(*backend, "[Options]\r\nCheckbox_DataAcquistion=1\r\nFileName=" + log.toUtf8() + "\r\n");
        form->show();
        ASSERT_TRUE(form->Acquisition.Checkbox_Acquistion->isChecked());
        ASSERT_EQ(form->Acquisition.Edit_FileName->text(), log);
    }

    // Every writer a user points at a file, by name.
    struct Writer {
        const char* name;
        std::function<bool(const QString&)> write;
    };
    std::vector<Writer> writers(app::ReviewWindow* review) {
        std::vector<Writer> all{
            {"Tests export", [this](const QString& p) { return form->Tests->exportCsv(p); }},
            {"Tests report", [this](const QString& p) { return form->Tests->saveReport(p); }},
            {"Chart CSV", [this](const QString& p) { return form->Chart->exportCsv(p); }},
            {"Chart PNG", [this](const QString& p) { return form->Chart->exportPng(p); }},
        };
        if (review != nullptr) {
            all.push_back({"review CSV", [review](const QString& p) { return review->exportCsv(p); }});
            all.push_back({"review PNG", [review](const QString& p) { return review->exportPng(p); }});
            all.push_back({"review report", [review](const QString& p) { return review->saveReport(p); }});
        }
        return all;
    }

    // The names that lead to `file`: itself, written with a detour, a symbolic link, a hard link.
    QStringList namesOf(const QString& file, const QString& tag) {
        QStringList names{file, dir.filePath(QStringLiteral("sub/../")) + QFileInfo(file).fileName()};
        EXPECT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
        const QString symlink = dir.filePath(tag + QStringLiteral("-symlink.csv"));
        if (test::MakeSymlink(file, symlink).empty()) {
            names.append(symlink);
        }
        const QString hardLink = dir.filePath(tag + QStringLiteral("-hardlink.csv"));
        std::error_code error;
        std::filesystem::create_hard_link(file.toStdString(), hardLink.toStdString(), error);
        if (!error) {
            names.append(hardLink);
        }
        return names;
    }

    // Each writer onto each name of `file` is refused with one warning that says `message`, and the file keeps
    // its bytes, whatever the user would answer to a question.
    void expectRefused(app::ReviewWindow* review, const QString& file, const QString& tag, const QString& message) {
        const QByteArray before = Read(file);
        ASSERT_FALSE(before.isEmpty());
        dialogs.answer = QMessageBox::Yes;
        for (const QString& name : namesOf(file, tag)) {
            for (const Writer& w : writers(review)) {
                SCOPED_TRACE(std::string(w.name) + " onto " + name.toStdString());
                dialogs.boxes.clear();
                EXPECT_FALSE(w.write(name));
                ASSERT_EQ(dialogs.boxes.size(), 1u);
                EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
                EXPECT_EQ(dialogs.boxes[0].text, message);
                EXPECT_EQ(Read(file), before);
            }
        }
    }

    std::unique_ptr<device::SimulatedHidBackend> backend;
    QString log;
};

TEST_F(FilesInUseTest, TheLogBeingRecordedIsRefusedByEveryWriterUnderEveryName) {
    const QString shown = dir.filePath(QStringLiteral("shown.csv"));
    std::ofstream(shown.toStdString(), std::ios::binary) << Records(200);
    app::ReviewWindow* review = form->OpenLog(shown);
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return !review->loading(); }, 60'000));

    expectRefused(review, log, QStringLiteral("log"),
                  QStringLiteral("%1 is the log being recorded; choose another name.").arg(log));
    // The log of the review, from every writer, the review's own included.
    expectRefused(review, shown, QStringLiteral("shown"),
                  QStringLiteral("%1 is a log open in a review window; choose another name.").arg(shown));

    // In Polish as well.
    form->Connection.siLangCombo1->setCurrentIndex(0);
    form->siLangCombo1Change();
    dialogs.boxes.clear();
    EXPECT_FALSE(form->Tests->exportCsv(log));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("%1 to log właśnie rejestrowany; wybierz inną nazwę.").arg(log));
}

// The refusal lasts as long as the use: a closed review and a stopped recording free their files, which are
// then replaced only after the usual question.
TEST_F(FilesInUseTest, AFileNoLongerInUseIsAskedAboutAgain) {
    const QString shown = dir.filePath(QStringLiteral("shown.csv"));
    std::ofstream(shown.toStdString(), std::ios::binary) << Records(200);
    app::ReviewWindow* review = form->OpenLog(shown);
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return !review->loading(); }, 60'000));
    review->close();
    ASSERT_TRUE(processEventsUntil([&] { return form->findChildren<app::ReviewWindow*>().isEmpty(); }, 5'000));

    form->Acquisition.Checkbox_Acquistion->setChecked(false);
    form->Checkbox_AcquistionClick();
    // The writer that asks before replacing a file (the Chart page asks in its dialog's answer; a batch without
    // runs gets no report to ask about).
    const std::vector<Writer> all = writers(nullptr);
    const std::vector<Writer> asking(all.begin(), all.begin() + 1);
    for (const QString& file : {shown, log}) {
        const QByteArray before = Read(file);
        for (const Writer& w : asking) {
            SCOPED_TRACE(std::string(w.name) + " onto " + file.toStdString());
            dialogs.boxes.clear();
            dialogs.answer = QMessageBox::No;
            EXPECT_FALSE(w.write(file));
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Question);
            EXPECT_EQ(Read(file), before);
        }
    }
    dialogs.answer = QMessageBox::Yes;
    EXPECT_TRUE(form->Tests->exportCsv(log));
    EXPECT_TRUE(Read(log).startsWith("batch;run;"));
}

// A file that does not exist yet is in use all the same when the program is about to make it: the runs file
// before the first run, reached through a link that leads nowhere yet.
TEST_F(FilesInUseTest, TheRunsFileIsRefusedBeforeItExists) {
    const QString runs = form->Tests->runsFilePath();
    ASSERT_FALSE(QFileInfo::exists(runs));
    QStringList names{runs};
    const QString link = dir.filePath(QStringLiteral("dangling.csv"));
    if (test::MakeSymlink(runs, link).empty()) {
        names.append(link);
    }
    for (const QString& name : names) {
        for (const Writer& w : writers(nullptr)) {
            SCOPED_TRACE(std::string(w.name) + " onto " + name.toStdString());
            dialogs.boxes.clear();
            EXPECT_FALSE(w.write(name));
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].text,
                      QStringLiteral("%1 is the runs file in use; choose another name.").arg(runs));
            EXPECT_FALSE(QFileInfo::exists(runs));
        }
    }
}

// The two places where a user names a file the program then appends to: the runs file may not be the log being
// recorded or a log in a review, and the log may not be the runs file. Each keeps its own file, and the log may be
// one that a review shows (it goes on growing there).
TEST_F(FilesInUseTest, TheLogAndTheRunsFileAreNeverChosenAsEachOther) {
    const QString shown = dir.filePath(QStringLiteral("shown.csv"));
    std::ofstream(shown.toStdString(), std::ios::binary) << Records(200);
    app::ReviewWindow* review = form->OpenLog(shown);
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return !review->loading(); }, 60'000));
    const QString runs = form->Tests->runsFilePath();
    QLineEdit* runsBox = form->findChild<QLineEdit*>(QStringLiteral("Edit_RunsFile"));
    ASSERT_NE(runsBox, nullptr);
    const QString runsShown = runsBox->text();

    struct Case {
        const char* chooser;
        QString chosen;
        QString refusal;  // empty: taken
    };
    const std::vector<Case> cases{
        {"runs", log, QStringLiteral("%1 is the log being recorded; choose another name.").arg(log)},
        {"runs", shown, QStringLiteral("%1 is a log open in a review window; choose another name.").arg(shown)},
        {"runs", runs, {}},
        {"log", runs, QStringLiteral("%1 is the runs file in use; choose another name.").arg(runs)},
        {"log", log, {}},
        {"log", shown, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chooser) + " chooser given " + c.chosen.toStdString());
        const bool runsChooser = std::string(c.chooser) == "runs";
        QLineEdit* box = runsChooser ? runsBox : form->Acquisition.Edit_FileName;
        const QString before = box->text();
        dialogs.boxes.clear();
        dialogs.fileAnswer = c.chosen;
        if (runsChooser) {
            form->Tests->chooseRunsFile();
        } else {
            form->Button_SaveFilePathClick();
        }
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(dialogs.boxes.empty());
            EXPECT_EQ(box->text(), c.chosen);
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
            EXPECT_EQ(dialogs.boxes[0].text, c.refusal);
            EXPECT_EQ(box->text(), before);
        }
        runsBox->setText(runsShown);
        form->Acquisition.Edit_FileName->setText(log);
    }
}

}  // namespace
