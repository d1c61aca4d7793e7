// The Tests page: runs of the simulated pulls judged, kept in the runs file, reloaded after a restart, reported.
#include "app/page_chart.h"
#include "app/tests_binding.h"
#include "device/meter_model.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"
#include "widgets/flag_combo_box.h"

#include <qcustomplot.h>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>

#include <cmath>
#include <map>

using namespace tz;
using tz::test::processEventsUntil;

namespace {

// The pull of the simulated meter whose peak this is (the value went through a float and the decimals).
std::optional<long long> PullOf(double peak) {
    // The first match wins: pulls are tried from number 0 up, and a peak that none of the first
    // 100 comes within 0.02 of gives nullopt, which callers must check before use.
    for (long long k = 0; k < 100; ++k) {
        if (std::abs(device::MeterModel::pullPeak(k) - peak) < 0.02) {
            return k;
        }
    }
    return std::nullopt;
}

// The text ends inside the [Runs] section, so `runs` must hold whole "Key=value\r\n" lines for
// that section, such as "Low=900\r\nHigh=1100\r\n"; an empty string leaves the section without
// keys. The log path lies in the test's own folder, so tests don't share files.
QByteArray Ini(const QString& dir, const char* runs) {
    return QByteArray("[Options]\r\nFileName=") + (dir + QStringLiteral("/data.csv")).toUtf8() + "\r\n[Runs]\r\n" +
           runs;
}

// Owns the simulated meter that the window is opened on. Each test calls start() first, then
// either waits for the meter's own pulls or feeds pulls by hand through feedPull(), which needs no
// device traffic.
class TestsPageTest : public test::FormFixture {
protected:
    // Pass `measuring` as false when pulls are fed by hand: the tests that expect an exact number
    // of runs rely on no other measurements coming in.
    void start(device::ForceProfile profile, const char* runs, bool measuring = true) {
        // This destroys the backend of an earlier start(), so a test that starts twice must drop
        // its form first, because that form was built on the old backend.
        backend = std::make_unique<device::SimulatedHidBackend>();
        device::SimulatedDeviceSpec meter = device::SimulatedHidBackend::meterSpec();
        meter.profile = profile;
        meter.measuring = measuring;
        // Plugged in before the window exists, so the window finds the meter present when it
        // opens.
        backend->plug(meter);
        createForm(*backend, Ini(dir.path(), runs));
        form->show();
        tests = form->Tests;
    }

    // Closes the window as the user does (the options are saved) and opens it again on a quiet meter.
    void restart() {
        form->close();
        // The form goes before the backend it was built on, and both go before their successors
        // are made. From here until the end of restart() `tests` points into a destroyed window.
        form.reset();
        backend.reset();
        backend = std::make_unique<device::SimulatedHidBackend>();
        device::SimulatedDeviceSpec meter = device::SimulatedHidBackend::meterSpec();
        meter.measuring = false;
        backend->plug(meter);
        // No settings text is passed this time: what the new window shows has to come from what
        // the closed one saved.
        createForm(*backend);
        tests = form->Tests;
    }

    // A pull made by hand: rest, up to `peak` over 0.5 s, down, rest; 100 measurements a second from `fromMs`.
    void feedPull(double peak, std::int64_t& atMs) {
        // One call covers 150 steps of 10 ms, that is 1.5 s: 0.2 s of rest, the rise, 0.2 s held
        // at the peak and 0.6 s of rest. `atMs` is moved on by the loop, so a following call
        // continues in time where this one ended.
        for (int i = 0; i < 150; ++i, atMs += 10) {
            // For a peak of 1000, step 45 gives 1000 * 25 / 50 = 500, steps 70 to 89 give 1000,
            // and step 90 falls straight to 0. The exact peak is reached, so tests can state it in
            // their expectations.
            const double v = i < 20 || i >= 90 ? 0.0 : i < 70 ? peak * (i - 20) / 50.0 : peak;
            // The value goes straight to the page, not through the meter, so the run is already in
            // the batch when feedPull() returns and no event loop has to be run.
            tests->takeMeasurement(static_cast<float>(v), 0, atMs);
        }
    }

    [[nodiscard]] std::string runsFile() const {
        // Reads the file from disk, not the page's memory, so it shows what was really written up
        // to this moment.
        return runs::ReadUserFile(dir.filePath(QStringLiteral("runs.csv")).toStdString(), 1 << 20).text;
    }

    std::unique_ptr<device::SimulatedHidBackend> backend;
    // Borrowed from the form: null before start(), replaced by restart(), and not to be used after
    // form.reset().
    app::TestsBinding* tests = nullptr;
};

TEST_F(TestsPageTest, ComesRightAfterTheChartWithItsCaptionsInBothLanguages) {
    start(device::ForceProfile::Cycle, "", false);
    const int at = form->PageControl1->indexOf(tests->page().TabSheet_Tests);
    EXPECT_EQ(at, form->PageControl1->indexOf(form->Chart) + 1);
    form->Connection.siLangCombo1->setCurrentIndex(1);
    // The handler is called directly, so the test doesn't depend on whether the combo box signals
    // a change of index made by code.
    form->siLangCombo1Change();
    EXPECT_EQ(form->PageControl1->tabText(at), QStringLiteral("Tests"));
    EXPECT_EQ(tests->page().Button_NewBatch->text(), QStringLiteral("New batch"));
    EXPECT_EQ(tests->page().ComboBox_RunMode->itemText(1), QStringLiteral("Push (down)"));
    // Going back to the first language shows that captions are replaced on each change, not only
    // set once.
    form->Connection.siLangCombo1->setCurrentIndex(0);
    form->siLangCombo1Change();
    EXPECT_EQ(form->PageControl1->tabText(at), QStringLiteral("Testy"));
    EXPECT_EQ(tests->page().Button_NewBatch->text(), QStringLiteral("Nowa seria"));
}

TEST_F(TestsPageTest, SimulatedPullsJudgedWrittenAndReloadedAfterARestart) {
    // Limits that some of the first pulls miss on either side.
    start(device::ForceProfile::Pulls, "Low=985\r\nHigh=1010\r\n");
    // The runs come from the simulated meter in real time, so events are processed until three are
    // complete; after 30 s without them the test stops here.
    ASSERT_TRUE(processEventsUntil([&] { return tests->batch().runs().size() >= 3; }, 30'000));
    const auto runsSeen = tests->batch().runs();
    for (const runs::RunRecord& r : runsSeen) {
        SCOPED_TRACE(r.run);
        // The measured peak serves only to find which pull it was. The expected verdict is then
        // computed from the model's exact peak, with the same limits as in the settings text
        // above.
        const auto pull = PullOf(r.result.peak);
        ASSERT_TRUE(pull.has_value()) << r.result.peak;
        EXPECT_EQ(r.verdict, runs::Judge(device::MeterModel::pullPeak(*pull), {985.0, 1010.0}));
        // From S on the way up to E on the way down, about 1.2 s; arrival times on a loaded machine jitter.
        EXPECT_GT(r.result.duration, 0.8);
        EXPECT_LT(r.result.duration, 1.8);
    }
    // The table: newest on top, failed rows marked.
    const QAbstractItemModel* model = tests->page().Table_Runs->model();
    ASSERT_GE(model->rowCount(), 3);
    const runs::RunRecord& newest = tests->batch().runs().back();
    EXPECT_EQ(model->index(0, 0).data().toString(), QString::number(newest.run));
    for (int row = 0; row < model->rowCount(); ++row) {
        // Rows run against the order of the batch: with 3 runs, row 0 is index 2 and row 2 is
        // index 0.
        const auto& r = tests->batch().runs()[tests->batch().runs().size() - 1 - static_cast<std::size_t>(row)];
        EXPECT_EQ(model->index(row, 1).data(Qt::BackgroundRole).isValid(), r.verdict != runs::Verdict::Pass);
    }
    // The verdict panel of the last run.
    form->DisplayTimerTimer();
    const QLabel* verdict = tests->page().Label_Verdict;
    // The colour is checked only with the trigger setting off and a passing last run; otherwise
    // this step asserts nothing, since the pull that happens to come last isn't fixed.
    if (!tests->detectorSettings().trigger && newest.verdict == runs::Verdict::Pass) {
        EXPECT_EQ(verdict->palette().color(QPalette::Window), QColor(0x9A, 0xCD, 0x32));
    }

    // One line per run in the runs file, as it happened.
    form->close();
    const std::string text = runsFile();
    const runs::LoadedBatch file = runs::ReadLastBatch(text);
    EXPECT_EQ(file.skippedLines, 0);
    const std::size_t written = file.runs.size();
    ASSERT_EQ(written, tests->batch().runs().size());
    for (std::size_t i = 0; i < written; ++i) {
        EXPECT_EQ(file.runs[i].run, tests->batch().runs()[i].run);
        EXPECT_EQ(file.runs[i].verdict, tests->batch().runs()[i].verdict);
    }
    // Kept as a copy, because restart() destroys the batch it was computed from.
    const auto statsBefore = tests->batch().statistics();

    restart();
    ASSERT_EQ(tests->batch().runs().size(), written);
    const auto statsAfter = tests->batch().statistics();
    EXPECT_EQ(statsAfter.count, statsBefore.count);
    EXPECT_EQ(statsAfter.failed, statsBefore.failed);
    // The mean gets a tolerance because the reloaded peaks have been through the decimals of the
    // file; the counts above must agree exactly. Both means exist, as the batch holds at least
    // three runs.
    EXPECT_NEAR(*statsAfter.mean, *statsBefore.mean, 0.01);
    EXPECT_EQ(tests->page().Edit_RunLow->text(), QStringLiteral("985"));
    EXPECT_EQ(tests->page().Edit_RunHigh->text(), QStringLiteral("1010"));
    EXPECT_EQ(tests->page().Table_Runs->model()->rowCount(), static_cast<int>(written));
    // The next run continues the numbers of the batch.
    std::int64_t at = 1'800'000'000'000;
    feedPull(1000.0, at);
    EXPECT_EQ(tests->batch().runs().back().run, file.runs.back().run + 1);
}

TEST_F(TestsPageTest, ChartMarksEachRunInItsVerdictColour) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    // Two pulls take 3 s, so a start 5 s ago puts both in the recent past, the last ending 2 s
    // before now. The other tests don't look at the live chart and use a fixed time.
    std::int64_t at = QDateTime::currentMSecsSinceEpoch() - 5000;
    feedPull(1000.0, at);
    feedPull(1200.0, at);
    form->PageControl1->setCurrentWidget(form->Chart);
    form->Chart->redraw();
    std::vector<std::pair<QColor, int>> marks;
    QCustomPlot* plot = form->Chart->ChartView;
    for (int k = 0; k < plot->graphCount(); ++k) {
        // Run marks are told from the measured curve by having no connecting line; scatter graphs
        // without points are left out.
        if (QCPGraph* scatter = plot->graph(k);
            scatter->lineStyle() == QCPGraph::lsNone && !scatter->data()->isEmpty()) {
            marks.emplace_back(scatter->scatterStyle().brush().color(), scatter->data()->size());
        }
    }
    // The pair includes the number of points, so exactly one mark of each colour is required: 1000
    // lies within 900 to 1100 and passes, 1200 lies above and fails.
    EXPECT_NE(std::find(marks.begin(), marks.end(), std::make_pair(QColor(0x9A, 0xCD, 0x32), 1)), marks.end());
    EXPECT_NE(std::find(marks.begin(), marks.end(), std::make_pair(QColor(0xFD, 0x7C, 0x66), 1)), marks.end());
}

TEST_F(TestsPageTest, TypedNumbersRefusedAsTheSettingsPageRefusesThem) {
    start(device::ForceProfile::Cycle, "", false);
    const auto& p = tests->page();
    struct Case {
        QLineEdit* box;
        QString text;
    };
    // A comma where the regional separator is a point, text, E above S, low above high.
    for (const Case& c : {Case{p.Edit_RunStart, QStringLiteral("12,5")}, Case{p.Edit_RunHold, QStringLiteral("abc")},
                          Case{p.Edit_RunEnd, QStringLiteral("500")}, Case{p.Edit_RunLow, QStringLiteral("2000")}}) {
        SCOPED_TRACE(c.text.toStdString());
        // Every round begins with a valid set of numbers, so only the box under test can be the
        // cause of a refusal. setText() doesn't emit editingFinished, so this filling in triggers
        // no check.
        p.Edit_RunStart->setText(QStringLiteral("100"));
        p.Edit_RunEnd->setText(QStringLiteral("50"));
        p.Edit_RunHold->setText(QStringLiteral("0.2"));
        p.Edit_RunLow->clear();
        p.Edit_RunHigh->setText(QStringLiteral("1100"));
        dialogs.boxes.clear();
        c.box->setText(c.text);
        // Stands for the user leaving the box or pressing Enter, which is when the typed number is
        // judged.
        Q_EMIT c.box->editingFinished();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(c.box->palette().color(QPalette::Base), QColor(0xFD, 0x7C, 0x66));
    }
    // Only the low limit is still wrong after the last round, so correcting it makes the set
    // valid: 900.5 is below 1100. The accepted value must reach the batch without a restart.
    p.Edit_RunLow->setText(QStringLiteral("900.5"));
    dialogs.boxes.clear();
    Q_EMIT p.Edit_RunLow->editingFinished();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(tests->batch().limits().low, 900.5);
}

TEST_F(TestsPageTest, NewBatchAsksFirst) {
    start(device::ForceProfile::Cycle, "", false);
    std::int64_t at = 1'800'000'000'000;
    feedPull(500.0, at);
    ASSERT_EQ(tests->batch().runs().size(), 1u);
    // The answer is set before the click because the question is asked and answered within
    // click().
    dialogs.answer = QMessageBox::Cancel;
    tests->page().Button_NewBatch->click();
    EXPECT_EQ(tests->batch().runs().size(), 1u);
    dialogs.answer = QMessageBox::Ok;
    tests->page().Button_NewBatch->click();
    // One question for each click and no other dialog since the start.
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_TRUE(tests->batch().runs().empty());
    EXPECT_EQ(tests->batch().number(), 2);
    feedPull(500.0, at);
    // The file is read with the window still open: a run is on disk as soon as it is complete,
    // under the number of the new batch.
    EXPECT_EQ(runs::ReadLastBatch(runsFile()).batch, 2);
}

TEST_F(TestsPageTest, ARunsFileThatCannotBeWrittenIsToldAndTheRunsStay) {
    start(device::ForceProfile::Cycle, "", false);
    // A folder can't be opened as a file for writing, whatever rights the test runs with, so the
    // failure is certain.
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    tests->page().Edit_RunsFile->setText(dir.filePath(QStringLiteral("folder")));
    std::int64_t at = 1'800'000'000'000;
    feedPull(500.0, at);
    // A second pull shows that a failed write doesn't stop later runs from being detected and
    // kept.
    feedPull(600.0, at);
    EXPECT_EQ(tests->batch().runs().size(), 2u);
    EXPECT_TRUE(panel(0).contains(dir.filePath(QStringLiteral("folder")))) << panel(0).toStdString();
}

TEST_F(TestsPageTest, ReportHoldsTheStatisticsInBothLanguages) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    std::int64_t at = 1'800'000'000'000;
    // The figures expected below follow from these peaks: 4150 / 4 = 1037.50, three lie within 900
    // to 1100, and 1150 is too high.
    for (const double peak : {950.0, 1000.0, 1050.0, 1150.0}) {
        feedPull(peak, at);
    }
    for (const int language : {0, 1}) {
        form->Connection.siLangCombo1->setCurrentIndex(language);
        form->siLangCombo1Change();
        const QString pdf = dir.filePath(QStringLiteral("report%1.pdf").arg(language));
        ASSERT_TRUE(tests->saveReport(pdf));
        QProcess text;
        // The pdftotext program must be installed; "-" sends the text to standard output. If it
        // can't be started, the wait below returns false and the test fails there.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30'000));
        // Line breaks and repeated spaces become single spaces, so a phrase that the layout wraps
        // is still found.
        const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        SCOPED_TRACE(words.toStdString());
        if (language == 1) {
            EXPECT_TRUE(words.contains(QStringLiteral("Test report")));
            EXPECT_TRUE(words.contains(QStringLiteral("Statistics")));
            EXPECT_TRUE(words.contains(QStringLiteral("4 runs, 3 passed, 1 failed; mean 1037.50")));
            EXPECT_TRUE(words.contains(QStringLiteral("FAIL HIGH")));
        } else {
            EXPECT_TRUE(words.contains(QStringLiteral("Raport z testów")));
            EXPECT_TRUE(words.contains(QStringLiteral("Statystyka")));
            EXPECT_TRUE(words.contains(QStringLiteral("przebiegów 4, dobrych 3, złych 1")));
        }
    }
    // A folder is no file for the report.
    dialogs.boxes.clear();
    EXPECT_FALSE(tests->saveReport(dir.path()));
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

// The histogram says what it draws: whole numbers of runs, the value ticks on bin edges, the unit in the value
// axis's title, and one outlined bar per bin, so that four bins of one run each are four bars, not one block.
TEST_F(TestsPageTest, HistogramAxesAreTruthful) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    form->PageControl1->setCurrentWidget(tests->page().TabSheet_Tests);
    std::int64_t at = 1'800'000'000'000;
    for (const double peak : {945.0, 955.0, 965.0, 975.0}) {
        feedPull(peak, at);
    }
    const runs::Histogram h = tests->histogramLook().histogram;
    // The rest of the test counts on this shape, so it stops here if the peaks, 10 apart, don't
    // fall into four neighbouring bins.
    ASSERT_EQ(h.counts, (std::vector<int>{1, 1, 1, 1})) << "four bins side by side, of one run each";

    QCustomPlot* plot = tests->page().Chart_RunHistogram;
    // Ticks and pixel positions are worked out during a replot, so it has to come before they are
    // read.
    plot->replot();
    // Without this an empty tick list would pass the loop below unchecked.
    ASSERT_GE(plot->yAxis->tickVector().size(), 2);
    for (qsizetype k = 0; k < plot->yAxis->tickVector().size(); ++k) {
        const double tick = plot->yAxis->tickVector()[k];
        EXPECT_EQ(tick, std::round(tick));
        EXPECT_EQ(plot->yAxis->tickVectorLabels()[k], QString::number(static_cast<int>(tick)));
    }
    ASSERT_GE(plot->xAxis->tickVector().size(), 2);
    for (const double tick : plot->xAxis->tickVector()) {
        // The distance from the first edge in bin widths: with a first edge of 940 and a width of
        // 10, a tick at 960 gives 2, while one at 965 gives 2.5 and fails.
        const double bins = (tick - h.first) / h.width;
        EXPECT_NEAR(bins, std::round(bins), 1e-9) << tick << " is no bin edge";
    }
    EXPECT_TRUE(plot->xAxis->label().endsWith(QStringLiteral(" [N]"))) << plot->xAxis->label().toStdString();
    EXPECT_FALSE(plot->yAxis->label().isEmpty());

    ASSERT_EQ(plot->plottableCount(), 1);
    auto* bars = qobject_cast<QCPBars*>(plot->plottable(0));
    ASSERT_TRUE(bars);
    ASSERT_EQ(bars->data()->size(), 4);
    for (int i = 0; i < 4; ++i) {
        // A bar is placed by its centre, so the key is the bin's lower edge plus half a width.
        EXPECT_DOUBLE_EQ(bars->data()->at(i)->key, h.edge(static_cast<std::size_t>(i)) + h.width / 2);
        EXPECT_EQ(bars->data()->at(i)->value, 1.0);
    }
    // Across the bars at half their height: four runs of the fill, parted by outlines.
    const QImage picture = plot->grab().toImage();
    // coordToPixel() answers in logical pixels while the image is in device pixels, hence the
    // ratio. Each bar is 1 high, so 0.5 cuts through the middle of all four.
    const int y = qRound(plot->yAxis->coordToPixel(0.5) * picture.devicePixelRatio());
    // A pixel counts as fill when it is clearly bluish and not dark. White fails, as its blue and
    // red are equal, and a dark outline fails on its grey value.
    const auto fill = [](QRgb c) { return qBlue(c) > qRed(c) + 60 && qGray(c) > 110; };
    int runs = 0;
    bool inside = false;
    std::string row;
    for (int x = 0; x < picture.width(); ++x) {
        const bool f = fill(picture.pixel(x, y));
        // Counts the steps from outside to inside: "..##.##." gives 2. Bars that touched with no
        // outline between them would count as one.
        runs += f && !inside ? 1 : 0;
        inside = f;
        row += f ? '#' : '.';
    }
    EXPECT_EQ(runs, 4) << row;
}

// The report's pictures are drawn as vectors with axes: their titles and tick labels are text of the PDF, in
// print at 8 points or more.
TEST_F(TestsPageTest, ReportPicturesHaveAxesReadableInPrint) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    std::int64_t at = 1'800'000'000'000;
    for (const double peak : {950.0, 1000.0, 1050.0, 1150.0}) {
        feedPull(peak, at);
    }
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(tests->saveReport(pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30'000));
    const QString boxes = QString::fromUtf8(text.readAllStandardOutput());
    // <word xMin="..." yMin="..." xMax="..." yMax="...">Count</word>
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::map<QString, double> height;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const auto m = it.next();
        // A word may occur several times, and its tallest box is kept; a new key starts at 0. A
        // box from 100.0 to 109.5 counts as 9.5 points.
        height[m.captured(3)] = std::max(height[m.captured(3)], m.captured(2).toDouble() - m.captured(1).toDouble());
    }
    // The histogram's axes, then the curve's.
    for (const char* expected : {"Count", "Peak", "[N]", "Time", "[s]", "Value", "1100"}) {
        // Presence is checked first, since the [] below would add a missing word with height 0 and
        // report it as too small.
        ASSERT_TRUE(height.count(QString::fromLatin1(expected))) << expected << " is not in\n" << boxes.toStdString();
        EXPECT_GE(height[QString::fromLatin1(expected)], 8.0) << expected;
    }
}

// The window's own log of the pulls, read back by `tz480k runs --from-csv`: the same runs as the page found.
TEST_F(TestsPageTest, TheCommandLineFindsTheRunsOfTheWindowsLog) {
    struct Case {
        numtext::Separators separators;
        bool allFields;
    };
    // The two rounds cover the fullest and the barest log, each with other separators, so the
    // program has to recognise the layout from the file itself.
    for (const Case& c : {Case{{",", " "}, true}, Case{{".", ","}, false}}) {
        SCOPED_TRACE(c.allFields ? "all fields, comma" : "value only, point");
        // Set before start() so that it is in place when the window is created.
        separators = c.separators;
        start(device::ForceProfile::Pulls, "");
        for (QCheckBox* box : {form->Acquisition.Checkbox_SaveDate, form->Acquisition.Checkbox_SaveTime,
                               form->Acquisition.Checkbox_SaveDataCnt, form->Acquisition.Checkbox_SaveOutput}) {
            box->setChecked(c.allFields);
        }
        form->Acquisition.Checkbox_Acquistion->click();
        ASSERT_TRUE(processEventsUntil([&] { return tests->batch().runs().size() >= 3; }, 30'000));
        form->Acquisition.Checkbox_Acquistion->click();  // closes the log
        // Copied out now, because the batch is gone after form.reset() below.
        std::vector<double> peaks;
        for (const runs::RunRecord& r : tests->batch().runs()) {
            peaks.push_back(r.result.peak);
        }
        // The window is gone before the program reads the log. Dropping the form also lets the
        // next round's start() replace the backend.
        form->close();
        form.reset();

        QProcess program;
        program.start(QStringLiteral(TZ480K_PROGRAM),
                      {QStringLiteral("runs"), QStringLiteral("--from-csv"), dir.filePath(QStringLiteral("data.csv")),
                       QStringLiteral("--start"), QStringLiteral("100"), QStringLiteral("--json")});
        ASSERT_TRUE(program.waitForFinished(30'000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        // The page saw the meter from its first measurement, the log from the click on: the first pull may be
        // in the page only. Every other run of the page is in the log, with the peak the log's decimals give.
        const QRegularExpression peak(QStringLiteral("\"peak\": ([0-9.]+), [^}]*\"verdict\": \"pass\""));
        std::vector<double> found;
        for (auto it = peak.globalMatch(out); it.hasNext();) {
            found.push_back(it.next().captured(1).toDouble());
        }
        std::size_t matched = 0;
        for (const double p : peaks) {
            // Adds 1 when any found peak agrees within 0.006: 1000.004 and 1000.00 match, 1000.01
            // and 1000.00 don't.
            matched += std::any_of(found.begin(), found.end(), [p](double f) { return std::abs(f - p) < 0.006; });
        }
        // At least three peaks were collected, so the subtraction can't wrap below zero; with
        // three, two must match.
        EXPECT_GE(matched, peaks.size() - 1) << out.toStdString();
        // The folder is shared by both rounds. A runs file left behind would be reloaded by the
        // next window and could satisfy its wait for three runs at once, and the old log has the
        // other layout.
        QFile::remove(dir.filePath(QStringLiteral("data.csv")));
        QFile::remove(dir.filePath(QStringLiteral("runs.csv")));
    }
}

}  // namespace
