/*
 * Drives the form's recording from a measurement to the lines of the log file, first with a fake
 * backend and ticks made by hand, then with the simulated meter in real time. Options() writes the
 * settings the form starts with; messages then go in, and the file, the lamps and the status bar
 * are checked. A writer works behind the form, so a test waits for it before it reads the file.
 * Record numbers run on across closes, failures and a change of file, which lets a comparison with
 * Range() show a record lost, doubled or out of order.
 */
#include "acquisition/log_file.h"
#include "device/simulated_backend.h"
#include "fake_backend.h"
#include "form_fixture.h"
#include "simulated_stream.h"
#include "stalling_files.h"
#include "widgets/flat_button.h"
#include "widgets/led.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <optional>

using namespace tz;
namespace fs = std::filesystem;

namespace {

// Recording is switched on in these options. Speed is the index in the speed list: 0 records a
// hundred times a second, 3 ten times. With the date saved a record reads
// date;time;number;value;output;output; and its number stands in column 2. Without the date the
// number moves to column 1, so the column passed to Numbers() has to follow saveDate.
QByteArray Options(const QString& fileName, int speed = 0, bool trigger = false, bool saveDate = true) {
    QByteArray ini = "[Options]\r\nCheckbox_DataAcquistion=1\r\nDataAcquistionSpeed=" + QByteArray::number(speed) +
                     "\r\nDINtrigger=" + (trigger ? "1" : "0") + "\r\nSaveDate=" + (saveDate ? "1" : "0") +
                     "\r\nFileName=" + fileName.toUtf8() + "\r\n";
    return ini;
}

// A file that cannot be opened reads like an empty one. Lines() then returns no records, and it is
// the comparison of counts or numbers that fails.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The records of a file: its lines without their CR LF; fails when a line does not end in CR LF.
QList<QByteArray> Lines(const QByteArray& content) {
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty rest. A rest that is not empty is a
    // record cut short.
    QList<QByteArray> lines = content.split('\n');
    EXPECT_TRUE(lines.takeLast().isEmpty()) << "the file ends with a line end";
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << line.constData();
        line.chop(1);
    }
    return lines;
}

// The record numbers of lines whose number stands in field `column`.
std::vector<int> Numbers(const QList<QByteArray>& lines, int column) {
    std::vector<int> numbers;
    for (const QByteArray& line : lines) {
        // A line with too few fields gives 0 here, which matches no range that starts at 1.
        numbers.push_back(line.split(';').value(column).toInt());
    }
    return numbers;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> r;
    for (int n = first; n <= last; ++n) {
        r.push_back(n);
    }
    return r;
}

class AcquisitionTest : public test::FormFixture {
protected:
    // The form's own timer has to stand still: the tests count display ticks to know when a close
    // request is due, and a tick from the timer would shift that count.
    void start(const QByteArray& ini) {
        createForm(backend, ini);
        form->DisplayTimer->stop();  // the test ticks by hand
        settle();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The file once the writer has handed it everything taken so far.
    QByteArray ReadAll(const QString& file) {
        // Hides the free function of the same name, so tests of this fixture cannot read the file
        // before the writer is done. The leading :: below is needed, or the method would call
        // itself.
        form->waitForLogFile();
        return ::ReadAll(file);
    }

    // One measurement message; its record's outcome is shown before the next (the writer is waited for).
    void message(float value = 12.3456f, std::uint8_t status = 0x01) {
        // The defaults are written as 12.346;HI;LO;. The tick is called directly, so the number of
        // records follows from the number of calls: one for each at speed 0, one for ten at speed
        // 3. No clock is involved, and a slow machine changes nothing.
        form->LiveMeasurement = {status, value, 0, 0, 0, 0, 1};
        form->AcquisitionTick();
        form->waitForLogFile();
    }
    void messages(int n) {
        for (int i = 0; i < n; ++i) {
            message();
        }
    }
    bool fileOpen() const { return form->AcquisitionState.LogFileOpen == 1; }

    test::FakeBackend backend;
};

// A close request comes with every 51st display tick, so 204 ticks bring four, at 51, 102, 153 and
// 204. The request is carried out by the message after it, whose record still goes into the file
// before the close. Each tick is followed by ten messages, which makes 2040 records.
TEST_F(AcquisitionTest, AtAHundredASecondTheFileIsClosedRightAfterEachCloseRequestAndNoRecordIsLostOrDoubled) {
    start(Options(path("data.csv")));
    int closes = 0;
    for (int tick = 1; tick <= 204; ++tick) {
        form->DisplayTimerTimer();
        const bool requested = form->AcquisitionState.LogCloseRequest == 1;
        EXPECT_EQ(requested, tick % 51 == 0) << tick;
        message();
        if (requested) {
            ++closes;
            EXPECT_FALSE(fileOpen()) << tick;
            EXPECT_EQ(form->AcquisitionState.LogCloseRequest, 0);
            EXPECT_EQ(Lines(ReadAll(path("data.csv"))).size(), form->AcquisitionState.RecordCounter)
                << "every record is in the file once it is closed";
        }
        messages(9);
        EXPECT_TRUE(fileOpen()) << "the next record opens it again";
    }
    EXPECT_EQ(closes, 4);
    form->Acquisition.Checkbox_Acquistion->click();
    const QList<QByteArray> lines = Lines(ReadAll(path("data.csv")));
    EXPECT_EQ(Numbers(lines, 2), Range(1, 2040));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+-\\d+-\\d{4};\\d+:\\d+:\\d+:\\d+;1;12\\.346;HI;LO;$"))
                    .match(QString::fromLatin1(lines.front()))
                    .hasMatch())
        << lines.front().constData();
    EXPECT_TRUE(form->Acquisition.LED_data_save->isLit());
    EXPECT_TRUE(form->StatusBar->panelText(0).isEmpty());
}

TEST_F(AcquisitionTest, UncheckingClosesAtOnceAndCheckingAgainAppendsWithTheNextNumber) {
    start(Options(path("data.csv")));
    messages(5);
    EXPECT_TRUE(fileOpen());
    EXPECT_TRUE(form->Acquisition.LED_acq_active->isLit());

    form->Acquisition.Checkbox_Acquistion->click();
    EXPECT_FALSE(form->Acquisition.Checkbox_Acquistion->isChecked());
    EXPECT_FALSE(fileOpen());
    EXPECT_EQ(Numbers(Lines(ReadAll(path("data.csv"))), 2), Range(1, 5));
    // These three messages take no numbers: five records before, two after the switch is on again
    // and one with the close request give 1 to 8.
    messages(3);
    EXPECT_FALSE(fileOpen()) << "no records while off";
    EXPECT_FALSE(form->Acquisition.LED_acq_active->isLit());
    form->Acquisition.Checkbox_Acquistion->click();
    EXPECT_TRUE(form->Acquisition.Checkbox_Acquistion->isChecked());
    EXPECT_FALSE(fileOpen()) << "checking opens nothing";

    messages(2);
    EXPECT_TRUE(fileOpen());
    // Set by hand, this does what 51 display ticks would bring about.
    form->AcquisitionState.LogCloseRequest = 1;
    message();
    EXPECT_FALSE(fileOpen()) << "the periodic close";
    form->Acquisition.Checkbox_Acquistion->click();  // nothing more to close
    EXPECT_FALSE(fileOpen());
    EXPECT_EQ(Numbers(Lines(ReadAll(path("data.csv"))), 2), Range(1, 8));
}

// The test works in an empty folder of its own, where a file made under some fallback name would
// show up. The records are still counted, though none is written.
TEST_F(AcquisitionTest, AnEmptyFileNameWritesNothingAndSaysSo) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("cwd")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(path(QStringLiteral("cwd")));
    // The working directory belongs to the whole process, so it is put back before the checks, and
    // a failed check cannot leave it changed for later tests.
    start(Options(QString()));
    messages(10);
    QDir::setCurrent(previous);

    EXPECT_TRUE(QDir(path(QStringLiteral("cwd"))).isEmpty());
    EXPECT_FALSE(fileOpen());
    EXPECT_FALSE(form->Acquisition.LED_data_save->isLit());
    EXPECT_EQ(form->AcquisitionState.RecordCounter, 10);
    EXPECT_EQ(panel(0), QStringLiteral("No data file name given"));
}

TEST_F(AcquisitionTest, ARelativePathIsTakenFromTheCurrentDirectory) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("cwd")));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(path(QStringLiteral("cwd")));
    start(Options(QStringLiteral("relative.csv")));
    message();
    // Recording stops while the current directory is still the one the name was resolved against.
    form->Acquisition.Checkbox_Acquistion->click();
    QDir::setCurrent(previous);
    EXPECT_EQ(Lines(ReadAll(path(QStringLiteral("cwd/relative.csv")))).size(), 1);
}

TEST_F(AcquisitionTest, AFileThatCannotBeOpenedIsShownOnceAndTheNextRecordTriesAgain) {
    const QString file = path(QStringLiteral("later/data.csv"));
    start(Options(file));
    int changes = 0;
    QObject::connect(form->StatusBar, &app::PanelStatusBar::panelsChanged, form.get(), [&changes] { ++changes; });
    // The fifty records are kept while the folder is missing. Record 51 finds the folder and opens
    // the file, the fifty go in ahead of it, and record 52 carries the close request, so the file
    // holds 1 to 52.
    messages(50);
    EXPECT_EQ(panel(0), QStringLiteral("Cannot open the data file %1: No such file or directory").arg(file));
    EXPECT_EQ(changes, 1) << "one message for the whole run of failures";
    EXPECT_FALSE(form->Acquisition.LED_data_save->isLit()) << "no record was written";

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("later")));
    message();
    EXPECT_TRUE(form->Acquisition.LED_data_save->isLit());
    form->AcquisitionState.LogCloseRequest = 1;
    message();
    EXPECT_TRUE(panel(0).isEmpty()) << "records that reach the file clear the message";
    EXPECT_EQ(Numbers(Lines(ReadAll(file)), 2), Range(1, 52)) << "the records that waited go in first";
}

TEST_F(AcquisitionTest, AFullDiskIsShownOnceAndAFileChosenThenTakesTheRecords) {
    // This device can be opened, but a write to it fails with "No space left on device". The
    // failure therefore shows at a write and not at the opening, as it does with a missing folder.
    start(Options(QStringLiteral("/dev/full")));
    int changes = 0;
    QObject::connect(form->StatusBar, &app::PanelStatusBar::panelsChanged, form.get(), [&changes] { ++changes; });
    // Records are gathered into blocks before they are written, so a few messages might not reach
    // the device at all.
    messages(3000);  // several blocks
    const QString failure = QStringLiteral("Cannot write to the data file /dev/full: No space left on device");
    EXPECT_EQ(panel(0), failure);
    EXPECT_EQ(changes, 1);
    form->DisplayTimerTimer();
    EXPECT_FALSE(form->Acquisition.LED_data_save->isLit()) << "no record reached the file";
    // The failure stays in sight in red, whatever the status bar says meanwhile, until records reach a file.
    form->StatusBar->setPanelText(0, QStringLiteral("Settings saved"));
    for (int tick = 0; tick < 60; ++tick) {
        form->DisplayTimerTimer();
    }
    EXPECT_EQ(form->StatusBar->alert(), failure);
    const QImage shown = form->StatusBar->grab().toImage();
    // A pixel at the left edge, halfway down, lies on the alert's strip and beside its text, so
    // its colour does not depend on the font.
    EXPECT_EQ(shown.pixelColor(1, shown.height() / 2), QColor(0xC6, 0x28, 0x28));

    dialogs.fileAnswer = path(QStringLiteral("good.csv"));
    form->Acquisition.Button_SaveFilePath->click();
    form->AcquisitionState.LogCloseRequest = 1;
    message();  // the failed write closed /dev/full, so this record opens good.csv
    EXPECT_EQ(form->StatusBar->alert(), QString());
    EXPECT_NE(form->StatusBar->grab().toImage().pixelColor(1, shown.height() / 2), QColor(0xC6, 0x28, 0x28));
    EXPECT_EQ(changes, 2) << "shown once, another text, and the failure's strip taken back";
    EXPECT_EQ(Numbers(Lines(ReadAll(path(QStringLiteral("good.csv")))), 2), Range(1, 3001))
        << "the records the full disk refused went into the file chosen then";
}

TEST_F(AcquisitionTest, AFolderRemovedWhileRecordingIsShownAndRecordingResumesWhenItIsBack) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("stick")));
    const QString file = path(QStringLiteral("stick/data.csv"));
    start(Options(file, 3));  // "10 / s."
    // At speed 3 ten messages make one record, so 51 ticks give records 1 to 51, and the request
    // of the last tick closes the file. This has to happen before the folder goes: a file still
    // open would take further records without an error, while a closed one must be opened by name
    // again, which fails.
    for (int tick = 1; tick <= 51; ++tick) {
        form->DisplayTimerTimer();
        messages(10);
    }
    EXPECT_EQ(Numbers(Lines(ReadAll(file)), 2), Range(1, 51)) << "closed after the request, all written";

    fs::remove_all(path(QStringLiteral("stick")).toStdString());
    for (int tick = 1; tick <= 60; ++tick) {
        form->DisplayTimerTimer();
        messages(10);
    }
    EXPECT_EQ(panel(0), QStringLiteral("Cannot open the data file %1: No such file or directory").arg(file));
    EXPECT_FALSE(form->Acquisition.LED_data_save->isLit()) << "the lamp goes out while records do not reach the file";

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("stick")));
    // One more record, number 112, after the 60 that waited as 52 to 111. The old file went with
    // its folder, so the new one starts at 52.
    messages(10);
    EXPECT_TRUE(form->Acquisition.LED_data_save->isLit());
    form->Acquisition.Checkbox_Acquistion->click();
    EXPECT_TRUE(panel(0).isEmpty());
    EXPECT_EQ(Numbers(Lines(ReadAll(file)), 2), Range(52, 112)) << "nothing recorded while it was gone is lost";
}

TEST_F(AcquisitionTest, RecordsWaitingForAFileAreWrittenWhenTheWindowClosesOrTheFailureIsShown) {
    // The folder must be missing at the start of both passes, so that the five records have to
    // wait. The first pass makes it just before the close and removes it at the end; the second
    // leaves it missing and expects one box with the reason.
    for (const bool folderBackBeforeClose : {true, false}) {
        SCOPED_TRACE(folderBackBeforeClose);
        const QString file = path(QStringLiteral("stick/data.csv"));
        start(Options(file));
        messages(5);
        ASSERT_FALSE(fileOpen());
        if (folderBackBeforeClose) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("stick")));
        }
        // Boxes from before the close would spoil the count below.
        dialogs.boxes.clear();
        form->close();
        if (folderBackBeforeClose) {
            EXPECT_TRUE(dialogs.boxes.empty());
            EXPECT_EQ(Numbers(Lines(ReadAll(file)), 2), Range(1, 5));
            ASSERT_TRUE(QDir(path(QStringLiteral("stick"))).removeRecursively());
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].text,
                      QStringLiteral("Cannot open the data file %1: No such file or directory.").arg(file));
        }
        // The next pass needs a new form, whose numbers start at 1 again.
        form.reset();
    }
}

TEST_F(AcquisitionTest, AFileDeletedWhileOpenIsShownAtItsClose) {
    const QString file = path(QStringLiteral("data.csv"));
    start(Options(file));
    messages(20);
    if (!QFile::remove(file)) {
        // Windows keeps a file open for writing from being deleted: the recording goes on into it.
        messages(20);
        form->Acquisition.Checkbox_Acquistion->click();
        form->waitForLogFile();
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(panel(0), QString());
        return;
    }
    // On Linux an open file goes on taking writes after its name is gone. No write fails, and the
    // loss can be noticed only when the file is closed.
    messages(20);
    form->Acquisition.Checkbox_Acquistion->click();
    form->waitForLogFile();
    EXPECT_EQ(panel(0), QStringLiteral("The data file %1 was deleted while recording").arg(file));
}

TEST_F(AcquisitionTest, ANewFileTakesTheRecordsFromTheNextCloseOnWithTheNumbersRunningOn) {
    start(Options(path("first.csv")));
    messages(5);
    // The ending is compared with its case: .CSV does not count as .csv, so the name becomes
    // second.CSV.csv. The choice is in config.ini at once, while the open file stays in use.
    dialogs.fileAnswer = path(QStringLiteral("second.CSV"));
    form->Acquisition.Button_SaveFilePath->click();
    EXPECT_EQ(form->Acquisition.Edit_FileName->text(), path(QStringLiteral("second.CSV.csv")));
    EXPECT_TRUE(ReadAll(path("config.ini")).contains("FileName=" + path("second.CSV.csv").toUtf8() + "\r\n"));
    messages(5);
    form->AcquisitionState.LogCloseRequest = 1;
    // Records 6 to 10 still went into the first file, as it was open. The first of these five,
    // number 11, also goes there and closes it; 12 to 15 open the new one.
    messages(5);
    form->Acquisition.Checkbox_Acquistion->click();
    EXPECT_EQ(Numbers(Lines(ReadAll(path("first.csv"))), 2), Range(1, 11));
    EXPECT_EQ(Numbers(Lines(ReadAll(path("second.CSV.csv"))), 2), Range(12, 15));
}

TEST_F(AcquisitionTest, ACancelledDialogChangesNothing) {
    start(Options(path("data.csv")));
    // An empty answer stands for a cancelled dialog.
    dialogs.fileAnswer.clear();
    form->Acquisition.Button_SaveFilePath->click();
    EXPECT_EQ(form->Acquisition.Edit_FileName->text(), path("data.csv"));
    EXPECT_FALSE(ReadAll(path("config.ini")).contains("FileName=\r\n"));
}

TEST_F(AcquisitionTest, FieldSwitchesAreReadAtEveryRecord) {
    start(Options(path("data.csv"), 0, false, false));
    form->Acquisition.Checkbox_SaveTime->setChecked(false);
    message();
    form->Acquisition.Checkbox_SaveOutput->setChecked(false);
    // The value rounds to zero and must be written as 0.000, without a minus sign.
    message(-0.0004f);
    form->Acquisition.Checkbox_Acquistion->click();
    EXPECT_EQ(ReadAll(path("data.csv")), QByteArray("1;12.346;HI;LO;\r\n2;0.000;\r\n"));
}

TEST_F(AcquisitionTest, TriggerModeDisablesTheSpeedListAndKeepsItsSelection) {
    start(Options(path("data.csv"), 5));
    form->Acquisition.Checkbox_DIN->setVisible(true);
    form->Acquisition.Checkbox_DIN->click();
    EXPECT_FALSE(form->Acquisition.ComboBox_AcquistionTime->isEnabled());
    EXPECT_EQ(form->Acquisition.ComboBox_AcquistionTime->currentIndex(), 5);
    // Bit 0x08 is the trigger input. The first message shows it low, the second is the rising edge
    // and makes the one record, and the third finds it still high and makes none.
    message(1.0f, 0x00);
    message(1.0f, 0x08);
    message(1.0f, 0x08);
    EXPECT_EQ(form->AcquisitionState.RecordCounter, 1);
    form->Acquisition.Checkbox_DIN->click();
    EXPECT_TRUE(form->Acquisition.ComboBox_AcquistionTime->isEnabled());
    EXPECT_EQ(form->Acquisition.ComboBox_AcquistionTime->currentIndex(), 5);
}

// ---------------------------------------------------------------- with the simulated meter, in real time

class SimulatedAcquisitionTest : public test::FormFixture {
protected:
    // The time is counted from when the form is up, so a slow start does not shorten the
    // recording. The meter has been running longer than that, which is why the tests take their
    // upper bounds from sincePlug and not from ms.
    void runFor(const QByteArray& ini, int ms) {
        createForm(*backend, ini);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        form->Acquisition.Checkbox_Acquistion->click();
        form->waitForLogFile();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    static QElapsedTimer started() {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }
    // Members are initialised in the order they are declared, so the clock must stay above the
    // backend. Started after it, the clock would show less time than the meter ran, and the upper
    // bounds on records could fail.
    QElapsedTimer sincePlug = started();  // the meter is plugged in right after
    std::unique_ptr<device::SimulatedHidBackend> backend = device::SimulatedHidBackend::withOneMeter();
};

TEST_F(SimulatedAcquisitionTest, AHundredRecordsASecondNumberedWithoutGapsAcrossAClose) {
    runFor(Options(path("data.csv"), 0, false, false), 6000);
    const qint64 ranMs = sincePlug.elapsed();
    const QList<QByteArray> lines = Lines(ReadAll(path("data.csv")));
    const auto n = static_cast<int>(lines.size());
    // Compared with the time the meter really ran and with its own sequence of values, which shows a lost
    // record however slow the machine.
    ASSERT_GE(n, 100) << "too few records to tell anything";
    // The meter sends a measurement every 10 ms: after 6200 ms there can be at most 621, the one
    // at the start included.
    EXPECT_LE(n, ranMs / 10 + 1) << "more records than the meter sent in " << ranMs << " ms";
    EXPECT_EQ(Numbers(lines, 1), Range(1, n));
    const QRegularExpression record(QStringLiteral("^\\d+:\\d+:\\d+:\\d+;\\d+;(-?\\d+\\.\\d{2,3});(HI|LO);(HI|LO);$"));
    std::vector<std::string> values;
    for (const QByteArray& line : lines) {
        const auto match = record.match(QString::fromLatin1(line));
        ASSERT_TRUE(match.hasMatch()) << line.constData();
        values.push_back(match.captured(1).toStdString());
    }
    // The numbers are given by the form, so they run without gaps even if a report was lost before
    // it got there. The values come from the meter and show such a loss. Where the sequence begins
    // is left open, as it depends on how long the start took.
    const test::MeasurementRun run = test::FollowSimulatedMeasurements(values, ranMs / 10);
    EXPECT_TRUE(run.firstMeasurement.has_value()) << "the records are not consecutive measurements; at best the first "
                                                  << run.longestFit << " of " << n << " are";
}

TEST_F(SimulatedAcquisitionTest, AMediumThatStallsEveryWriteAndSyncForTwoSecondsHoldsUpNeitherDisplayNorRecords) {
    test::StallingFiles medium;
    files = &medium;
    createForm(*backend, Options(path("data.csv"), 0, false, false));
    int ticksWhileStalled = 0;
    // The timer fires from the event loop of this thread. If a write or sync made the form wait,
    // no tick could arrive during the stall and the count would stay near zero.
    QObject::connect(form->DisplayTimer, &QTimer::timeout, form.get(),
                     [&] { ticksWhileStalled += medium.stalling() ? 1 : 0; });
    const auto runEvents = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    runEvents(1000);
    medium.hold(std::chrono::milliseconds(2000));
    runEvents(6000);  // past a periodic close, whose sync stalls too
    // Let go before the recording stops, so that the last close need not sit out another stall.
    medium.release();
    form->Acquisition.Checkbox_Acquistion->click();
    form->waitForLogFile();

    EXPECT_GE(ticksWhileStalled, 10) << "the display went on ticking while the medium held the writer";
    EXPECT_GE(medium.syncs.load(), 2);
    EXPECT_EQ(form->ReportsLost, 0u);
    EXPECT_TRUE(panel(0).isEmpty()) << panel(0).toStdString();
    const QList<QByteArray> lines = Lines(ReadAll(path("data.csv")));
    EXPECT_EQ(lines.size(), form->AcquisitionState.RecordCounter) << "every record taken is in the file";
    EXPECT_EQ(Numbers(lines, 1), Range(1, static_cast<int>(lines.size())));
    // About seven seconds at a hundred a second would give some 700; the lower bound leaves room
    // for a slow start.
    EXPECT_GT(lines.size(), 500);
}

TEST_F(SimulatedAcquisitionTest, TriggerModeWritesOneRecordAtEachRisingEdgeOfTheTrigger) {
    // The simulated trigger rises at 0, 2, 4 and 6 s of the meter's time.
    runFor(Options(path("data.csv"), 0, true), 6500);
    const qint64 ranMs = sincePlug.elapsed();
    const QList<QByteArray> lines = Lines(ReadAll(path("data.csv")));
    // The first edge comes before the window is up and is handed over late, with the start-up backlog (or is
    // given up, on a machine that takes longer than the meter's queue to start); the last may come after the
    // recording stopped.
    ASSERT_GE(lines.size(), 2);
    // One edge every two seconds and one at zero: 6700 ms allow at most four records.
    EXPECT_LE(lines.size(), ranMs / 2000 + 1);
    // Each record is the measurement at an edge, told by its value: the force at t = 2 s, 4 s, ... of the
    // meter's own time, whenever the window got to handle it.
    std::vector<float> edges;
    // Reaches to 8 s, one edge beyond the planned run, for a start that takes longer.
    for (int k = 0; k <= 4; ++k) {
        edges.push_back(static_cast<float>(device::MeterModel::forceAt(2.0 * k)));
    }
    std::optional<int> firstEdge;
    // Looks for the edge the first record belongs to by sliding the records along the list. If the
    // edge at 0 s was given up and three records came, k0 = 0 does not fit, and k0 = 1 compares
    // them with the forces at 2, 4 and 6 s. The condition keeps k0 + i inside the list, and more
    // records than edges leave firstEdge unset.
    for (int k0 = 0; static_cast<std::size_t>(k0 + lines.size()) <= edges.size() && !firstEdge; ++k0) {
        bool fits = true;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double value = lines[i].split(';').value(3).toDouble();
            // A value written with two decimals may be off by 0.005 from rounding; the rest is
            // slack for the float.
            fits = fits && std::abs(value - edges[static_cast<std::size_t>(k0 + i)]) <= 0.0051;
        }
        if (fits) {
            firstEdge = k0;
        }
    }
    EXPECT_TRUE(firstEdge.has_value()) << "the records are not the measurements at consecutive edges:\n"
                                       << ReadAll(path("data.csv")).toStdString();
}

}  // namespace
