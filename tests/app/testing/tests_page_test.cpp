// The Tests page: runs of the simulated pulls judged, kept in the runs file, reloaded after a restart, reported.
#include "app/chart/page_chart.h"
#include "app/program_options.h"
#include "app/testing/tests_binding.h"
#include "device/meter_model.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "pdf_words.h"
#include "review/log_load.h"
#include "review/review_runs.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"
#include "test_system.h"
#include "widgets/alert_strip.h"
#include "widgets/flag_combo_box.h"
#include "widgets/flat_button.h"

#include <qcustomplot.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>

using namespace tz;
using tz::test::processEventsUntil;

namespace {

// The pull of the simulated meter whose peak this is (the value went through a float and the decimals).
std::optional<long long> PullOf(double peak) {
    for (long long k = 0; k < 100; ++k) {
        if (std::abs(device::MeterModel::pullPeak(k) - peak) < 0.02) {
            return k;
        }
    }
    return std::nullopt;
}

QByteArray Ini(const QString& dir, const char* runs, const char* options = "") {
    return QByteArray("[Options]\r\n") + options + "FileName=" + (dir + QStringLiteral("/data.csv")).toUtf8() +
           "\r\n[Runs]\r\n" + runs;
}

class TestsPageTest : public test::FormFixture {
protected:
    void start(device::ForceProfile profile, const char* runs, bool measuring = true, const char* options = "") {
        backend = std::make_unique<device::SimulatedHidBackend>();
        device::SimulatedDeviceSpec meter = device::SimulatedHidBackend::meterSpec();
        meter.profile = profile;
        meter.measuring = measuring;
        backend->plug(meter);
        createForm(*backend, Ini(dir.path(), runs, options));
        form->show();
        tests = form->Tests;
    }

    // Closes the window as the user does (the options are saved) and opens it again on a quiet meter.
    void restart() {
        form->close();
        form.reset();
        backend.reset();
        backend = std::make_unique<device::SimulatedHidBackend>();
        device::SimulatedDeviceSpec meter = device::SimulatedHidBackend::meterSpec();
        meter.measuring = false;
        backend->plug(meter);
        createForm(*backend);
        tests = form->Tests;
    }

    // A pull made by hand: rest, up to `peak` over 0.5 s, down, rest; 100 measurements a second from `fromMs`.
    // Or only its samples `from` to `to` (the first 70 go up).
    void feedPull(double peak, std::int64_t& atMs, int from = 0, int to = 150) {
        for (int i = from; i < to; ++i, atMs += 10) {
            const double v = i < 20 || i >= 90 ? 0.0 : i < 70 ? peak * (i - 20) / 50.0 : peak;
            tests->takeMeasurement(static_cast<float>(v), 0, atMs);
        }
    }

    [[nodiscard]] std::string runsFile() const {
        return runs::ReadUserFile(dir.filePath(QStringLiteral("runs.csv")).toStdString(), 1 << 20).text;
    }

    std::unique_ptr<device::SimulatedHidBackend> backend;
    app::TestsBinding* tests = nullptr;
};

TEST_F(TestsPageTest, ComesRightAfterTheChartWithItsCaptionsInBothLanguages) {
    start(device::ForceProfile::Cycle, "", false);
    const int at = form->PageControl1->indexOf(tests->page().TabSheet_Tests);
    EXPECT_EQ(at, form->PageControl1->indexOf(form->Chart) + 1);
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    EXPECT_EQ(form->PageControl1->tabText(at), QStringLiteral("Tests"));
    EXPECT_EQ(tests->page().Button_NewBatch->text(), QStringLiteral("&New batch"));
    EXPECT_EQ(tests->page().ComboBox_RunMode->itemText(1), QStringLiteral("Push (down)"));
    form->Connection.siLangCombo1->setCurrentIndex(0);
    form->siLangCombo1Change();
    EXPECT_EQ(form->PageControl1->tabText(at), QStringLiteral("Testy"));
    EXPECT_EQ(tests->page().Button_NewBatch->text(), QStringLiteral("&Nowa seria"));
}

TEST_F(TestsPageTest, SimulatedPullsJudgedWrittenAndReloadedAfterARestart) {
    // Limits that the first pulls (979.99, 986.88, 957.91, 1050.30, 990.19) pass and miss on either side.
    start(device::ForceProfile::Pulls, "Low=960\r\nHigh=985\r\n");
    ASSERT_TRUE(processEventsUntil([&] { return tests->batch().runs().size() >= 3; }, 30'000));
    const auto runsSeen = tests->batch().runs();
    using runs::Verdict;
    const std::map<long long, Verdict> verdictOfPull = {{0, Verdict::Pass},     {1, Verdict::FailHigh},
                                                        {2, Verdict::FailLow},  {3, Verdict::FailHigh},
                                                        {4, Verdict::FailHigh}, {5, Verdict::FailHigh}};
    std::set<Verdict> verdictsSeen;
    for (const runs::RunRecord& r : runsSeen) {
        SCOPED_TRACE(r.run);
        const auto pull = PullOf(r.result.peak);
        ASSERT_TRUE(pull.has_value()) << r.result.peak;
        ASSERT_EQ(verdictOfPull.count(*pull), 1u) << "pull " << *pull;
        EXPECT_STREQ(runs::VerdictWord(r.verdict), runs::VerdictWord(verdictOfPull.at(*pull))) << "pull " << *pull;
        verdictsSeen.insert(r.verdict);
        // From S on the way up to E on the way down, about 1.2 s; arrival times on a loaded machine jitter.
        EXPECT_GT(r.result.duration, 0.8);
        EXPECT_LT(r.result.duration, 1.8);
    }
    EXPECT_EQ(verdictsSeen, (std::set<Verdict>{Verdict::Pass, Verdict::FailLow, Verdict::FailHigh}));
    // The table: newest on top, failed rows marked.
    const QAbstractItemModel* model = tests->page().Table_Runs->model();
    ASSERT_GE(model->rowCount(), 3);
    const runs::RunRecord& newest = tests->batch().runs().back();
    EXPECT_EQ(model->index(0, 0).data().toString(), QString::number(newest.run));
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto& r = tests->batch().runs()[tests->batch().runs().size() - 1 - static_cast<std::size_t>(row)];
        EXPECT_EQ(model->index(row, 1).data(Qt::BackgroundRole).isValid(), r.verdict != runs::Verdict::Pass);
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
    const auto statsBefore = tests->batch().statistics();

    restart();
    ASSERT_EQ(tests->batch().runs().size(), written);
    const auto statsAfter = tests->batch().statistics();
    EXPECT_EQ(statsAfter.count, statsBefore.count);
    EXPECT_EQ(statsAfter.failed, statsBefore.failed);
    EXPECT_NEAR(*statsAfter.mean, *statsBefore.mean, 0.01);
    EXPECT_EQ(tests->page().Edit_RunLow->text(), QStringLiteral("960"));
    EXPECT_EQ(tests->page().Edit_RunHigh->text(), QStringLiteral("985"));
    EXPECT_EQ(tests->page().Table_Runs->model()->rowCount(), static_cast<int>(written));
    // The next run continues the numbers of the batch.
    std::int64_t at = 1'800'000'000'000;
    feedPull(1000.0, at);
    EXPECT_EQ(tests->batch().runs().back().run, file.runs.back().run + 1);
}

// The panel says the last run's verdict in its colour, and "Running" while a run is open.
TEST_F(TestsPageTest, VerdictPanelShowsTheLastRunOrTheRunInProgress) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    const QLabel* verdict = tests->page().Label_Verdict;
    const QLabel* peak = tests->page().Label_VerdictPeak;
    const QColor pass(0x9A, 0xCD, 0x32);
    const QColor fail(0xFD, 0x7C, 0x66);
    const QColor running(0xC8, 0xC8, 0xC8);
    struct Case {
        double peak;
        int from;  // the part of the pull fed: 0 to 150 is all of it
        int to;
        QString text;
        QColor colour;
        QString peakText;
    };
    const Case cases[] = {
        {1000.0, 0, 150, QStringLiteral("PASS"), pass, QStringLiteral("1000")},
        {850.0, 0, 150, QStringLiteral("FAIL LOW"), fail, QStringLiteral("850")},
        {1200.0, 0, 150, QStringLiteral("FAIL HIGH"), fail, QStringLiteral("1200")},
        {1000.0, 0, 60, QStringLiteral("Running"), running, QStringLiteral("780")},  // on its way up
        {1000.0, 60, 150, QStringLiteral("PASS"), pass, QStringLiteral("1000")},     // and to its end
    };
    std::int64_t at = 1'800'000'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.peak));
        feedPull(c.peak, at, c.from, c.to);
        form->DisplayTimerTimer();
        EXPECT_EQ(verdict->text().toStdString(), c.text.toStdString());
        EXPECT_EQ(verdict->palette().color(QPalette::Window).name().toStdString(), c.colour.name().toStdString());
        EXPECT_TRUE(peak->text().startsWith(c.peakText)) << peak->text().toStdString();
    }
    EXPECT_EQ(tests->batch().runs().size(), 4u) << "the run in progress went on to its end as one run";
}

TEST_F(TestsPageTest, ChartMarksEachRunInItsVerdictColour) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    std::int64_t at = QDateTime::currentMSecsSinceEpoch() - 5000;
    feedPull(1000.0, at);
    feedPull(1200.0, at);
    form->PageControl1->setCurrentWidget(form->Chart);
    form->Chart->redraw();
    std::vector<std::pair<QColor, int>> marks;
    QCustomPlot* plot = form->Chart->ChartView;
    for (int k = 0; k < plot->graphCount(); ++k) {
        if (QCPGraph* scatter = plot->graph(k);
            scatter->lineStyle() == QCPGraph::lsNone && !scatter->data()->isEmpty()) {
            marks.emplace_back(scatter->scatterStyle().brush().color(), scatter->data()->size());
        }
    }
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
        p.Edit_RunStart->setText(QStringLiteral("100"));
        p.Edit_RunEnd->setText(QStringLiteral("50"));
        p.Edit_RunHold->setText(QStringLiteral("0.2"));
        p.Edit_RunLow->clear();
        p.Edit_RunHigh->setText(QStringLiteral("1100"));
        dialogs.boxes.clear();
        QColor whileOpen;
        dialogs.whileOpen = [&] { whileOpen = c.box->palette().color(QPalette::Base); };
        c.box->setText(c.text);
        Q_EMIT c.box->editingFinished();
        dialogs.whileOpen = nullptr;
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(whileOpen, QColor(0xFD, 0x7C, 0x66));
    }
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
    dialogs.answer = QMessageBox::Cancel;
    tests->page().Button_NewBatch->click();
    EXPECT_EQ(tests->batch().runs().size(), 1u);
    dialogs.answer = QMessageBox::Ok;
    tests->page().Button_NewBatch->click();
    EXPECT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_TRUE(tests->batch().runs().empty());
    EXPECT_EQ(tests->batch().number(), 2);
    feedPull(500.0, at);
    EXPECT_EQ(runs::ReadLastBatch(runsFile()).batch, 2);
}

// A runs file that cannot take the runs (a folder in its place, or a link to a full disk; both refuse root as
// well): the runs wait in memory under a red strip that says why and how many, through other status texts,
// and are written in order, each once, as soon as the file takes them; then the strip goes.
TEST_F(TestsPageTest, RunsWaitForARunsFileThatCannotBeWrittenAndAreWrittenInOrderAfter) {
    const QString path = dir.filePath(QStringLiteral("runs.csv"));
    const std::vector<std::function<bool()>> blockers = {
        [&] { return QDir(dir.path()).mkdir(QStringLiteral("runs.csv")); },
        [&] { return QFile::link(QStringLiteral("/dev/full"), path); },
    };
    for (std::size_t kind = 0; kind < blockers.size(); ++kind) {
        SCOPED_TRACE(kind);
        QDir(path).removeRecursively();
        QFile::remove(path);
        start(device::ForceProfile::Cycle, "", false, "Language=1\r\n");
        auto& strip = *tests->page().Strip_RunsFile;
        std::int64_t at = 1'800'000'000'000;
        feedPull(500.0, at);  // run 1 reaches the file
        EXPECT_TRUE(strip.isHidden());
        const QString aside = dir.filePath(QStringLiteral("aside.csv"));
        ASSERT_TRUE(QFile::rename(path, aside));
        ASSERT_TRUE(blockers[kind]());
        for (const double peak : {600.0, 700.0, 800.0}) {
            feedPull(peak, at);
        }
        ASSERT_EQ(tests->batch().runs().size(), 4u);
        form->StatusBar->setPanelText(0, QStringLiteral("Settings saved"));
        for (int tick = 0; tick < 60; ++tick) {
            form->DisplayTimerTimer();
        }
        EXPECT_FALSE(strip.isHidden());
        EXPECT_TRUE(
            strip.text().startsWith(QStringLiteral("Cannot write the runs file ") + path + QStringLiteral(": ")))
            << strip.text().toStdString();
        EXPECT_TRUE(strip.text().endsWith(
            QStringLiteral(". 3 runs wait in memory and are written as soon as the file takes them")))
            << strip.text().toStdString();
        const QImage shown = strip.grab().toImage();
        EXPECT_EQ(shown.pixelColor(1, 1), QColor(0xC6, 0x28, 0x28));
        // On every page, in the status bar's red strip.
        form->PageControl1->setCurrentIndex(0);
        EXPECT_EQ(form->StatusBar->alert(), strip.text());

        // The file back: at the next second's try the runs that waited go in after run 1, once each.
        QFile::remove(path);
        QDir(path).removeRecursively();
        ASSERT_TRUE(QFile::rename(aside, path));
        for (int tick = 0; tick < 10; ++tick) {
            form->DisplayTimerTimer();
        }
        EXPECT_TRUE(strip.isHidden());
        EXPECT_EQ(form->StatusBar->alert(), QString());
        EXPECT_EQ(panel(0), QStringLiteral("3 waiting runs written to the runs file ") + path);
        feedPull(900.0, at);
        std::string expected = runs::RunsFileHeader;
        for (const runs::RunRecord& r : tests->batch().runs()) {
            expected += runs::RunsFileLine(r, 3, separators);
        }
        EXPECT_EQ(runsFile(), expected);
        form->close();
        form.reset();
    }
}

// Runs that still wait when the window closes are said in a box; none of them is written half.
TEST_F(TestsPageTest, RunsStillWaitingAtTheCloseAreSaid) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("runs.csv")));
    start(device::ForceProfile::Cycle, "", false, "Language=1\r\n");
    std::int64_t at = 1'800'000'000'000;
    feedPull(500.0, at);
    feedPull(600.0, at);
    form->close();
    ASSERT_FALSE(dialogs.boxes.empty());
    const QString box = dialogs.boxes.back().text;
    EXPECT_TRUE(
        box.contains(QStringLiteral("2 runs not written to the runs file ") + dir.filePath(QStringLiteral("runs.csv"))))
        << box.toStdString();
}

// A batch stays in the file of its first run when the log moves to another folder, across a restart too; the
// next batch follows the log.
TEST_F(TestsPageTest, TheBatchStaysInItsRunsFileWhenTheLogMoves) {
    start(device::ForceProfile::Cycle, "", false);
    std::int64_t at = 1'800'000'000'000;
    feedPull(500.0, at);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("other")));
    const QString otherRuns = dir.filePath(QStringLiteral("other/runs.csv"));
    dialogs.fileAnswer = dir.filePath(QStringLiteral("other/data.csv"));
    form->Acquisition.Button_SaveFilePath->click();
    feedPull(600.0, at);
    EXPECT_EQ(tests->runsFilePath(), dir.filePath(QStringLiteral("runs.csv")));
    EXPECT_EQ(runs::ReadLastBatch(runsFile()).runs.size(), 2u);
    EXPECT_FALSE(QFile::exists(otherRuns));

    restart();  // the log's new folder is what config.ini names now
    ASSERT_EQ(tests->batch().runs().size(), 2u);
    feedPull(700.0, at);
    EXPECT_EQ(runs::ReadLastBatch(runsFile()).runs.size(), 3u);
    EXPECT_FALSE(QFile::exists(otherRuns));

    dialogs.answer = QMessageBox::Ok;
    tests->page().Button_NewBatch->click();
    feedPull(800.0, at);
    const runs::LoadedBatch next = runs::ReadLastBatch(runs::ReadUserFile(otherRuns.toStdString(), 1 << 20).text);
    EXPECT_EQ(next.batch, 2);
    EXPECT_EQ(next.runs.size(), 1u);
    EXPECT_EQ(runs::ReadLastBatch(runsFile()).runs.size(), 3u);
}

// A batch reloaded with run numbers missing (runs that never reached the file) says which, on the page.
TEST_F(TestsPageTest, AReloadedBatchWithGapsSaysWhichRunsAreMissing) {
    runs::RunRecord r;
    r.batch = 3;
    r.start = runs::Timestamp{2026, 12, 17, 15, 43, 27, 604};
    r.result = {0.0, 1.2, 957.1, 0.5, 900.0, 800.0, true};
    std::string text = runs::RunsFileHeader;
    for (int run = 1; run <= 240; ++run) {
        r.run = run;
        if (run < 219 || run > 231) {
            text += runs::RunsFileLine(r, 1, {".", ","});
        }
    }
    QFile file(dir.filePath(QStringLiteral("runs.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    start(device::ForceProfile::Cycle, "", false, "Language=1\r\n");
    ASSERT_EQ(tests->batch().runs().size(), 227u);
    auto& strip = *tests->page().Strip_RunsFile;
    EXPECT_FALSE(strip.isHidden());
    EXPECT_EQ(strip.text(),
              QStringLiteral("Runs 219-231 missing from batch 3 of %1: 13 runs never written").arg(file.fileName()));
    // A new batch has no gaps to tell.
    dialogs.answer = QMessageBox::Ok;
    tests->page().Button_NewBatch->click();
    EXPECT_TRUE(strip.isHidden());
}

// The simulated meter's runs go to a runs file of their own; the real batch and its file stay as they were.
TEST_F(TestsPageTest, SimulatedRunsGoToAFileOfTheirOwn) {
    runs::RunRecord r;
    r.start = runs::Timestamp{2026, 12, 17, 15, 43, 27, 604};
    r.result = {0.0, 1.2, 957.1, 0.5, 900.0, 800.0, true};
    std::string real = runs::RunsFileHeader;
    for (int run = 1; run <= 2; ++run) {
        r.run = run;
        real += runs::RunsFileLine(r, 1, {".", ","});
    }
    QFile file(dir.filePath(QStringLiteral("runs.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(real.data(), static_cast<qint64>(real.size()));
    file.close();
    start(device::ForceProfile::Pulls, "", false, "Language=1\r\n");
    app::ProgramOptions options;
    options.simulate = true;
    options.pulls = true;
    options.fillHistorySeconds = 10;  // three pulls
    app::ApplyStartOptions(*form->PageControl1, *form->Chart, *form->Tests, options);
    const QString simulated = dir.filePath(QStringLiteral("runs-simulated.csv"));
    EXPECT_EQ(tests->runsFilePath(), simulated);
    ASSERT_GE(tests->batch().runs().size(), 2u);
    EXPECT_EQ(tests->batch().runs().front().run, 1) << "the real batch is not continued";
    EXPECT_EQ(tests->page().Strip_RunsFile->text(), QStringLiteral("Simulated meter: the runs go to ") + simulated);
    const std::size_t made = tests->batch().runs().size();
    form->close();
    EXPECT_EQ(runsFile(), real);
    EXPECT_EQ(runs::ReadLastBatch(runs::ReadUserFile(simulated.toStdString(), 1 << 20).text).runs.size(), made);
    // The next start without the simulated meter shows the real batch again.
    restart();
    EXPECT_EQ(tests->batch().runs().size(), 2u);
    EXPECT_EQ(tests->runsFilePath(), dir.filePath(QStringLiteral("runs.csv")));
}

TEST_F(TestsPageTest, ReportHoldsTheStatisticsInBothLanguages) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    std::int64_t at = 1'800'000'000'000;
    for (const double peak : {950.0, 1000.0, 1050.0, 1150.0}) {
        feedPull(peak, at);
    }
    for (const int language : {0, 1}) {
        form->Connection.siLangCombo1->setCurrentIndex(language);
        form->siLangCombo1Change();
        const QString pdf = dir.filePath(QStringLiteral("report%1.pdf").arg(language));
        ASSERT_TRUE(tests->saveReport(pdf));
        if (const std::string why = test::NoPdfText(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30'000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        const QStringList lines = test::PdfLines(test::PdfWords(pdf));
        SCOPED_TRACE(lines.join(QStringLiteral(" / ")).toStdString());
        if (language == 1) {
            EXPECT_TRUE(words.contains(QStringLiteral("Test report")));
            EXPECT_TRUE(words.contains(QStringLiteral("Statistics")));
            for (const char* row : {"Runs 4", "Passed 3", "Failed 1", "Mean 1037.5000 N"}) {
                EXPECT_TRUE(lines.contains(QString::fromUtf8(row))) << row;
            }
            EXPECT_TRUE(words.contains(QStringLiteral("FAIL HIGH")));
        } else {
            EXPECT_TRUE(words.contains(QStringLiteral("Raport z testów")));
            EXPECT_TRUE(words.contains(QStringLiteral("Statystyka")));
            for (const char* row : {"Liczba przebiegów 4", "OK 3", "NOK 1", "Średnia 1037.5000 N"}) {
                EXPECT_TRUE(lines.contains(QString::fromUtf8(row))) << row;
            }
            EXPECT_TRUE(words.contains(QStringLiteral("NOK - za wysoko")));
        }
    }
    // A folder is no file for the report.
    dialogs.boxes.clear();
    EXPECT_FALSE(tests->saveReport(dir.path()));
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

// The report as a QC lead reads it: 64 runs over midnight, each with its date; the statistics in a table with
// their units; the batch's first and last run; the failed runs on a red band; the histogram's value labels
// apart and several; the curve's time axis at a round step, each label with the decimals the step needs.
TEST_F(TestsPageTest, ReportTellsDatesUnitsFailedRunsAndReadableAxes) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    std::int64_t at = QDateTime(QDate(2027, 1, 15), QTime(23, 59, 0)).toMSecsSinceEpoch();
    for (int k = 0; k < 64; ++k) {
        feedPull(k % 16 == 5 ? 1150.0 : 950.0 + (k % 10) * 15.0 + (k % 7) * 0.5, at);
    }
    const auto& runs = tests->batch().runs();
    ASSERT_EQ(runs.size(), 64u);
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(tests->saveReport(pdf));
    if (const std::string why = test::NoPdfText(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::vector<test::PdfWord> boxes = test::PdfWords(pdf);
    const QStringList lines = test::PdfLines(boxes);
    SCOPED_TRACE(lines.join(QStringLiteral(" / ")).toStdString());

    // Every run's start with its date; the runs after midnight on the next day.
    std::set<int> days;
    for (const runs::RunRecord& r : runs) {
        ASSERT_TRUE(r.start);
        const QString start = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                                  .arg(r.start->year)
                                  .arg(r.start->month, 2, 10, QLatin1Char('0'))
                                  .arg(r.start->day, 2, 10, QLatin1Char('0'))
                                  .arg(r.start->hour, 2, 10, QLatin1Char('0'))
                                  .arg(r.start->minute, 2, 10, QLatin1Char('0'))
                                  .arg(r.start->second, 2, 10, QLatin1Char('0'))
                                  .arg(r.start->millisecond, 3, 10, QLatin1Char('0'));
        EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral("^%1 %2 ").arg(r.run).arg(start))).size() == 1)
            << start.toStdString();
        days.insert(r.start->day);
    }
    EXPECT_EQ(days, (std::set<int>{15, 16}));
    // The statistics, a row each with its unit, and when the batch began and ended.
    for (const char* row : {"Quantity Value Unit", "Runs 64", "Passed 60", "Failed 4",
                            "First run 2027-01-15 23:59:00.210", "Last run 2027-01-16 00:00:34.710"}) {
        EXPECT_TRUE(lines.contains(QString::fromLatin1(row))) << row;
    }
    for (const char* quantity : {"Mean", "Standard deviation s", "Minimum", "Maximum", "Range", "Cp", "Cpk"}) {
        const bool inUnits = std::string_view(quantity).substr(0, 2) != "Cp";
        const QRegularExpression withUnit(QStringLiteral("^") + QString::fromLatin1(quantity) +
                                          QStringLiteral(" [0-9]+\\.[0-9]+") +
                                          (inUnits ? QStringLiteral(" N$") : QStringLiteral("$")));
        EXPECT_EQ(lines.filter(withUnit).size(), 1) << quantity;
    }

    // The failed runs stand on a red band, the others on white paper.
    int failedSeen = 0;
    int passedSeen = 0;
    QImage pageImage;
    int pageShown = 0;
    for (const test::PdfWord& w : boxes) {
        if (w.text != QStringLiteral("FAIL") && w.text != QStringLiteral("PASS")) {
            continue;
        }
        if (w.page != pageShown) {
            pageImage = test::PdfPage(pdf, w.page);
            pageShown = w.page;
        }
        ASSERT_FALSE(pageImage.isNull());
        // Left of the run's number, in the row's middle.
        const QColor paper = pageImage.pixelColor(60, qRound((w.yMin + w.yMax) / 2));
        if (w.text == QStringLiteral("FAIL")) {
            ++failedSeen;
            EXPECT_GT(paper.red() - paper.green(), 25)
                << "failed row not marked, at " << w.yMin << ": " << paper.name().toStdString();
        } else {
            ++passedSeen;
            EXPECT_EQ(paper, QColor(Qt::white)) << "passed row at " << w.yMin;
        }
    }
    EXPECT_EQ(failedSeen, 4);
    EXPECT_EQ(passedSeen, 60);

    // The numbers under a picture: the numeric words on the lowest line between its caption and the next.
    const auto axisLabels = [&](const QString& caption, const QString& next) {
        double top = -1.0;
        double bottom = 1e9;
        int page = 0;
        const QStringList captionWords = caption.split(QLatin1Char(' '));
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const test::PdfWord& w = boxes[i];
            // The caption's words in a row, and no date after them (as in the statistics' "Last run").
            bool isCaption = top < 0;
            for (qsizetype k = 0; isCaption && k < captionWords.size(); ++k) {
                isCaption = i + k < boxes.size() && boxes[i + k].text == captionWords[k];
            }
            const std::size_t after = i + static_cast<std::size_t>(captionWords.size());
            if (isCaption && (after >= boxes.size() || !boxes[after].text.startsWith(QStringLiteral("20")))) {
                top = w.yMax;
                page = w.page;
                bottom = 770.0;  // above the footer
            } else if (top >= 0 && w.page == page && w.yMin > top && w.text == next) {
                bottom = w.yMin;
                break;
            }
        }
        std::vector<test::PdfWord> numbers;
        double lowest = 0.0;
        for (const test::PdfWord& w : boxes) {
            bool number = false;
            w.text.toDouble(&number);
            if (number && w.page == page && w.yMin > top && w.yMax < bottom) {
                lowest = std::max(lowest, w.yMin);
                numbers.push_back(w);
            }
        }
        std::erase_if(numbers, [&](const test::PdfWord& w) { return std::abs(w.yMin - lowest) > 1.0; });
        std::sort(numbers.begin(), numbers.end(),
                  [](const test::PdfWord& a, const test::PdfWord& b) { return a.xMin < b.xMin; });
        return numbers;
    };
    const auto text = [](const std::vector<test::PdfWord>& labels) {
        QStringList shown;
        for (const test::PdfWord& w : labels) {
            shown << w.text;
        }
        return shown.join(QLatin1Char(' ')).toStdString();
    };
    // The histogram's value axis: several labels, each clear of the next, increasing.
    const std::vector<test::PdfWord> peaks =
        axisLabels(QStringLiteral("Distribution of the peaks"), QStringLiteral("Last"));
    EXPECT_GE(peaks.size(), 4u) << text(peaks);
    for (std::size_t i = 1; i < peaks.size(); ++i) {
        EXPECT_LT(peaks[i - 1].xMax + 2.0, peaks[i].xMin) << text(peaks);
        EXPECT_LT(peaks[i - 1].text.toDouble(), peaks[i].text.toDouble()) << text(peaks);
    }
    // The last run's time axis: equal round steps, each label written with the same decimals, as many as the
    // step needs.
    const std::vector<test::PdfWord> seconds = axisLabels(QStringLiteral("Last run"), QStringLiteral("Runs"));
    ASSERT_GE(seconds.size(), 3u) << text(seconds);
    const double step = seconds[1].text.toDouble() - seconds[0].text.toDouble();
    const QString decimals = seconds[0].text.section(QLatin1Char('.'), 1);
    for (std::size_t i = 1; i < seconds.size(); ++i) {
        EXPECT_NEAR(seconds[i].text.toDouble() - seconds[i - 1].text.toDouble(), step, 1e-9) << text(seconds);
        EXPECT_EQ(seconds[i].text.section(QLatin1Char('.'), 1).size(), decimals.size()) << text(seconds);
    }
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    EXPECT_TRUE(std::abs(mantissa - 1.0) < 1e-6 || std::abs(mantissa - 2.0) < 1e-6 || std::abs(mantissa - 2.5) < 1e-6 ||
                std::abs(mantissa - 5.0) < 1e-6)
        << text(seconds);
    EXPECT_DOUBLE_EQ(QString::number(step, 'f', static_cast<int>(decimals.size())).toDouble(), step) << text(seconds);
}

// The count of runs in its grammatical form, in the statistics on the page, in both languages.
TEST_F(TestsPageTest, RunsAreCountedInTheirPluralForms) {
    start(device::ForceProfile::Cycle, "", false);
    std::int64_t at = 1'800'000'000'000;
    struct Count {
        int runs;
        const char* polish;
        const char* english;
    };
    int made = 0;
    for (const Count& c : {Count{1, "Seria 1: 1 przebieg, OK 1", "Batch 1: 1 run, 1 passed"},
                           Count{2, "Seria 1: 2 przebiegi, OK 2", "Batch 1: 2 runs, 2 passed"},
                           Count{5, "Seria 1: 5 przebiegów, OK 5", "Batch 1: 5 runs, 5 passed"},
                           Count{12, "Seria 1: 12 przebiegów, OK 12", "Batch 1: 12 runs, 12 passed"},
                           Count{22, "Seria 1: 22 przebiegi, OK 22", "Batch 1: 22 runs, 22 passed"}}) {
        for (; made < c.runs; ++made) {
            feedPull(500.0, at);
        }
        for (const int language : {0, 1}) {
            form->Connection.siLangCombo1->setCurrentIndex(language);
            form->siLangCombo1Change();
            const QString shown = tests->page().Label_RunStats->text();
            EXPECT_TRUE(shown.startsWith(QString::fromUtf8(language == 0 ? c.polish : c.english)))
                << shown.toStdString();
        }
    }
}

// A batch without runs gets a word that it has none, and no report of 0 runs.
TEST_F(TestsPageTest, AnEmptyBatchGetsNoReport) {
    start(device::ForceProfile::Cycle, "", false);
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    const QString pdf = dir.filePath(QStringLiteral("empty.pdf"));
    dialogs.boxes.clear();
    EXPECT_FALSE(tests->saveReport(pdf));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Batch 1: no runs, so no report was written."));
    EXPECT_FALSE(QFileInfo::exists(pdf));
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
    ASSERT_EQ(h.counts, (std::vector<int>{1, 1, 1, 1})) << "four bins side by side, of one run each";

    QCustomPlot* plot = tests->page().Chart_RunHistogram;
    plot->replot();
    ASSERT_GE(plot->yAxis->tickVector().size(), 2);
    for (qsizetype k = 0; k < plot->yAxis->tickVector().size(); ++k) {
        const double tick = plot->yAxis->tickVector()[k];
        EXPECT_EQ(tick, std::round(tick));
        EXPECT_EQ(plot->yAxis->tickVectorLabels()[k], QString::number(static_cast<int>(tick)));
    }
    ASSERT_GE(plot->xAxis->tickVector().size(), 2);
    for (const double tick : plot->xAxis->tickVector()) {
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
        EXPECT_DOUBLE_EQ(bars->data()->at(i)->key, h.edge(static_cast<std::size_t>(i)) + h.width / 2);
        EXPECT_EQ(bars->data()->at(i)->value, 1.0);
    }
    // Across the bars at half their height: four runs of the fill, parted by outlines.
    const QImage picture = plot->grab().toImage();
    const int y = qRound(plot->yAxis->coordToPixel(0.5) * picture.devicePixelRatio());
    const auto fill = [](QRgb c) { return qBlue(c) > qRed(c) + 60 && qGray(c) > 110; };
    int runs = 0;
    bool inside = false;
    std::string row;
    for (int x = 0; x < picture.width(); ++x) {
        const bool f = fill(picture.pixel(x, y));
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
    if (const std::string why = test::NoPdfText(); !why.empty()) {
        GTEST_SKIP() << why;
    }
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
        height[m.captured(3)] = std::max(height[m.captured(3)], m.captured(2).toDouble() - m.captured(1).toDouble());
    }
    // The histogram's axes, then the curve's.
    for (const char* expected : {"Count", "Peak", "[N]", "Time", "[s]", "Value", "1100"}) {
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
    for (const Case& c : {Case{{",", " "}, true}, Case{{".", ","}, false}}) {
        SCOPED_TRACE(c.allFields ? "all fields, comma" : "value only, point");
        separators = c.separators;
        start(device::ForceProfile::Pulls, "");
        for (QCheckBox* box : {form->Acquisition.Checkbox_SaveDate, form->Acquisition.Checkbox_SaveTime,
                               form->Acquisition.Checkbox_SaveDataCnt, form->Acquisition.Checkbox_SaveOutput}) {
            box->setChecked(c.allFields);
        }
        form->Acquisition.Checkbox_Acquistion->click();
        ASSERT_TRUE(processEventsUntil([&] { return tests->batch().runs().size() >= 3; }, 30'000));
        form->Acquisition.Checkbox_Acquistion->click();  // closes the log
        std::vector<double> peaks;
        for (const runs::RunRecord& r : tests->batch().runs()) {
            peaks.push_back(r.result.peak);
        }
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
            matched += std::any_of(found.begin(), found.end(), [p](double f) { return std::abs(f - p) < 0.006; });
        }
        EXPECT_GE(matched, peaks.size() - 1) << out.toStdString();
        QFile::remove(dir.filePath(QStringLiteral("data.csv")));
        QFile::remove(dir.filePath(QStringLiteral("runs.csv")));
    }
}

// Export CSV and Save report onto a file that exists: asked first; "No" leaves it byte for byte, "Yes"
// replaces it. The runs file in use is refused, named, and left as it is.
TEST_F(TestsPageTest, ExportAndReportAskBeforeReplacingAndRefuseTheRunsFile) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    std::int64_t at = 1'800'000'000'000;
    feedPull(1000.0, at);
    feedPull(1150.0, at);
    const QString runsPath = dir.filePath(QStringLiteral("runs.csv"));
    const QByteArray old("earlier work\r\n");
    struct Case {
        const char* name;
        std::function<bool(const QString&)> write;
        const char* starts;  // what the written file starts with
    };
    const Case cases[] = {
        {"export", [this](const QString& path) { return tests->exportCsv(path); }, "batch;run;"},
        {"report", [this](const QString& path) { return tests->saveReport(path); }, "%PDF"},
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("existing.out"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(old);
        file.close();

        dialogs.boxes.clear();
        dialogs.answer = QMessageBox::No;
        EXPECT_FALSE(c.write(path));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Question);
        EXPECT_TRUE(dialogs.boxes[0].text.contains(path));
        EXPECT_EQ(read(path), old);

        dialogs.answer = QMessageBox::Yes;
        EXPECT_TRUE(c.write(path));
        EXPECT_EQ(dialogs.boxes.size(), 2u);
        EXPECT_TRUE(read(path).startsWith(c.starts));

        // A new file is written without a question.
        dialogs.boxes.clear();
        EXPECT_TRUE(c.write(dir.filePath(QStringLiteral("new-%1.out").arg(QLatin1String(c.name)))));
        EXPECT_TRUE(dialogs.boxes.empty());

        // The runs file, by its name or through a link, is never written over, whatever the answer.
        const QByteArray runsBefore = read(runsPath);
        ASSERT_FALSE(runsBefore.isEmpty());
        QStringList names{runsPath};
        if (test::MakeSymlink(runsPath, dir.filePath(QStringLiteral("link.csv"))).empty()) {
            names.append(dir.filePath(QStringLiteral("link.csv")));
        }
        for (const QString& name : names) {
            dialogs.boxes.clear();
            EXPECT_FALSE(c.write(name));
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
            EXPECT_TRUE(dialogs.boxes[0].text.contains(runsPath)) << dialogs.boxes[0].text.toStdString();
            EXPECT_EQ(read(runsPath), runsBefore);
        }
        QFile::remove(dir.filePath(QStringLiteral("link.csv")));

        // What is no file is refused by the writer, said in one box, without a question first.
        for (const QString& refused : {dir.path(), QStringLiteral("/dev/full")}) {
            dialogs.boxes.clear();
            EXPECT_FALSE(c.write(refused));
            ASSERT_EQ(dialogs.boxes.size(), 1u) << refused.toStdString();
            EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
        }
    }
}

// The limits belong to the batch: changed after runs, the table, the counts, Cp/Cpk and the verdict panel
// follow them at once, and the page says that the batch was judged again.
TEST_F(TestsPageTest, ALimitChangedMidBatchJudgesTheBatchAgain) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    std::int64_t at = 1'800'000'000'000;
    for (const double peak : {950.0, 1000.0, 1050.0, 1150.0}) {
        feedPull(peak, at);
    }
    const auto& p = tests->page();
    EXPECT_TRUE(p.Label_RunStats->text().contains(QStringLiteral("4 runs, 3 passed, 1 failed")));
    EXPECT_EQ(p.Label_Verdict->text(), QStringLiteral("FAIL HIGH"));

    p.Edit_RunHigh->setText(QStringLiteral("1200"));
    Q_EMIT p.Edit_RunHigh->editingFinished();
    const runs::Statistics s = tests->batch().statistics();
    EXPECT_EQ(s.passed, 4);
    EXPECT_EQ(s.failed, 0);
    const runs::Statistics expected = runs::Summarize(std::vector<double>{950, 1000, 1050, 1150}, {900.0, 1200.0});
    EXPECT_EQ(s.cp, expected.cp);
    EXPECT_EQ(s.cpk, expected.cpk);
    const QString stats = p.Label_RunStats->text();
    EXPECT_TRUE(stats.contains(QStringLiteral("4 runs, 4 passed, 0 failed"))) << stats.toStdString();
    EXPECT_TRUE(stats.contains(QStringLiteral("Cp ") + QString::number(*expected.cp, 'f', 2))) << stats.toStdString();
    const QAbstractItemModel* model = p.Table_Runs->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        EXPECT_EQ(model->index(row, app::VerdictColumn).data().toString(), QStringLiteral("PASS"));
        EXPECT_FALSE(model->index(row, 0).data(Qt::BackgroundRole).isValid());
    }
    EXPECT_EQ(p.Label_Verdict->text(), QStringLiteral("PASS"));
    EXPECT_EQ(panel(0), QStringLiteral("Limits changed: the runs of batch 1 judged again; 1 verdict changed"));

    p.Edit_RunLow->setText(QStringLiteral("990"));
    Q_EMIT p.Edit_RunLow->editingFinished();
    EXPECT_EQ(tests->batch().statistics().failed, 1);
    EXPECT_TRUE(p.Label_RunStats->text().contains(QStringLiteral("4 runs, 3 passed, 1 failed")));
    // The runs file's last word on each run is what the page shows: its verdict and limits, byte for byte, and
    // so is the batch reloaded from it after a restart.
    const std::string text = runsFile();
    std::vector<std::string> shownLines;
    for (const runs::RunRecord& r : tests->batch().runs()) {
        shownLines.push_back(runs::RunsFileLine(r, 3, separators));
        const std::size_t last = text.rfind(std::to_string(r.batch) + ";" + std::to_string(r.run) + ";");
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(text.substr(last, shownLines.back().size()), shownLines.back());
    }
    EXPECT_EQ(text.find("1;1;"), text.find("\r\n") + 2) << "the first lines stay as they were written";
    restart();
    ASSERT_EQ(tests->batch().runs().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(runs::RunsFileLine(tests->batch().runs()[i], 3, separators), shownLines[i]);
    }
    EXPECT_EQ(runsFile(), text) << "a reload that finds the same limits writes nothing";
    EXPECT_EQ(runs::ReadLastBatch(text).runs.size(), 4u);
}

// Every pair of limit boxes goes through one check: limits that are not numbers, or a lower one above the upper
// one, are refused with a message that says what is wrong while the box at fault is red; they judge nothing,
// and the boxes show the limits in force again once the message is answered.
TEST_F(TestsPageTest, RefusedLimitsSayWhyJudgeNothingAndTheBoxesShowTheLimitsInForce) {
    start(device::ForceProfile::Cycle, "Low=950\r\nHigh=1100\r\n", false);
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    std::int64_t at = 1'800'000'000'000;
    for (const double peak : {1000.0, 1050.0, 1150.0}) {
        feedPull(peak, at);
    }
    const auto& p = tests->page();
    const QString statistics = p.Label_RunStats->text();
    const QColor red(0xFD, 0x7C, 0x66);
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* message;
        bool lowRed;
        bool highRed;
    };
    const char* const inForce = "\nThe limits in force stay: 950 / 1100.";
    const Case cases[] = {
        {p.Edit_RunHigh, "1", "The lower limit 950 is above the upper limit 1.", true, true},
        {p.Edit_RunLow, "1200", "The lower limit 1200 is above the upper limit 1100.", true, true},
        {p.Edit_RunLow, "950,5", "Lower limit: \"950,5\" is not a number: the decimal separator is \".\".", true,
         false},
        {p.Edit_RunHigh, "abc", "Upper limit: \"abc\" is not a number.", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.boxes.clear();
        QColor lowWhileOpen;
        QColor highWhileOpen;
        dialogs.whileOpen = [&] {
            lowWhileOpen = p.Edit_RunLow->palette().color(QPalette::Base);
            highWhileOpen = p.Edit_RunHigh->palette().color(QPalette::Base);
        };
        c.box->setText(QString::fromUtf8(c.typed));
        Q_EMIT c.box->editingFinished();
        dialogs.whileOpen = nullptr;
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, QString::fromUtf8(c.message) + QString::fromUtf8(inForce));
        EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("Parameter error"));
        EXPECT_EQ(lowWhileOpen == red, c.lowRed);
        EXPECT_EQ(highWhileOpen == red, c.highRed);
        EXPECT_EQ(p.Edit_RunLow->text(), QStringLiteral("950"));
        EXPECT_EQ(p.Edit_RunHigh->text(), QStringLiteral("1100"));
        EXPECT_NE(p.Edit_RunLow->palette().color(QPalette::Base), red);
        EXPECT_NE(p.Edit_RunHigh->palette().color(QPalette::Base), red);
        EXPECT_EQ(p.Label_RunStats->text(), statistics);
    }
    // The next run is judged, and everything is written, with the limits in force.
    feedPull(1075.0, at);
    EXPECT_EQ(p.Label_Verdict->text(), QStringLiteral("PASS"));
    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    ASSERT_TRUE(tests->exportCsv(csv));
    const std::string exported = runs::ReadUserFile(csv.toStdString(), 1 << 20).text;
    EXPECT_NE(exported.find(";1075"), std::string::npos) << exported;
    EXPECT_TRUE(exported.ends_with(";pass;950;1100;\r\n")) << exported;
    // A threshold refused, or typed and not yet finished, is not what the runs were judged with either.
    dialogs.boxes.clear();
    p.Edit_RunStart->setText(QStringLiteral("xyz"));
    Q_EMIT p.Edit_RunStart->editingFinished();
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    p.Edit_RunHold->setText(QStringLiteral("0.35"));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(tests->saveReport(pdf));
    if (const std::string why = test::NoPdfText(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30'000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    EXPECT_FALSE(words.contains(QStringLiteral("abc"))) << words.toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("950,5"))) << words.toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("xyz"))) << words.toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("0.35"))) << words.toStdString();
    // The statistics table, read column by column: runs, passed, failed.
    EXPECT_TRUE(words.contains(QStringLiteral("Runs Passed Failed Mean"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Value 4 3 1 "))) << words.toStdString();
}

// In a language whose decimal separator is a comma, a point is what is wrong, and a comma is taken.
TEST_F(TestsPageTest, APointWhereTheSeparatorIsACommaIsToldAsSuch) {
    separators = {",", " "};
    start(device::ForceProfile::Cycle, "Low=950\r\nHigh=1100\r\n", false);
    form->Connection.siLangCombo1->setCurrentIndex(0);
    form->siLangCombo1Change();
    const auto& p = tests->page();
    dialogs.boxes.clear();
    p.Edit_RunLow->setText(QStringLiteral("950.5"));
    Q_EMIT p.Edit_RunLow->editingFinished();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Dolna granica: „950.5” nie jest liczbą: separatorem dziesiętnym jest „,”.\n"
                             "Obowiązują granice 950 / 1100."));
    EXPECT_EQ(p.Edit_RunLow->text(), QStringLiteral("950"));
    dialogs.boxes.clear();
    p.Edit_RunLow->setText(QStringLiteral("950,5"));
    Q_EMIT p.Edit_RunLow->editingFinished();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(tests->batch().limits(), (runs::Limits{950.5, 1100.0}));
    // Both boxes emptied: no limits at all, which is said so when a later box is refused.
    p.Edit_RunLow->clear();
    p.Edit_RunHigh->clear();
    Q_EMIT p.Edit_RunHigh->editingFinished();
    EXPECT_EQ(tests->batch().limits(), runs::Limits{});
    p.Edit_RunHigh->setText(QStringLiteral("x"));
    Q_EMIT p.Edit_RunHigh->editingFinished();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Górna granica: „x” nie jest liczbą.\nNie obowiązują żadne granice."));
    EXPECT_TRUE(p.Edit_RunHigh->text().isEmpty());
}

// Limits set mid-batch judge the runs again, and the Chart page's marks of those runs take the new colours.
TEST_F(TestsPageTest, ChartMarksTakeTheVerdictsOfLimitsSetMidBatch) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    std::int64_t at = QDateTime::currentMSecsSinceEpoch() - 5000;
    feedPull(1000.0, at);
    feedPull(1200.0, at);
    const auto marks = [this] {
        form->Chart->redraw();
        std::map<QRgb, int> drawn;
        QCustomPlot* plot = form->Chart->ChartView;
        for (int k = 0; k < plot->graphCount(); ++k) {
            if (QCPGraph* scatter = plot->graph(k); scatter->lineStyle() == QCPGraph::lsNone) {
                drawn[scatter->scatterStyle().brush().color().rgb()] += scatter->data()->size();
            }
        }
        return drawn;
    };
    const QRgb green = QColor(0x9A, 0xCD, 0x32).rgb();
    const QRgb red = QColor(0xFD, 0x7C, 0x66).rgb();
    form->PageControl1->setCurrentWidget(form->Chart);
    EXPECT_EQ(marks()[green], 1);
    EXPECT_EQ(marks()[red], 1);
    const auto& p = tests->page();
    p.Edit_RunHigh->setText(QStringLiteral("1300"));
    Q_EMIT p.Edit_RunHigh->editingFinished();
    EXPECT_EQ(marks()[green], 2);
    EXPECT_EQ(marks()[red], 0);
    p.Edit_RunLow->setText(QStringLiteral("1100"));
    Q_EMIT p.Edit_RunLow->editingFinished();
    EXPECT_EQ(marks()[green], 1);
    EXPECT_EQ(marks()[red], 1);
    // The mark that turned red is the run of 1000 N.
    QCustomPlot* plot = form->Chart->ChartView;
    for (int k = 0; k < plot->graphCount(); ++k) {
        QCPGraph* scatter = plot->graph(k);
        if (scatter->lineStyle() == QCPGraph::lsNone && scatter->scatterStyle().brush().color().rgb() == red) {
            ASSERT_EQ(scatter->data()->size(), 1);
            EXPECT_NEAR(scatter->data()->begin()->value, 1000.0, 0.01);
        }
    }
}

// A run keeps the decimals it was judged with: a configuration with other decimals arriving later changes
// neither the table, nor the statistics, nor the verdict panel, nor the export.
TEST_F(TestsPageTest, ARunsNumbersKeepTheDecimalsItWasJudgedWith) {
    start(device::ForceProfile::Cycle, "Low=950\r\nHigh=1100\r\n", false);
    form->DecimalPlaces = 2;
    std::int64_t at = 1'800'000'000'000;
    feedPull(979.99, at);
    form->DecimalPlaces = 0;  // the meter's configuration, with no decimals
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();  // every text of the page written again
    const auto& p = tests->page();
    const QAbstractItemModel* model = p.Table_Runs->model();
    EXPECT_EQ(model->index(0, app::PeakColumn).data().toString(), QStringLiteral("979.99"));
    EXPECT_TRUE(
        p.Label_RunStats->text().contains(QStringLiteral("mean 979.990, s none, min 979.99, max 979.99, range 0.00")))
        << p.Label_RunStats->text().toStdString();
    EXPECT_TRUE(p.Label_VerdictPeak->text().startsWith(QStringLiteral("979.99")))
        << p.Label_VerdictPeak->text().toStdString();
    const QString csv = dir.filePath(QStringLiteral("export.csv"));
    ASSERT_TRUE(tests->exportCsv(csv));
    const std::string exported = runs::ReadUserFile(csv.toStdString(), 1 << 20).text;
    const std::string line = exported.substr(exported.find("\r\n") + 2);
    EXPECT_NE(line.find(";979.99;"), std::string::npos) << line;
    EXPECT_EQ(line, runsFile().substr(runsFile().find("\r\n") + 2)) << "the export says what the runs file says";

    // A run judged with no decimals joins it; the batch's numbers keep the most decimals of its runs.
    feedPull(1000.0, at);
    EXPECT_EQ(model->index(0, app::PeakColumn).data().toString(), QStringLiteral("1000"));
    EXPECT_EQ(model->index(1, app::PeakColumn).data().toString(), QStringLiteral("979.99"));
    EXPECT_TRUE(p.Label_RunStats->text().contains(QStringLiteral("min 979.99, max 1000.00")))
        << p.Label_RunStats->text().toStdString();

    // Reloaded after a restart, the runs keep their decimals, whatever the window's are.
    restart();
    EXPECT_EQ(tests->page().Table_Runs->model()->index(1, app::PeakColumn).data().toString(), QStringLiteral("979.99"));
    EXPECT_EQ(tests->page().Table_Runs->model()->index(0, app::PeakColumn).data().toString(), QStringLiteral("1000"));
}

// A run cut off (the meter unplugged mid-pull) is "incomplete" in the language of the window.
TEST_F(TestsPageTest, AnIncompleteRunInBothLanguages) {
    start(device::ForceProfile::Cycle, "", false);
    std::int64_t at = 1'800'000'000'000;
    for (int i = 0; i < 60; ++i, at += 10) {
        tests->takeMeasurement(static_cast<float>(i * 20), 0, at);
    }
    tests->endOfStream();
    ASSERT_EQ(tests->batch().runs().back().verdict, runs::Verdict::Incomplete);
    const QAbstractItemModel* model = tests->page().Table_Runs->model();
    for (const auto& [language, word] : {std::pair{1, "incomplete"}, std::pair{0, "niekompletny"}}) {
        form->Connection.siLangCombo1->setCurrentIndex(language);
        form->siLangCombo1Change();
        EXPECT_EQ(model->index(0, app::VerdictColumn).data().toString(), QString::fromUtf8(word));
    }
}

// A runs file whose last line a power loss cut: the whole runs come back, the page says how many lines it
// passed over (in the right Polish form), and the next run lands on a line of its own.
TEST_F(TestsPageTest, ARunsFileCutByAPowerLossLosesNoFurtherRun) {
    runs::RunRecord r;
    r.start = runs::Timestamp{2026, 12, 17, 15, 43, 27, 604};
    r.result = {0.0, 1.2, 957.1, 0.5, 900.0, 800.0, true};
    std::string text = runs::RunsFileHeader;
    for (int run = 1; run <= 2; ++run) {
        r.run = run;
        text += runs::RunsFileLine(r, 1, {".", ","});
    }
    text += "1;3;17-12-2026;15:4";
    QFile file(dir.filePath(QStringLiteral("runs.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    start(device::ForceProfile::Cycle, "", false, "Language=0\r\n");
    ASSERT_EQ(tests->batch().runs().size(), 2u);
    EXPECT_EQ(panel(0), QStringLiteral("Pominięto 1 uszkodzony wiersz pliku serii ") + file.fileName());
    std::int64_t at = 1'800'000'000'000;
    feedPull(1000.0, at);
    const runs::LoadedBatch reloaded = runs::ReadLastBatch(runsFile());
    ASSERT_EQ(reloaded.runs.size(), 3u);
    EXPECT_EQ(reloaded.runs.back().run, 3);
    EXPECT_EQ(reloaded.skippedLines, 1);
}

// A long batch gives a report of several pages, each numbered "page / pages", with the table's header again
// on the next page; the firmware as the connection strip shows it, the program's version, the files and the
// signature block, in both languages.
TEST_F(TestsPageTest, AReportOfSeveralPagesInBothLanguages) {
    start(device::ForceProfile::Cycle, "Low=900\r\nHigh=1100\r\n", false);
    ASSERT_TRUE(processEventsUntil([&] { return form->FirmwareVersion > 0; }, 10'000));
    std::int64_t at = 1'800'000'000'000;
    for (int i = 0; i < 70; ++i) {
        feedPull(900.0 + 3.0 * i, at);
    }
    const QString firmware = QStringLiteral("ver.") + QString::number(form->FirmwareVersion, 'g', 4);
    // Saved from the page, as the user does it.
    form->PageControl1->setCurrentWidget(tests->page().TabSheet_Tests);
    QCoreApplication::processEvents();
    struct Language {
        int index;
        const char* header;  // of the table's verdict column
        const char* words[5];
    };
    const Language languages[] = {
        {0, "Wynik", {"Wersja programu", "Plik rejestracji", "Wykonał", "Sprawdził", "Data"}},
        {1, "Verdict", {"Program version", "Log file", "Operator", "Checked by", "Date"}},
    };
    for (const Language& l : languages) {
        SCOPED_TRACE(l.header);
        form->Connection.siLangCombo1->setCurrentIndex(l.index);
        form->siLangCombo1Change();
        const QString pdf = dir.filePath(QStringLiteral("long%1.pdf").arg(l.index));
        ASSERT_TRUE(tests->saveReport(pdf));
        if (const std::string why = test::NoPdfText(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        const auto page = [&](int n) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                                     QString::number(n), pdf, QStringLiteral("-")});
            EXPECT_TRUE(text.waitForFinished(30'000));
            return QString::fromUtf8(text.readAllStandardOutput()).simplified();
        };
        const QString first = page(1);
        // pdftotext may take the blanks around the slash away.
        const QRegularExpression numbered(QStringLiteral(R"(\b1 ?/ ?(\d+)\b)"));
        const auto match = numbered.match(first);
        ASSERT_TRUE(match.hasMatch()) << first.toStdString();
        const int pages = match.captured(1).toInt();
        EXPECT_GE(pages, 3);
        EXPECT_TRUE(first.contains(firmware)) << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("TZ480K-PC ver.1.03"))) << first.toStdString();
        EXPECT_TRUE(first.contains(dir.filePath(QStringLiteral("data.csv")))) << first.toStdString();
        EXPECT_TRUE(first.contains(dir.filePath(QStringLiteral("runs.csv")))) << first.toStdString();
        for (int n = 2; n <= pages; ++n) {
            const QString later = page(n);
            EXPECT_TRUE(later.contains(QRegularExpression(QStringLiteral(R"(\b%1 ?/ ?%2\b)").arg(n).arg(pages))))
                << later.toStdString();
            EXPECT_TRUE(later.contains(QString::fromUtf8(l.header))) << n << later.toStdString();
        }
        const QString all = first + page(pages);
        for (const char* word : l.words) {
            EXPECT_TRUE(all.contains(QString::fromUtf8(word))) << word;
        }
    }
}

// The same pulls through the window, the live `tz480k runs` and `tz480k runs --from-csv` of the window's own
// log: the same peaks to the last digit, the same verdicts and the same statistics.
// The window's leg of the four ways one recorded log is judged (the others in tests/cli/runs_four_ways_test.cpp):
// the measurements of a log recorded under load (repeated stamps, a 110 ms gap inside a pull), handed to the
// page as the window hands it the meter's, each at its arrival, make the runs file that --from-csv, the review
// and tz480k runs live make of it, to the byte.
TEST_F(TestsPageTest, ALogRecordedUnderLoadMakesTheSameRunsFileAsTheOtherWays) {
    separators = {".", ","};
    start(device::ForceProfile::Pulls, "Low=900\r\nHigh=950\r\n", false);
    form->DecimalPlaces = 2;
    const std::string data = TZ_RUNS_DATA;
    const runs::FileText log = runs::ReadUserFile(data + "/pulls_under_load.csv", 1 << 24);
    ASSERT_TRUE(log.ok()) << log.error;
    long taken = 0;
    (void)runs::ReadLogSamples(log.text, 100.0, [&](const runs::LogSample& s) {
        const runs::Timestamp& t = *s.stamp;
        const QDateTime arrival(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, t.millisecond));
        tests->takeMeasurement(static_cast<float>(s.sample.value), 0, arrival.toMSecsSinceEpoch());
        ++taken;
    });
    ASSERT_GT(taken, 1000);
    const runs::FileText expected = runs::ReadUserFile(data + "/pulls_under_load_runs.csv", 1 << 20);
    ASSERT_TRUE(expected.ok());
    (void)processEventsUntil([&] { return runsFile() == expected.text; }, 10'000);
    EXPECT_EQ(runsFile(), expected.text);
}

TEST_F(TestsPageTest, WindowLiveCommandAndTheWindowsLogAgree) {
    separators = {".", ","};  // the window's runs file in the command's notation, to compare them byte for byte
    // Recording from the first measurement on, so that the log holds every measurement the page saw.
    start(device::ForceProfile::Pulls, "Low=985\r\nHigh=1010\r\n", true,
          "Checkbox_DataAcquistion=1\r\nDataAcquistionSpeed=0\r\n");
    ASSERT_TRUE(form->Acquisition.Checkbox_Acquistion->isChecked());
    ASSERT_TRUE(processEventsUntil([&] { return tests->batch().runs().size() >= 4; }, 40'000));
    form->Acquisition.Checkbox_Acquistion->click();  // closes the log
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    form->close();
    // Copied: the window, and the batch with it, is gone before the programs run.
    const std::vector<runs::RunRecord> batch = tests->batch().runs();
    ASSERT_GE(batch.size(), 4u);
    const runs::Statistics windowStats = tests->batch().statistics();
    const QString windowText = tests->page().Label_RunStats->text();
    form.reset();

    const auto program = [](const QStringList& arguments) {
        QProcess p;
        p.start(QStringLiteral(TZ480K_PROGRAM), arguments);
        EXPECT_TRUE(p.waitForFinished(60'000));
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QStringList common{QStringLiteral("--locale"), QStringLiteral("en_US"),  QStringLiteral("runs"),
                             QStringLiteral("--start"),  QStringLiteral("100"),    QStringLiteral("--low"),
                             QStringLiteral("985"),      QStringLiteral("--high"), QStringLiteral("1010")};
    const QString fromLog =
        program(common + QStringList{QStringLiteral("--from-csv"), dir.filePath(QStringLiteral("data.csv")),
                                     QStringLiteral("--out"), dir.filePath(QStringLiteral("log-runs.csv"))});
    const QString live = program(
        QStringList{QStringLiteral("--simulate"), QStringLiteral("--profile"), QStringLiteral("pulls")} + common +
        QStringList{QStringLiteral("--count"), QString::number(batch.size() + 1), QStringLiteral("--out"),
                    dir.filePath(QStringLiteral("live-runs.csv"))});
    // "run 3  2026-12-17 09:00:04.512  peak 1012.35  fail-high"
    const QRegularExpression runLine(QStringLiteral(R"(run (\d+)  \S+ \S+  peak (\S+)  (\S+))"));
    const auto runsOf = [&](const QString& out) {
        QStringList found;
        for (auto it = runLine.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            found << m.captured(2) + QLatin1Char(' ') + m.captured(3);
        }
        return found;
    };
    QStringList window;
    for (const runs::RunRecord& r : batch) {
        window << QString::fromStdString(numtext::FixedText(r.result.peak, 15, 2, {".", ","})) + QLatin1Char(' ') +
                      QLatin1String(runs::VerdictWord(r.verdict));
    }
    // The page may have caught a pull more than the log, at its start; the log's runs are the page's.
    const QStringList logged = runsOf(fromLog);
    EXPECT_EQ(logged, window.mid(window.size() - logged.size())) << fromLog.toStdString();
    // The meter's pulls are the same in every run of a program; the live command, one pull longer, holds
    // the page's runs in a row (whether either caught the very first pull depends on when it connected).
    const QStringList liveRuns = runsOf(live);
    EXPECT_TRUE(liveRuns.join(QLatin1Char('|')).contains(window.join(QLatin1Char('|'))))
        << live.toStdString() << "\n"
        << window.join(QLatin1Char('|')).toStdString();
    // The statistics of the log, from the window's own measurements, are the page's to the last digit.
    ASSERT_EQ(logged.size(), window.size()) << fromLog.toStdString();
    const QRegularExpression statsLine(QStringLiteral(R"(runs (\d+)  passed (\d+)  failed (\d+)  mean (\S+)  s (\S+)  )"
                                                      R"(min (\S+)  max (\S+)  range (\S+)  Cp (\S+)  Cpk (\S+))"));
    const auto logStats = statsLine.match(fromLog);
    ASSERT_TRUE(logStats.hasMatch()) << fromLog.toStdString();
    EXPECT_EQ(logStats.captured(1).toLongLong(), windowStats.count);
    EXPECT_EQ(logStats.captured(2).toLongLong(), windowStats.passed);
    EXPECT_EQ(logStats.captured(3).toLongLong(), windowStats.failed);
    const QString numbers =
        QStringLiteral("mean %1, s %2, min %3, max %4, range %5, Cp %6, Cpk %7")
            .arg(logStats.captured(4), logStats.captured(5), logStats.captured(6), logStats.captured(7),
                 logStats.captured(8), logStats.captured(9), logStats.captured(10));
    EXPECT_TRUE(windowText.contains(numbers)) << numbers.toStdString() << "\nin " << windowText.toStdString();

    // Every field of every run as the runs file writes it, from the date on (the page may have caught a pull
    // more, which numbers the runs after it one higher): the window's own runs file, --from-csv of its log and
    // the review of that log. Within a run the meter's clock counts, so the live command, on the same pulls
    // at other PC times, writes the same durations, peak times, means and impulses after its own starts.
    const auto rowsOf = [](const std::string& text, int fromField) {
        QStringList rows;
        for (const QString& line : QString::fromStdString(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QStringLiteral("batch;"))) {
                rows << line.section(QLatin1Char(';'), fromField);
            }
        }
        return rows;
    };
    const auto fileAt = [this](const char* name) {
        return runs::ReadUserFile(dir.filePath(QString::fromLatin1(name)).toStdString(), 1 << 20).text;
    };
    const QStringList windowRows = rowsOf(fileAt("runs.csv"), 2);
    const QStringList logRows = rowsOf(fileAt("log-runs.csv"), 2);
    ASSERT_EQ(windowRows.size(), static_cast<qsizetype>(batch.size()));
    ASSERT_FALSE(logRows.isEmpty());
    EXPECT_EQ(logRows, windowRows.mid(windowRows.size() - logRows.size()));
    review::SampleSeries series;
    const std::atomic<bool> cancel{false};
    ASSERT_TRUE(
        review::LoadLog(dir.filePath(QStringLiteral("data.csv")).toStdString(), 100.0, series, cancel).file.ok());
    runs::DetectorSettings settings;  // S 100, E 50, H 0.2 s, M 0.05 s, as given to the command
    const review::ReviewRuns reviewed = review::FindRuns(series, settings, runs::Limits{985.0, 1010.0});
    std::string reviewText;
    for (const runs::RunRecord& r : reviewed.batch.runs()) {
        reviewText += runs::RunsFileLine(r, 2, {".", ","});
    }
    EXPECT_EQ(rowsOf(reviewText, 2), logRows);
    const QStringList liveRows = rowsOf(fileAt("live-runs.csv"), 4);
    const QStringList windowMeasures = rowsOf(fileAt("runs.csv"), 4);
    EXPECT_TRUE(liveRows.join(QLatin1Char('|')).contains(windowMeasures.join(QLatin1Char('|'))))
        << liveRows.join(QLatin1Char('\n')).toStdString() << "\n--\n"
        << windowMeasures.join(QLatin1Char('\n')).toStdString();
}
}  // namespace
