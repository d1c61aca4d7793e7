// The window by keyboard: Ctrl+Tab and Ctrl+Shift+Tab go round the pages from wherever the focus is, Esc and
// Ctrl+W close a review window, and the main buttons answer Alt and a letter, one letter per button on a page.
#include "app/chart/page_chart.h"
#include "app/review/review_window.h"
#include "app/testing/tests_binding.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "test_system.h"
#include "widgets/flag_combo_box.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <fstream>
#include <map>

using namespace tz;
using tz::test::processEventsUntil;

namespace {

class KeyboardTest : public test::FormFixture {
protected:
    void SetUp() override {
        backend = device::SimulatedHidBackend::withOneMeter();
        // In Polish, the language of the design: the window starts with the design's own captions.
        createForm(*backend, QByteArrayLiteral("[Options]\r\nLanguage=0\r\n"));
        form->show();
        activate(form.get());
    }

    static void activate(QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void setLanguage(int index) {
        form->Connection.siLangCombo1->setCurrentIndex(index);
        form->siLangCombo1Change();
    }

    std::unique_ptr<device::SimulatedHidBackend> backend;
};

TEST_F(KeyboardTest, CtrlTabAndCtrlShiftTabGoRoundThePages) {
    QTabWidget* pages = form->PageControl1;
    const int count = pages->count();
    ASSERT_GE(count, 5);
    pages->setCurrentIndex(0);
    for (int step = 1; step <= count; ++step) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Tab,
                        Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), step % count) << "Ctrl+Tab " << step;
    }
    // Shift+Tab arrives as Backtab from X11 and as Tab from other systems.
    for (const Qt::Key key : {Qt::Key_Backtab, Qt::Key_Tab}) {
        pages->setCurrentIndex(0);
        QTest::keyClick(form.get(), key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(pages->currentIndex(), count - 1) << key;
        QTest::keyClick(form.get(), key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(pages->currentIndex(), count - 2) << key;
    }
    // From inside a table and a text box, which would keep a plain Tab to themselves.
    for (QWidget* widget :
         {static_cast<QWidget*>(form->Tests->page().Table_Runs), static_cast<QWidget*>(form->Info.Memo_Info)}) {
        int at = -1;
        for (int i = 0; i < count; ++i) {
            if (pages->widget(i)->isAncestorOf(widget)) {
                at = i;
            }
        }
        ASSERT_GE(at, 0) << widget->objectName().toStdString();
        pages->setCurrentIndex(at);
        widget->setFocus();
        ASSERT_TRUE(processEventsUntil([&] { return widget->hasFocus(); }, 2'000))
            << widget->objectName().toStdString();
        QTest::keyClick(widget, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), (at + 1) % count) << widget->objectName().toStdString();
    }
}

TEST_F(KeyboardTest, EscAndCtrlWCloseAReviewWindow) {
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    std::ofstream(path.toStdString(), std::ios::binary) << "1;100.0\r\n2;101.0\r\n";
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        QPointer<app::ReviewWindow> review = form->OpenLog(path);
        ASSERT_FALSE(review.isNull());
        activate(review);
        QTest::keyClick(review, key, modifiers);
        EXPECT_TRUE(processEventsUntil([&] { return review.isNull(); }, 5'000)) << key;
        EXPECT_TRUE(form->isVisible());
    }
}

// Alt and the underlined letter press a main button; on each page, with the strip above the pages, no letter
// is underlined twice, in Polish and in English.
TEST_F(KeyboardTest, TheMainButtonsHaveLettersOfTheirOwnOnEveryPage) {
    const char* mainButtons[] = {"Button_Refresh",      "ButtonResetMinMax", "Button_SaveFilePath",
                                 "Button_ChartPause",   "Button_ChartPng",   "Button_ChartCsv",
                                 "Button_ChartOpenLog", "Button_NewBatch",   "Button_RunsExport",
                                 "Button_RunsReport",   "Button_RunsFile",   "Button_FactorSettings"};
    QTabWidget* pages = form->PageControl1;
    for (const int language : {0, 1}) {
        setLanguage(language);
        for (const char* name : mainButtons) {
            const auto* button = form->findChild<QAbstractButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_FALSE(QKeySequence::mnemonic(button->text()).isEmpty())
                << name << " " << button->text().toStdString() << " in language " << language;
        }
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            std::map<QKeySequence, QString> taken;
            for (const QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
                const QKeySequence letter = QKeySequence::mnemonic(button->text());
                if (!button->isVisible() || letter.isEmpty()) {
                    continue;
                }
                const auto [it, added] = taken.emplace(letter, button->objectName());
                EXPECT_TRUE(added) << button->objectName().toStdString() << " and " << it->second.toStdString()
                                   << " share " << letter.toString().toStdString() << " on page " << i
                                   << " in language " << language;
            }
        }
    }

    // Pressed: Alt+P pauses the chart in both languages, Alt+N starts a new batch (after its question).
    // The page that holds a control, whatever frames the page's content.
    const auto showPageOf = [pages](const QWidget* control) {
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(control)) {
                pages->setCurrentIndex(i);
            }
        }
    };
    showPageOf(form->Chart->Button_ChartPause);
    for (const int language : {0, 1}) {
        setLanguage(language);
        const bool paused = form->Chart->Button_ChartPause->isChecked();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_P,
                        Qt::AltModifier);
        // The button is pressed as a click would press it, and lets go a moment later.
        EXPECT_TRUE(processEventsUntil([&] { return form->Chart->Button_ChartPause->isChecked() != paused; }, 2'000))
            << language;
    }
    showPageOf(form->Tests->page().Button_NewBatch);
    dialogs.boxes.clear();
    dialogs.answer = QMessageBox::Cancel;
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(processEventsUntil([&] { return !dialogs.boxes.empty(); }, 2'000));
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

}  // namespace
