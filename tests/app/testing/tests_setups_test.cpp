// The Tests page judging more than the peak: break detection, results with limits of their own, the verdict
// naming the result that failed, the statistics and control chart of a chosen result, operator and lot in every
// run, and named setups kept in setups.ini beside config.ini.
#include "../../runs/hand_pulls.h"
#include "app/testing/tests_binding.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "pdf_words.h"
#include "runs/user_file.h"
#include "test_system.h"
#include "widgets/flag_combo_box.h"

#include <qcustomplot.h>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace tz;

namespace {

QByteArray Ini(const QString& dir, const char* runs) {
    return QByteArray("[Options]\r\nFileName=") + (dir + QStringLiteral("/data.csv")).toUtf8() + "\r\n[Runs]\r\n" +
           runs;
}

const QColor Pass(0x9A, 0xCD, 0x32);
const QColor Fail(0xFD, 0x7C, 0x66);

class TestsSetupsTest : public test::FormFixture {
protected:
    void start(const char* runs = "") {
        backend = std::make_unique<device::SimulatedHidBackend>();
        device::SimulatedDeviceSpec meter = device::SimulatedHidBackend::meterSpec();
        meter.measuring = false;
        backend->plug(meter);
        createForm(*backend, Ini(dir.path(), runs));
        form->show();
        tests = form->Tests;
    }

    // Closes the window as the user does (the settings are saved) and opens it again.
    void restart() {
        form->close();
        form.reset();
        backend = std::make_unique<device::SimulatedHidBackend>();
        device::SimulatedDeviceSpec meter = device::SimulatedHidBackend::meterSpec();
        meter.measuring = false;
        backend->plug(meter);
        createForm(*backend);
        form->show();
        tests = form->Tests;
    }

    // Types into a box and leaves it, as a user does.
    void type(QLineEdit* box, const QString& text) {
        box->setText(text);
        Q_EMIT box->editingFinished();
    }
    void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

    // The pulls at 100 measurements a second, one after another.
    void feed(const std::vector<test::HandPull>& pulls) {
        for (const test::HandPull& pull : pulls) {
            for (const double v : pull.values) {
                tests->takeMeasurement(static_cast<float>(v), 0, atMs_);
                atMs_ += 10;
            }
        }
        tests->endOfStream();
        form->DisplayTimerTimer();
    }

    // The table as shown: the header, then each row (newest on top), cells joined by " | ".
    [[nodiscard]] std::vector<std::string> table() const {
        const QAbstractItemModel* m = tests->page().Table_Runs->model();
        std::vector<std::string> rows;
        std::string header;
        for (int c = 0; c < m->columnCount(); ++c) {
            header += (c ? " | " : "") + m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
        }
        rows.push_back(header);
        for (int r = 0; r < m->rowCount(); ++r) {
            std::string row;
            for (int c = 0; c < m->columnCount(); ++c) {
                // The start is the PC's time of day: left out.
                row += (c ? " | " : "") + (c == 1 ? std::string("t") : m->index(r, c).data().toString().toStdString());
            }
            rows.push_back(row);
        }
        return rows;
    }

    [[nodiscard]] QString setupsPath() const { return dir.filePath(QStringLiteral("setups.ini")); }
    [[nodiscard]] std::string setupsFile() const {
        return runs::ReadUserFile(setupsPath().toStdString(), 1 << 20).text;
    }

    std::unique_ptr<device::SimulatedHidBackend> backend;
    app::TestsBinding* tests = nullptr;
    std::int64_t atMs_ = 1'800'000'000'000;
};

const std::vector<test::HandPull> FourPulls{test::CleanPull(), test::SharpBreak(), test::SlowTear(),
                                            test::BelowActivation()};

// The same four pulls as tz480k runs judges them with --break drop:50 --activate 200 --limit break=400..900
// --limit at[0.3]=650..750: the sharp break breaks below 400.
TEST_F(TestsSetupsTest, HandMadePullsJudgedOnTheirResultsInTheTableTheVerdictAndTheStatistics) {
    start("Start=100\r\nEnd=50\r\n");
    const app::TestsPage& p = tests->page();
    choose(p.ComboBox_RunBreak, 2);
    type(p.Edit_RunBreakPercent, QStringLiteral("50"));
    type(p.Edit_RunActivate, QStringLiteral("200"));
    type(p.Edit_RunResultLimits, QStringLiteral("break=400..900 at[0.3]=650..750"));
    ASSERT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text.toStdString();
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();

    feed({test::CleanPull(), test::SharpBreak()});
    // The last run failed on its break: the panel says so, with the break's value, in red.
    EXPECT_EQ(p.Label_Verdict->text().toStdString(), "FAIL LOW");
    EXPECT_EQ(p.Label_Verdict->palette().color(QPalette::Window), Fail);
    EXPECT_TRUE(p.Label_VerdictPeak->text().startsWith(QStringLiteral("break 300.000 ")))
        << p.Label_VerdictPeak->text().toStdString();
    feed({test::SlowTear(), test::BelowActivation()});
    EXPECT_EQ(p.Label_Verdict->text().toStdString(), "PASS");
    EXPECT_EQ(p.Label_Verdict->palette().color(QPalette::Window), Pass);

    const std::vector<std::string> rows = table();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].substr(rows[0].find("Verdict")), "Verdict | Break [N] | Force at 0.3 s [N]");
    // The clean pull falls to half its peak too: it ends there, at 500.
    EXPECT_EQ(rows[4], "1 | t | 0.900 | 1000.000 | PASS | 500.000 | 700.000");
    EXPECT_EQ(rows[3], "2 | t | 0.650 | 1000.000 | FAIL LOW: break 300.000 | 300.000 | 700.000");
    EXPECT_EQ(rows[2], "3 | t | 1.450 | 1000.000 | PASS | 500.000 | 700.000");
    EXPECT_EQ(rows[1], "4 | t | 0.210 | 150.000 | PASS | - | -");

    // The statistics of the break: of the three runs that broke.
    const int breakAt = p.ComboBox_RunStatsResult->findText(QStringLiteral("break"));
    ASSERT_GT(breakAt, 0);
    const QString peakStats = p.Label_RunStats->text();
    choose(p.ComboBox_RunStatsResult, breakAt);
    const QString breakStats = p.Label_RunStats->text();
    // The histogram beside them is of the break too: its axis says so, and its bars count the three breaks.
    EXPECT_EQ(p.Chart_RunHistogram->xAxis->label().toStdString(), "Break [N]");
    double bars = 0.0;
    if (auto* histogram = qobject_cast<QCPBars*>(p.Chart_RunHistogram->plottable(0))) {
        for (auto it = histogram->data()->constBegin(); it != histogram->data()->constEnd(); ++it) {
            bars += it->value;
        }
    }
    EXPECT_EQ(bars, 3.0);
    EXPECT_NE(breakStats, peakStats);
    EXPECT_TRUE(
        breakStats.startsWith(QStringLiteral("break — Batch 1: 3 runs, 2 passed, 1 failed; mean 433.3333, s 115.4701")))
        << breakStats.toStdString();
    EXPECT_TRUE(breakStats.contains(QStringLiteral("min 300.000, max 500.000, range 200.000")))
        << breakStats.toStdString();
}

TEST_F(TestsSetupsTest, RefusedResultsAndBreakSettingsJudgeNothing) {
    start();
    const app::TestsPage& p = tests->page();
    type(p.Edit_RunResultLimits, QStringLiteral("break=400..900"));
    ASSERT_TRUE(dialogs.boxes.empty());
    struct Case {
        QLineEdit* box;
        QString text;
        const char* said;
    };
    const Case cases[] = {
        {p.Edit_RunResultLimits, QStringLiteral("break=500..400"), "the lower limit 500 is above the upper limit 400"},
        {p.Edit_RunResultLimits, QStringLiteral("mean[2..1]=1.."), "before its start"},
        {p.Edit_RunResultLimits, QStringLiteral("impulse=300+--5"), "below zero"},
        {p.Edit_RunResultLimits, QStringLiteral("force=1..2"), "is not a result"},
        {p.Edit_RunResultLimits, QStringLiteral("peak=1..2"), ""},
        {p.Edit_RunBreakPercent, QStringLiteral("abc"), ""},
    };
    choose(p.ComboBox_RunBreak, 2);
    type(p.Edit_RunBreakPercent, QStringLiteral("50"));
    dialogs.boxes.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QColor whileOpen;
        dialogs.whileOpen = [&] { whileOpen = c.box->palette().color(QPalette::Base); };
        type(c.box, c.text);
        dialogs.whileOpen = nullptr;
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_TRUE(dialogs.boxes[0].text.contains(QString::fromUtf8(c.said))) << dialogs.boxes[0].text.toStdString();
        EXPECT_EQ(whileOpen, Fail);
        dialogs.boxes.clear();
        // What judges is still what was last taken.
        EXPECT_EQ(tests->batch().resultLimits()[runs::Result::Break], (runs::Limits{400.0, 900.0}));
        EXPECT_EQ(tests->detectorSettings().breaking.percent, 50.0);
        c.box->setText(c.box == p.Edit_RunBreakPercent ? QStringLiteral("50") : QStringLiteral("break=400..900"));
    }
}

TEST_F(TestsSetupsTest, OperatorLotAndSetupGoWithEveryRunIntoTheRunsFile) {
    start();
    const app::TestsPage& p = tests->page();
    type(p.Edit_RunOperator, QStringLiteral("Anna; K."));
    type(p.Edit_RunLot, QStringLiteral("L-7\n2"));
    type(p.Edit_RunResultLimits, QStringLiteral("duration=..2"));
    dialogs.textAnswers = {QStringLiteral("Housing 12")};
    p.Button_SetupSaveAs->click();
    feed({test::CleanPull()});
    choose(p.ComboBox_RunChartKind, 1);
    choose(p.ComboBox_RunStatsResult, p.ComboBox_RunStatsResult->findText(QStringLiteral("duration")));
    const std::string file = runs::ReadUserFile(dir.filePath(QStringLiteral("runs.csv")).toStdString(), 1 << 20).text;
    EXPECT_NE(file.find(";Housing 12;Anna\\x3b K.;L-7\\x0a2;;duration=..2;"), std::string::npos) << file;
    // The texts come back as typed after a restart.
    restart();
    EXPECT_EQ(tests->page().Edit_RunOperator->text(), QStringLiteral("Anna; K."));
    EXPECT_EQ(tests->page().Edit_RunLot->text(), QStringLiteral("L-7\n2"));
    EXPECT_EQ(tests->page().ComboBox_RunSetup->currentText(), QStringLiteral("Housing 12"));
    EXPECT_EQ(tests->batch().runs().front().info.lot, "L-7\n2");
    // And so do the picture and the result it is of.
    EXPECT_EQ(tests->page().ComboBox_RunChartKind->currentIndex(), 1);
    QStringList items;
    for (int i = 0; i < tests->page().ComboBox_RunStatsResult->count(); ++i) {
        items << tests->page().ComboBox_RunStatsResult->itemText(i);
    }
    EXPECT_EQ(tests->page().ComboBox_RunStatsResult->currentText(), QStringLiteral("duration"))
        << items.join(QLatin1Char('|')).toStdString();
}

TEST_F(TestsSetupsTest, SetupsAreSavedChosenChangedAndDeletedInTheirFile) {
    start();
    const app::TestsPage& p = tests->page();
    type(p.Edit_RunHigh, QStringLiteral("1100"));
    choose(p.ComboBox_RunBreak, 1);
    type(p.Edit_RunBreakPercent, QStringLiteral("50"));
    type(p.Edit_RunBreakWindow, QStringLiteral("100"));
    type(p.Edit_RunResultLimits, QStringLiteral("break=..900"));
    dialogs.textAnswers = {QStringLiteral("Pull; A")};
    p.Button_SetupSaveAs->click();
    const std::string first = setupsFile();
    EXPECT_NE(first.find("Name=Pull\\x3b A\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("Break=sharp:50:100\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find("Limits=break=..900\r\n"), std::string::npos) << first;
    EXPECT_FALSE(p.Label_RunSetupChanged->isVisibleTo(p.TabSheet_Tests));

    // A second setup; the first chosen again brings its settings back.
    choose(p.ComboBox_RunBreak, 0);
    type(p.Edit_RunHigh, QStringLiteral("2000"));
    EXPECT_TRUE(p.Label_RunSetupChanged->isVisibleTo(p.TabSheet_Tests)) << "changed until saved or left";
    dialogs.textAnswers = {QStringLiteral("Plain")};
    p.Button_SetupSaveAs->click();
    ASSERT_EQ(p.ComboBox_RunSetup->count(), 3);
    choose(p.ComboBox_RunSetup, p.ComboBox_RunSetup->findText(QStringLiteral("Pull; A")));
    EXPECT_EQ(p.Edit_RunHigh->text(), QStringLiteral("1100"));
    EXPECT_EQ(p.ComboBox_RunBreak->currentIndex(), 1);
    EXPECT_EQ(p.Edit_RunBreakWindow->text(), QStringLiteral("100"));
    EXPECT_EQ(tests->batch().resultLimits()[runs::Result::Break], (runs::Limits{std::nullopt, 900.0}));
    EXPECT_FALSE(p.Label_RunSetupChanged->isVisibleTo(p.TabSheet_Tests));

    // Deleted, asked first; the other stays in the file.
    dialogs.answer = QMessageBox::Yes;
    p.Action_SetupDelete->trigger();
    const std::string after = setupsFile();
    EXPECT_EQ(after.find("Pull"), std::string::npos) << after;
    EXPECT_NE(after.find("Name=Plain\r\n"), std::string::npos) << after;
    EXPECT_EQ(p.ComboBox_RunSetup->count(), 2);
}

TEST_F(TestsSetupsTest, ADamagedSetupsFileIsSaidKeptAndNotWrittenOverUntilASave) {
    const QByteArray damaged = "[Setup]\r\nName=A\r\nHold=abc\r\n";
    {
        QFile f(setupsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    start();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(setupsPath())) << dialogs.boxes[0].text.toStdString();
    EXPECT_TRUE(dialogs.boxes[0].text.contains(QStringLiteral("3"))) << dialogs.boxes[0].text.toStdString();
    const app::TestsPage& p = tests->page();
    EXPECT_EQ(p.ComboBox_RunSetup->count(), 1);
    // The page goes on judging; closing the window leaves the file as it was.
    feed({test::CleanPull()});
    EXPECT_EQ(tests->batch().runs().size(), 1u);
    form->close();
    EXPECT_EQ(setupsFile(), damaged.toStdString());
}

TEST_F(TestsSetupsTest, OneSetupExportedAndImportedElsewhere) {
    start();
    const app::TestsPage& p = tests->page();
    type(p.Edit_RunLow, QStringLiteral("950"));
    type(p.Edit_RunResultLimits, QStringLiteral("mean[0.5..1]=900..1000"));
    dialogs.textAnswers = {QStringLiteral("Bolt M8")};
    p.Button_SetupSaveAs->click();
    const QString exported = dir.filePath(QStringLiteral("bolt.ini"));
    dialogs.fileAnswer = exported;
    p.Action_SetupExport->trigger();
    // Another bench: no setups; the import chooses it.
    QFile::remove(setupsPath());
    restart();
    const app::TestsPage& q = tests->page();
    choose(q.ComboBox_RunSetup, 0);
    type(q.Edit_RunLow, QString());
    dialogs.fileAnswer = exported;
    q.Action_SetupImport->trigger();
    EXPECT_EQ(q.ComboBox_RunSetup->currentText(), QStringLiteral("Bolt M8"));
    EXPECT_EQ(q.Edit_RunLow->text(), QStringLiteral("950"));
    EXPECT_EQ(q.Edit_RunResultLimits->text(), QStringLiteral("mean[0.5..1]=900..1000"));
    EXPECT_NE(setupsFile().find("Name=Bolt M8\r\n"), std::string::npos);
}

// The control chart beside the histogram: the centre line and the control limits drawn in their colours, a run
// beyond them marked red.
TEST_F(TestsSetupsTest, TheControlChartDrawsItsLinesAndMarksARunBeyondThem) {
    start("Start=100\r\nEnd=50\r\n");
    const app::TestsPage& p = tests->page();
    for (int k = 0; k < 8; ++k) {
        test::HandPull pull = test::CleanPull();
        const double scale = k == 7 ? 1.3 : 1.0 + 0.002 * (k % 3);
        for (double& v : pull.values) {
            v *= scale;
        }
        feed({pull});
    }
    form->PageControl1->setCurrentWidget(p.TabSheet_Tests);
    test::processEventsUntil([] { return false; }, 50);
    choose(p.ComboBox_RunChartKind, 1);
    ASSERT_GT(p.Chart_RunHistogram->width(), 150);
    const QImage image = p.Chart_RunHistogram->toPixmap().toImage();
    if (qEnvironmentVariableIsSet("TZ_SHOW")) {
        image.save(QStringLiteral("/tmp/control.png"));
    }
    int centre = 0;
    int beyond = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const auto near = [&c](const QColor& want) {
                return std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                           std::abs(c.blue() - want.blue()) <
                       24;
            };
            // The centre line is green (drawn smooth, so of the green's hue rather than its exact colour).
            centre += c.hue() >= 100 && c.hue() <= 140 && c.saturation() > 60 ? 1 : 0;
            beyond += near(QColor(0xd0, 0x20, 0x20)) ? 1 : 0;
        }
    }
    EXPECT_GT(centre, image.width() / 2) << "the centre line across the chart";
    EXPECT_GT(beyond, 20) << "the run far above the others marked";
    // The axis spans the values, not zero to them: the control limits lie far apart on the picture.
    std::vector<int> dotted;
    for (int y = 0; y < image.height(); ++y) {
        int purple = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            purple += c.hue() >= 255 && c.hue() <= 285 && c.saturation() > 60 ? 1 : 0;
        }
        if (purple > image.width() / 4) {
            dotted.push_back(y);
        }
    }
    ASSERT_GE(dotted.size(), 2u);
    EXPECT_GT(dotted.back() - dotted.front(), image.height() / 3);
}

// The report tells who tested which lot with which setup, the break's limits and statistics, each run's break,
// and draws the control chart.
TEST_F(TestsSetupsTest, TheReportTellsTheSetupWhoTestedAndEveryJudgedResult) {
    start("Start=100\r\nEnd=50\r\n");
    const app::TestsPage& p = tests->page();
    choose(p.ComboBox_RunBreak, 2);
    type(p.Edit_RunBreakPercent, QStringLiteral("50"));
    type(p.Edit_RunActivate, QStringLiteral("200"));
    type(p.Edit_RunResultLimits, QStringLiteral("break=400..900"));
    type(p.Edit_RunOperator, QStringLiteral("Anna K."));
    type(p.Edit_RunLot, QStringLiteral("L-77"));
    type(p.Edit_RunStation, QStringLiteral("Press 3"));
    dialogs.textAnswers = {QStringLiteral("Hook 12")};
    p.Button_SetupSaveAs->click();
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    feed(FourPulls);
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(tests->saveReport(pdf));
    if (qEnvironmentVariableIsSet("TZ_SHOW")) {
        QFile::remove(QStringLiteral("/tmp/setups-report.pdf"));
        QFile::copy(pdf, QStringLiteral("/tmp/setups-report.pdf"));
    }
    if (const std::string why = test::NoPdfText(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const QStringList lines = test::PdfLines(test::PdfWords(pdf));
    SCOPED_TRACE(lines.join(QStringLiteral(" / ")).toStdString());
    for (const char* line : {"Test setup Hook 12", "Operator Anna K.", "Lot L-77", "Station Press 3",
                             "Results break=400..900", "Break [N]", "Control chart: peak", "Passed 2"}) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(QString::fromUtf8(line));
        })) << line;
    }
    // The run that broke below its limit, with its break in its own column.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains(QStringLiteral("FAIL LOW: break 300.000 300.000"));
    }));
}

// Switched on with its boxes empty, break detection starts from what gauges are usually set to, without a
// complaint.
TEST_F(TestsSetupsTest, BreakDetectionSwitchedOnStartsFromTheUsualSettings) {
    start();
    const app::TestsPage& p = tests->page();
    choose(p.ComboBox_RunBreak, 1);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(p.Edit_RunBreakPercent->text(), QStringLiteral("30"));
    EXPECT_EQ(p.Edit_RunBreakWindow->text(), QStringLiteral("50"));
    EXPECT_EQ(tests->detectorSettings().breaking.mode, runs::BreakMode::Sharp);
    choose(p.ComboBox_RunBreak, 0);
    p.Edit_RunBreakPercent->clear();
    choose(p.ComboBox_RunBreak, 2);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(p.Edit_RunBreakPercent->text(), QStringLiteral("50"));
    EXPECT_EQ(tests->detectorSettings().breaking.mode, runs::BreakMode::Drop);
}

// Every control of the three settings pages is shown on its page, inside it, clear of the others, in both
// languages and at the window's fixed size.
TEST_F(TestsSetupsTest, EveryControlOfTheSettingsPagesLiesInsideItsPageClearOfTheOthers) {
    start();
    const app::TestsPage& p = tests->page();
    form->PageControl1->setCurrentWidget(p.TabSheet_Tests);
    for (const int language : {0, 1}) {
        form->Connection.siLangCombo1->setCurrentIndex(language);
        form->siLangCombo1Change();
        for (QWidget* sheet : {p.TabSheet_RunDetection, p.TabSheet_RunResults, p.TabSheet_RunOperator}) {
            p.PageControl_RunSettings->setCurrentWidget(sheet);
            test::processEventsUntil([] { return false; }, 30);
            SCOPED_TRACE(sheet->objectName().toStdString() + " " + std::to_string(language));
            std::vector<QWidget*> controls;
            for (QWidget* w : sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_"))) {
                    controls.push_back(w);
                }
            }
            // Each control on the page it belongs to, the units beside their boxes among them.
            const std::map<QString, std::vector<const char*>> expected{
                {QStringLiteral("TabSheet_RunDetection"),
                 {"ComboBox_RunMode", "Edit_RunStart", "Label_RunStartUnit", "Edit_RunEnd", "Label_RunEndUnit",
                  "Edit_RunHold", "Edit_RunMinDuration", "Edit_RunLow", "Label_RunLowUnit", "Edit_RunHigh",
                  "Label_RunHighUnit"}},
                {QStringLiteral("TabSheet_RunResults"),
                 {"ComboBox_RunBreak", "Label_RunBreakPercent", "Edit_RunBreakPercent", "Label_RunBreakWindow",
                  "Edit_RunBreakWindow", "Label_RunActivate", "Edit_RunActivate", "Label_RunActivateUnit",
                  "Label_RunResultLimits", "Edit_RunResultLimits"}},
                {QStringLiteral("TabSheet_RunOperator"),
                 {"Edit_RunOperator", "Edit_RunLot", "Edit_RunStation", "Edit_BatchComment"}},
            };
            for (const char* name : expected.at(sheet->objectName())) {
                const QWidget* w = sheet->findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
                ASSERT_NE(w, nullptr) << name;
                EXPECT_TRUE(w->isVisible()) << name;
            }
            for (QWidget* w : controls) {
                if (qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->text().isEmpty()) {
                    continue;  // a unit not known yet
                }
                EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
                EXPECT_TRUE(sheet->rect().contains(w->geometry())) << w->objectName().toStdString();
                for (QWidget* other : controls) {
                    if (other != w && other->isVisible() &&
                        !(qobject_cast<QLabel*>(other) && qobject_cast<QLabel*>(other)->text().isEmpty())) {
                        EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                            << w->objectName().toStdString() << " over " << other->objectName().toStdString();
                    }
                }
                if (auto* caption = qobject_cast<QLabel*>(w)) {
                    // A caption is written whole in its place.
                    EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()))
                        << caption->objectName().toStdString() << " " << caption->text().toStdString();
                }
            }
        }
    }
}

}  // namespace
