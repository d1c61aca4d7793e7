/*
 * Covers what surrounds the window's work: the text of error boxes, exceptions that leave an event
 * handler, dialogs with nobody to answer them, and the state of a freshly created form. The first
 * three call the app classes directly, with timers where something has to happen while an event
 * loop runs. Only the last builds a form, through the fixture and on a fake backend.
 */
#include "app/application.h"
#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "device/shutdown_signals.h"
#include "fake_backend.h"
#include "form_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <csignal>
#include <stdexcept>

using namespace tz;

namespace {

// The last character decides, compared with '.' (0x2E): a blank, ')', ',' and '-' are lower and
// '.' is equal, so those texts stay as they are, while digits, letters and '?' are higher and get
// the stop. An empty text stays empty.
TEST(ErrorBox, FullStopIsAppendedOnlyAfterACharacterThatSortsAfterIt) {
    const std::pair<const char*, const char*> rows[] = {
        {"Unable to write to /x/config.ini", "Unable to write to /x/config.ini."},
        {"Error 42", "Error 42."},
        {"Already ends.", "Already ends."},
        {"Ends in a blank ", "Ends in a blank "},
        {"Question?", "Question?."},  // '?' sorts after '.'
        {"Comma,", "Comma,"},
        {"Dash-", "Dash-"},
        {"Bracket)", "Bracket)"},
        {"Wrong character (try \",\")", "Wrong character (try \",\")"},
        {"", ""},
        {"Zażółć", "Zażółć."},
    };
    for (const auto& [in, out] : rows) {
        SCOPED_TRACE(in);
        EXPECT_EQ(app::ErrorBoxText(QString::fromUtf8(in)), QString::fromUtf8(out));
    }
}

TEST(ErrorBox, AnExceptionEscapingAHandlerIsReportedAndTheLoopGoesOn) {
    // The cast gives null unless the test program runs on app::Application, as test_main.cpp sets
    // it up.
    auto* application = qobject_cast<app::Application*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    std::vector<QString> reported;
    application->setErrorHandler([&](const QString& message) { reported.push_back(message); });
    QObject context;
    // Zero timers fire in the order they were started, so the third sets its flag only if the loop
    // survived both throws.
    QTimer::singleShot(0, &context, [] { throw std::runtime_error("Handler failed"); });
    QTimer::singleShot(0, &context, [] { throw 42; });
    bool after = false;
    QTimer::singleShot(0, &context, [&] { after = true; });
    ASSERT_TRUE(test::processEventsUntil([&] { return after; }));
    // The handler refers to the local vector, so it is taken away before that goes out of scope.
    application->setErrorHandler(nullptr);
    // A std::exception is reported by its what(), the thrown int by an empty text.
    EXPECT_EQ(reported, (std::vector<QString>{QStringLiteral("Handler failed"), QString()}));
}

// Ending on a signal, nobody may be there to answer: the open box is closed as if cancelled, and later
// boxes say their text on standard error and give the answer that changes nothing.
TEST(QtDialogs, UnattendedClosesTheOpenBoxAndAnswersLaterOnesOnStandardError) {
    app::QtDialogs dialogs;
    QObject context;
    // messageBox() blocks until it is answered, so only a timer running in its event loop can act
    // while the box is open.
    QTimer::singleShot(50, &context, [&] { dialogs.setUnattended(); });
    EXPECT_EQ(dialogs.messageBox(nullptr, QStringLiteral("Replace?"), QStringLiteral("TZ480K"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Question),
              QMessageBox::No);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dialogs.messageBox(nullptr, QStringLiteral("Unable to write to /x/config.ini: it is a folder."),
                                 QStringLiteral("TZ480K"), QMessageBox::Ok, QMessageBox::Critical),
              QMessageBox::Ok);
    // A control character is written out readably: 0x1b becomes a backslash and an e, so the
    // terminal does not act on it.
    EXPECT_EQ(dialogs.messageBox(nullptr, QStringLiteral("Replace\x1b[2J?"), QStringLiteral("TZ480K"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Question),
              QMessageBox::No);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "TZ480K: Unable to write to /x/config.ini: it is a folder.\nTZ480K: Replace\\e[2J?\n");
    // With nobody to choose a file, the path comes back empty.
    EXPECT_TRUE(dialogs.saveFileName(nullptr, QStringLiteral("*.csv")).isEmpty());
    EXPECT_TRUE(dialogs.openFileName(nullptr, QStringLiteral("*.csv")).isEmpty());
}

class StartupTest : public test::FormFixture {
protected:
    test::FakeBackend backend;
};

TEST_F(StartupTest, FormCreateSetsCaptionListsStateAndInfoText) {
    createForm(backend);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("TZ480K-PC v1.03"));
    EXPECT_EQ(form->ConfigPath, dir.path() + QStringLiteral("/config.ini"));
    EXPECT_EQ(form->DecimalPlaces, 3);
    EXPECT_EQ(form->LiveMeasurement.DataLive, 1);

    // In this list the index is the value itself, 0 to 99; in the address list below it is one
    // less than the address, so item 98 reads 99.
    ASSERT_EQ(form->Settings.ComboBoxFilter->count(), 100);
    EXPECT_EQ(form->Settings.ComboBoxFilter->itemText(0), QStringLiteral("0"));
    EXPECT_EQ(form->Settings.ComboBoxFilter->itemText(99), QStringLiteral("99"));
    EXPECT_EQ(form->Settings.ComboBoxFilter->currentIndex(), 0);
    ASSERT_EQ(form->Settings.ComboBoxModbusAddress->count(), 99);
    EXPECT_EQ(form->Settings.ComboBoxModbusAddress->itemText(0), QStringLiteral("1"));
    EXPECT_EQ(form->Settings.ComboBoxModbusAddress->itemText(98), QStringLiteral("99"));
    EXPECT_EQ(form->Settings.ComboBoxModbusAddress->currentIndex(), 0);

    // The memo's blank lines hold one space each. The path in its last line has native separators,
    // while ConfigPath above keeps forward slashes.
    const QStringList lines = form->Info.Memo_Info->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral(" "));
    EXPECT_EQ(lines[1], QStringLiteral("TZ480K-PC ver.:1.03"));
    EXPECT_EQ(lines[2], QStringLiteral(" "));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Oprogramowanie TZ480K-PC służu do konfiguracji")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("czujników siły .")));
    EXPECT_EQ(lines[4], QStringLiteral(" "));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Najnowsze wersje oprogramowania znajdziesz na ")));
    EXPECT_EQ(lines[6],
              QStringLiteral("Plik ustawień: ") + QDir::toNativeSeparators(dir.filePath(QStringLiteral("config.ini"))))
        << "the settings file in use";
}

}  // namespace
