// The review window: a recorded log opened beside the live window, zoomed, panned, exported, in both languages.
#include "app/review/review_window.h"
#include "acquisition/log_line.h"
#include "app/chart/page_chart.h"
#include "app/review/review_runs_panel.h"
#include "app/testing/tests_binding.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "pdf_words.h"
#include "review/log_load.h"
#include "test_system.h"
#include "widgets/flag_combo_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>

#include <qcustomplot.h>

#include <fstream>
#include <set>
#include <utility>

using namespace tz;
using tz::test::processEventsUntil;

namespace {

// `records` records at 100 a second from 23:50 on: every 20 s a pull of 1 s to 500 N + k (the 7th to 900 N).
std::string PullsLog(long records, long firstRecord = 0) {
    const acquisition::LogFields fields;
    const numtext::Separators point{".", ","};
    std::string text;
    std::string line;
    for (long i = firstRecord; i < firstRecord + records; ++i) {
        acquisition::LogRecord r;
        const long ms = (23L * 3600 + 50 * 60) * 1000 + i * 10;
        r.clock = {2026,
                   3,
                   static_cast<int>(5 + ms / 86'400'000),
                   static_cast<int>(ms / 3'600'000 % 24),
                   static_cast<int>(ms / 60'000 % 60),
                   static_cast<int>(ms / 1000 % 60),
                   static_cast<int>(ms % 1000)};
        r.recordNumber = static_cast<std::int32_t>(i);
        const long pull = i / 2000;
        const long at = i % 2000;
        const double peak = pull == 7 ? 900.0 : 500.0 + static_cast<double>(pull % 10);
        r.value = at < 100 ? static_cast<float>(peak * (1.0 - std::abs(at - 50) / 50.0)) : 0.0f;
        r.decimalPlaces = 1;
        acquisition::BuildLogLine(line, r, fields, point);
        text += line;
    }
    return text;
}

class ReviewWindowTest : public test::FormFixture {
protected:
    void SetUp() override {
        backend = device::SimulatedHidBackend::withOneMeter();
        createForm(*backend);
        form->show();
    }

    QString writeLog(const QString& name, const std::string& text) {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << text;
        return path;
    }

    app::ReviewWindow* openLoaded(const QString& path) {
        app::ReviewWindow* review = form->OpenLog(path);
        if (review != nullptr) {
            EXPECT_TRUE(processEventsUntil([&] { return !review->loading(); }, 60'000));
        }
        return review;
    }

    std::unique_ptr<device::SimulatedHidBackend> backend;
};

TEST_F(ReviewWindowTest, ShowsTheWholeFileThenZoomsPansAndShowsAllAgain) {
    const QString path = writeLog(QStringLiteral("pulls.csv"), PullsLog(120'000));  // 20 minutes, over midnight
    app::ReviewWindow* review = openLoaded(path);
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(review->windowTitle().startsWith(QStringLiteral("pulls.csv - ")));
    EXPECT_TRUE(review->isWindow());
    ASSERT_EQ(review->series().size(), 120'000u);
    const double first = review->series().times().front();
    const double last = review->series().times().back();
    EXPECT_DOUBLE_EQ(review->shownFrom(), first);
    EXPECT_DOUBLE_EQ(review->shownTo(), last);
    EXPECT_FALSE(review->ProgressBar_Review->isVisible());
    EXPECT_TRUE(review->Label_ReviewSpan->text().contains(QStringLiteral("900.0")))
        << review->Label_ReviewSpan->text().toStdString();
    EXPECT_TRUE(review->statusText().contains(QStringLiteral("120000"))) << review->statusText().toStdString();
    // The value axis tells the unit of the Settings page; the time axis the date, as the span crosses midnight.
    EXPECT_TRUE(review->plot()->yAxis->label().contains(app::UnitSymbol(form->Settings.ComboBox_Unit->currentText())));

    struct Step {
        const char* what;
        std::function<void()> act;
        double from;  // expected span, seconds from the first sample
        double to;
    };
    const double whole = last - first;
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(review, &press);
    };
    const Step steps[] = {
        {"+ zooms in around the middle", [&] { key(Qt::Key_Plus); }, whole / 4, whole * 3 / 4},
        {"right arrow pans", [&] { key(Qt::Key_Right); }, whole / 4 + whole / 10, whole * 3 / 4 + whole / 10},
        {"- zooms out", [&] { key(Qt::Key_Minus); }, whole * 0.1, whole * 1.1},
        {"Home shows all", [&] { key(Qt::Key_Home); }, 0, whole},
        {"zoom to one pull", [&] { review->showSpan(first + 140, first + 141); }, 140, 141},
        {"left arrow pans back", [&] { key(Qt::Key_Left); }, 139.8, 140.8},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_NEAR(review->shownFrom() - first, step.from, 1e-6) << step.what;
        EXPECT_NEAR(review->shownTo() - first, step.to, 1e-6) << step.what;
    }
    // At one pull the 7th pull's peak is the maximum of the span, sample by sample.
    review->showSpan(first + 140, first + 141);
    EXPECT_TRUE(review->Label_ReviewSpan->text().contains(QStringLiteral("max 900.0")))
        << review->Label_ReviewSpan->text().toStdString();
    EXPECT_TRUE(review->Label_ReviewSpan->text().contains(QStringLiteral("1.00 s")));

    // The wheel zooms around the pointer: the time under it stays where it is.
    QCustomPlot* plot = review->plot();
    plot->resize(1000, 400);
    review->showAll();
    plot->replot();
    const QPointF pointer(plot->xAxis->coordToPixel(first + whole / 5), plot->yAxis->coordToPixel(100));
    const double underPointer = plot->xAxis->pixelToCoord(pointer.x());
    QWheelEvent wheel(pointer, plot->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &wheel);
    EXPECT_LT(review->shownTo() - review->shownFrom(), whole * 0.99);
    EXPECT_NEAR(plot->xAxis->pixelToCoord(pointer.x()), underPointer, whole * 1e-3);
    // A drag pans; the cursor reads the nearest sample.
    const double before = review->shownFrom();
    QMouseEvent press(QEvent::MouseButtonPress, pointer, plot->mapToGlobal(pointer), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &press);
    const QPointF moved = pointer + QPointF(-200, 0);
    QMouseEvent move(QEvent::MouseMove, moved, plot->mapToGlobal(moved), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, moved, plot->mapToGlobal(moved), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &release);
    EXPECT_GT(review->shownFrom(), before);
    EXPECT_TRUE(review->Label_ReviewCursor->text().contains(QStringLiteral("06.03.2026 00:")) ||
                review->Label_ReviewCursor->text().contains(QStringLiteral("05.03.2026 23:")))
        << review->Label_ReviewCursor->text().toStdString();
    // Double-click shows all.
    QMouseEvent twice(QEvent::MouseButtonDblClick, pointer, plot->mapToGlobal(pointer), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &twice);
    EXPECT_DOUBLE_EQ(review->shownFrom(), first);
    EXPECT_DOUBLE_EQ(review->shownTo(), last);
    review->close();
}

// The review windows open now, newest last.
std::vector<app::ReviewWindow*> ReviewWindows() {
    std::vector<app::ReviewWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* review = qobject_cast<app::ReviewWindow*>(w); review != nullptr && review->isVisible()) {
            found.push_back(review);
        }
    }
    return found;
}

// "Open log..." on the Chart page, beside the export buttons: the file dialog's choice opens in a review
// window of its own, beside others; a cancelled dialog opens nothing, a FIFO gets a message and no window.
TEST_F(ReviewWindowTest, TheChartPagesOpenLogButtonOpensAReviewWindow) {
    QPushButton* open = form->Chart->Button_ChartOpenLog;
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->parentWidget(), form->Chart->Button_ChartCsv->parentWidget());
    for (const auto& [index, caption] : {std::pair{0, "Otworz &log..."}, std::pair{1, "Open &log..."}}) {
        form->Connection.siLangCombo1->setCurrentIndex(index);
        form->siLangCombo1Change();
        EXPECT_EQ(open->text(), QString::fromLatin1(caption));
    }

    dialogs.fileAnswer.clear();
    open->click();
    EXPECT_TRUE(ReviewWindows().empty());

    const QString first = writeLog(QStringLiteral("first.csv"), PullsLog(3000));
    const QString second = writeLog(QStringLiteral("second.csv"), PullsLog(5000));
    for (const QString& path : {first, second}) {
        dialogs.fileAnswer = path;
        open->click();
    }
    const std::vector<app::ReviewWindow*> reviews = ReviewWindows();
    ASSERT_EQ(reviews.size(), 2u);
    for (app::ReviewWindow* review : reviews) {
        ASSERT_TRUE(processEventsUntil([&] { return !review->loading(); }));
    }
    std::set<std::size_t> sizes;
    for (app::ReviewWindow* review : reviews) {
        sizes.insert(review->series().size());
        EXPECT_TRUE(review->windowTitle().startsWith(QStringLiteral("first.csv - ")) ||
                    review->windowTitle().startsWith(QStringLiteral("second.csv - ")));
    }
    EXPECT_EQ(sizes, (std::set<std::size_t>{3000u, 5000u}));
    EXPECT_TRUE(dialogs.boxes.empty());

    // A FIFO where the system has them, else a device.
    QString noLog = dir.filePath(QStringLiteral("pipe.csv"));
    if (!test::MakeFifo(noLog).empty()) {
        noLog = test::DeviceFiles().front();
    }
    dialogs.fileAnswer = noLog;
    open->click();
    EXPECT_EQ(ReviewWindows().size(), 2u);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(noLog)) << dialogs.boxes[0].text.toStdString();
    for (app::ReviewWindow* review : reviews) {
        review->close();
    }
}

TEST_F(ReviewWindowTest, ExportsTheSpanShownAsPictureAndAsALogThatOpensAgain) {
    const QString path = writeLog(QStringLiteral("pulls.csv"), PullsLog(20'000));
    app::ReviewWindow* review = openLoaded(path);
    ASSERT_NE(review, nullptr);
    const double first = review->series().times().front();
    review->showSpan(first + 140.0, first + 141.5);

    dialogs.fileAnswer = dir.filePath(QStringLiteral("span"));
    review->Button_ReviewCsv->click();
    review->Button_ReviewPng->click();
    QPixmap picture;
    ASSERT_TRUE(picture.load(dir.filePath(QStringLiteral("span.png"))));
    EXPECT_FALSE(picture.isNull());
    review::SampleSeries again;
    std::atomic<bool> cancel{false};
    const auto outcome = review::LoadLog(dir.filePath(QStringLiteral("span.csv")).toStdString(), 100.0, again, cancel);
    ASSERT_TRUE(outcome.file.ok());
    EXPECT_EQ(outcome.reading.damagedLines, 0);
    ASSERT_EQ(again.size(), 151u);
    EXPECT_EQ(again.times().front(), first + 140.0);
    EXPECT_EQ(again.values()[50], 900.0);
    EXPECT_TRUE(dialogs.boxes.empty());

    // A device or a folder is refused with a message and left as it is.
    for (const QString& refused : {test::DeviceFiles().front(), dir.path()}) {
        dialogs.boxes.clear();
        EXPECT_FALSE(review->exportCsv(refused));
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_TRUE(dialogs.boxes[0].text.contains(refused));
    }

    // The log shown is never written over, by its name or through a link, whatever the user would answer:
    // the span's records would take the place of the whole file.
    const QByteArray log = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QStringList shownLog{path};
    if (test::MakeSymlink(path, dir.filePath(QStringLiteral("to-pulls.csv"))).empty()) {
        shownLog.append(dir.filePath(QStringLiteral("to-pulls.csv")));
    }
    dialogs.answer = QMessageBox::Yes;
    for (const QString& name : shownLog) {
        for (const bool picture : {false, true}) {
            dialogs.boxes.clear();
            EXPECT_FALSE(picture ? review->exportPng(name) : review->exportCsv(name)) << name.toStdString();
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
            EXPECT_EQ(dialogs.boxes[0].text,
                      QStringLiteral("%1 is a log open in a review window; choose another name.").arg(path))
                << dialogs.boxes[0].text.toStdString();
        }
    }
    dialogs.boxes.clear();
    EXPECT_FALSE(review->saveReport(path));
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), log);
}

TEST_F(ReviewWindowTest, APathThatIsNoLogFileGetsAMessageAndNoWindow) {
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    if (const std::string why = test::MakeFifo(fifo); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const QString& path :
         {fifo, QStringLiteral("/dev/zero"), dir.path(), dir.filePath(QStringLiteral("none.csv"))}) {
        dialogs.boxes.clear();
        EXPECT_EQ(form->OpenLog(path), nullptr) << path.toStdString();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_TRUE(dialogs.boxes[0].text.contains(path)) << dialogs.boxes[0].text.toStdString();
    }
    // A file of text that holds no record opens and says so.
    app::ReviewWindow* review = openLoaded(writeLog(QStringLiteral("notes.csv"), "a;b;c\r\nhello\r\n"));
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->series().size(), 0u);
    EXPECT_TRUE(review->statusText().contains(QStringLiteral("notes.csv"))) << review->statusText().toStdString();
}

TEST_F(ReviewWindowTest, TellsItsTextsInBothLanguagesAndTheLinesPassedOver) {
    std::string text = PullsLog(300);
    text.insert(text.find('\n') + 1, "damaged;\r\n");
    app::ReviewWindow* review = openLoaded(writeLog(QStringLiteral("log.csv"), text));
    ASSERT_NE(review, nullptr);
    struct Language {
        int index;
        const char* title;
        const char* png;
        const char* follow;
        const char* status;
    };
    for (const Language& l :
         {Language{0, "Przegląd logu", "Eksport PNG", "Śledź plik",
                   "300 rekordów; pominięto 1 wiersz, który nie jest rekordem (pierwszy: wiersz 2)"},
          Language{1, "Log review", "Export PNG", "Follow",
                   "300 records; 1 line that is not a record passed over (the first: line 2)"}}) {
        form->Connection.siLangCombo1->setCurrentIndex(l.index);
        form->siLangCombo1Change();
        EXPECT_EQ(review->windowTitle(), QStringLiteral("log.csv - ") + QString::fromUtf8(l.title));
        EXPECT_EQ(review->Button_ReviewPng->text(), QString::fromUtf8(l.png));
        EXPECT_EQ(review->CheckBox_ReviewFollow->text(), QString::fromUtf8(l.follow));
        EXPECT_EQ(review->statusText(), QString::fromUtf8(l.status));
    }
}

TEST_F(ReviewWindowTest, FollowsAFileThatGrows) {
    const QString path = writeLog(QStringLiteral("growing.csv"), PullsLog(1000));
    app::ReviewWindow* review = openLoaded(path);
    ASSERT_NE(review, nullptr);
    review->setFollow(true);
    const std::string more = PullsLog(500, 1000);
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::app) << more << std::flush;
    EXPECT_TRUE(processEventsUntil([&] { return review->series().size() == 1500; }));
    EXPECT_DOUBLE_EQ(review->shownTo(), review->series().times().back());
    review->setFollow(false);
}

// The runs of the file with the Tests page's settings, judged again here with other limits while the Tests page
// keeps its own; a click shows a run with its peak marked; the overlay draws every run in its verdict's colour.
TEST_F(ReviewWindowTest, RunsAreListedJudgedAgainShownAndOverlaid) {
    app::ReviewWindow* review = openLoaded(writeLog(QStringLiteral("pulls.csv"), PullsLog(200'000)));
    ASSERT_NE(review, nullptr);
    app::ReviewRunsPanel* panel = review->Runs;
    // The settings as the panel shows them are those it judges with.
    EXPECT_EQ(panel->Edit_ReviewStart->text().toDouble(), panel->settings().start);
    ASSERT_EQ(panel->found().batch.runs().size(), 100u);
    ASSERT_EQ(panel->List_ReviewRuns->count(), 100);
    EXPECT_EQ(panel->found().batch.statistics().failed, 0);

    const runs::Limits pageLimits = form->Tests->batch().limits();
    panel->Edit_ReviewHigh->setText(QStringLiteral("800"));
    Q_EMIT panel->Edit_ReviewHigh->editingFinished();
    EXPECT_EQ(panel->found().batch.statistics().failed, 1);
    EXPECT_EQ(panel->found().batch.runs()[7].verdict, runs::Verdict::FailHigh);
    EXPECT_TRUE(panel->List_ReviewRuns->item(7)->text().contains(QStringLiteral("900.0")));
    EXPECT_TRUE(panel->Label_ReviewStats->text().contains(QStringLiteral("100")))
        << panel->Label_ReviewStats->text().toStdString();
    EXPECT_EQ(form->Tests->batch().limits(), pageLimits) << "the Tests page keeps its limits";

    // A click on the failed run zooms to it and marks its peak.
    QListWidgetItem* failed = panel->List_ReviewRuns->item(7);
    Q_EMIT panel->List_ReviewRuns->itemClicked(failed);
    const double first = review->series().times().front();
    EXPECT_LT(review->shownFrom() - first, 140.0);
    EXPECT_GT(review->shownTo() - first, 141.0);
    EXPECT_LT(review->shownTo() - review->shownFrom(), 3.0);
    ASSERT_EQ(review->plot()->graph(1)->dataCount(), 1);
    EXPECT_EQ(review->plot()->graph(1)->data()->begin()->value, 900.0);

    // The overlay: every run, the failed one in red over the good ones in green, the limit as a line.
    panel->CheckBox_ReviewOverlay->setChecked(true);
    EXPECT_TRUE(review->OverlayPlot->isVisibleTo(review));
    EXPECT_FALSE(review->plot()->isVisibleTo(review));
    QCustomPlot* overlay = review->OverlayPlot;
    ASSERT_EQ(overlay->plottableCount(), 2);
    const auto* good = qobject_cast<QCPCurve*>(overlay->plottable(0));
    const auto* bad = qobject_cast<QCPCurve*>(overlay->plottable(1));
    ASSERT_TRUE(good != nullptr && bad != nullptr);
    EXPECT_EQ(bad->pen().color(), QColor(215, 30, 30));
    EXPECT_EQ(good->pen().color().green() > good->pen().color().red(), true);
    bool found = false;
    const QCPRange badValues = bad->getValueRange(found);
    EXPECT_EQ(badValues.upper, 900.0);
    EXPECT_LT(good->getValueRange(found).upper, 800.0);
    EXPECT_EQ(overlay->itemCount(), 1);
    // Aligned at the peak, every run has its peak at 0.
    panel->ComboBox_ReviewAlign->setCurrentIndex(1);
    Q_EMIT panel->ComboBox_ReviewAlign->activated(1);
    const auto* alignedBad = qobject_cast<QCPCurve*>(overlay->plottable(1));
    ASSERT_NE(alignedBad, nullptr);
    for (auto it = alignedBad->data()->begin(); it != alignedBad->data()->end(); ++it) {
        if (it->value == 900.0) {
            EXPECT_NEAR(it->key, 0.0, 1e-9);
        }
    }
    panel->CheckBox_ReviewOverlay->setChecked(false);
    EXPECT_TRUE(review->plot()->isVisibleTo(review));
}

// The text of a PDF as pdftotext reads it, its blanks simplified; with `bbox`, each word with its box.
QString PdfText(const QString& pdf, bool bbox = false) {
    QProcess text;
    QStringList arguments{pdf, QStringLiteral("-")};
    if (bbox) {
        arguments.prepend(QStringLiteral("-bbox"));
    }
    text.start(QStringLiteral("pdftotext"), arguments);
    text.waitForFinished(30'000);
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    return bbox ? out : out.simplified();
}

// "Save report": the Tests page's A4 report for the runs of the file as the panel judges them, the overlay in
// place of the last run's curve, in the window's language.
TEST_F(ReviewWindowTest, SavesTheReportOfTheFilesRuns) {
    app::ReviewWindow* review = openLoaded(writeLog(QStringLiteral("pulls.csv"), PullsLog(40'000)));
    ASSERT_NE(review, nullptr);
    app::ReviewRunsPanel* panel = review->Runs;
    panel->Edit_ReviewHigh->setText(QStringLiteral("800"));
    Q_EMIT panel->Edit_ReviewHigh->editingFinished();
    const auto& runs = panel->found().batch.runs();
    ASSERT_EQ(runs.size(), 20u);
    ASSERT_TRUE(review->Button_ReviewReport->isEnabled());

    struct Language {
        int index;
        const char* report;
        const char* overlay;
        const char* statistics;
        const char* failed;
    };
    for (const Language& l :
         {Language{0, "Raport z testów", "Nakładka przebiegów", "Liczba przebiegów 20", "NOK - za wysoko"},
          Language{1, "Test report", "Overlay of the runs", "Runs 20", "FAIL HIGH"}}) {
        form->Connection.siLangCombo1->setCurrentIndex(l.index);
        form->siLangCombo1Change();
        EXPECT_EQ(review->Button_ReviewReport->text(),
                  l.index == 0 ? QStringLiteral("Zapisz raport") : QStringLiteral("Save report"));
        // Through the button and the file dialog, which adds the extension.
        const QString name = QStringLiteral("report%1").arg(l.index);
        dialogs.fileAnswer = dir.filePath(name);
        dialogs.boxes.clear();
        review->Button_ReviewReport->click();
        EXPECT_TRUE(dialogs.boxes.empty());
        const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
        if (!test::NoPdfText().empty()) {
            QFile written(pdf);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(written.read(5) == "%PDF-") << test::NoPdfText();
            continue;
        }
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        ASSERT_TRUE(info.waitForFinished(30'000));
        EXPECT_EQ(info.exitCode(), 0) << "no PDF";
        EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("(A4)")));
        const QString words = PdfText(pdf);
        SCOPED_TRACE(words.toStdString());
        EXPECT_TRUE(test::PdfLines(test::PdfWords(pdf)).contains(QString::fromUtf8(l.statistics))) << l.statistics;
        for (const char* expected : {l.report, l.overlay, l.failed, "pulls.csv"}) {
            EXPECT_TRUE(words.contains(QString::fromUtf8(expected))) << expected;
        }
        // Every run of the file, by its start.
        for (const runs::RunRecord& r : runs) {
            const QString start = QStringLiteral("%1:%2:%3.%4")
                                      .arg(r.start->hour, 2, 10, QLatin1Char('0'))
                                      .arg(r.start->minute, 2, 10, QLatin1Char('0'))
                                      .arg(r.start->second, 2, 10, QLatin1Char('0'))
                                      .arg(r.start->millisecond, 3, 10, QLatin1Char('0'));
            EXPECT_TRUE(words.contains(start)) << start.toStdString();
        }
    }
    // The overlay is drawn with its axes (the Tests page's report would say "none" there without a run).
    if (test::NoPdfText().empty()) {
        const QString boxes = PdfText(dir.filePath(QStringLiteral("report1.pdf")), true);
        for (const char* axisWord : {">Time<", ">Value<", ">900<"}) {
            EXPECT_TRUE(boxes.contains(QString::fromLatin1(axisWord))) << axisWord;
        }
    }

    // An existing file is replaced only when the user says so.
    const QString existing = dir.filePath(QStringLiteral("report1.pdf"));
    const QByteArray before = [&] {
        QFile f(existing);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    dialogs.boxes.clear();
    dialogs.answer = QMessageBox::No;
    QFile::resize(existing, 100);
    EXPECT_FALSE(review->saveReport(existing));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(QFileInfo(existing).size(), 100);
    // A link is written through to its file (where the tests can make one).
    dialogs.answer = QMessageBox::Yes;
    if (test::MakeSymlink(existing, dir.filePath(QStringLiteral("link.pdf"))).empty()) {
        EXPECT_TRUE(review->saveReport(dir.filePath(QStringLiteral("link.pdf"))));
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("link.pdf"))).isSymLink());
        EXPECT_GT(QFileInfo(existing).size(), 1000);
    }

    // What is no file is refused, said in one box without a question first, and left as it was.
    const QString fifo = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.pdf")));
    const QString missing = dir.filePath(QStringLiteral("no such folder/report.pdf"));
    QStringList refusedPaths{dir.filePath(QStringLiteral("folder.pdf")), missing};
    refusedPaths += test::DeviceFiles();
    if (test::MakeFifo(fifo).empty()) {
        refusedPaths.append(fifo);
    }
    for (const QString& refused : refusedPaths) {
        dialogs.boxes.clear();
        EXPECT_FALSE(review->saveReport(refused)) << refused.toStdString();
        ASSERT_EQ(dialogs.boxes.size(), 1u) << refused.toStdString();
        EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(dialogs.boxes[0].text.contains(refused)) << dialogs.boxes[0].text.toStdString();
    }
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("folder.pdf"))).isEmpty());
    // The Tests page's runs file holds every batch: never written over, whatever the answer.
    form->Tests->page().Edit_RunsFile->setText(dir.filePath(QStringLiteral("runs.csv")));
    const QString runsFile = form->Tests->runsFilePath();
    ASSERT_EQ(runsFile, dir.filePath(QStringLiteral("runs.csv")));
    std::ofstream(runsFile.toStdString(), std::ios::binary) << "batch;run;\r\n";
    dialogs.boxes.clear();
    EXPECT_FALSE(review->saveReport(runsFile));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(runsFile)) << dialogs.boxes[0].text.toStdString();
    EXPECT_EQ(QFileInfo(runsFile).size(), 12);
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file is left behind";
}

// The report's pages are drawn off the UI thread: the window's events go on meanwhile, a dialog tells the
// progress, and its Cancel stops the report with nothing written.
TEST_F(ReviewWindowTest, TheReportIsDrawnWhileTheWindowGoesOnAndCanBeStopped) {
    app::ReviewWindow* review = openLoaded(writeLog(QStringLiteral("pulls.csv"), PullsLog(200'000)));
    ASSERT_NE(review, nullptr);
    ASSERT_EQ(review->Runs->found().batch.runs().size(), 100u);
    int ticks = 0;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start();
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(review->saveReport(pdf));
    EXPECT_GT(ticks, 0) << "the window's events stood still while the report was drawn";
    EXPECT_GT(QFileInfo(pdf).size(), 1000);

    // Stopped from its dialog as soon as it shows.
    const QString stopped = dir.filePath(QStringLiteral("stopped.pdf"));
    bool dialogSeen = false;
    QTimer::singleShot(0, review, [&] {
        if (auto* progress = review->findChild<QProgressDialog*>()) {
            dialogSeen = true;
            progress->cancel();
        }
    });
    EXPECT_FALSE(review->saveReport(stopped));
    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(QFileInfo::exists(stopped));
    beat.stop();
}

// A log without runs gets a word that it has none, and no report of 0 runs.
TEST_F(ReviewWindowTest, ALogWithoutRunsGetsNoReport) {
    app::ReviewWindow* review = openLoaded(writeLog(QStringLiteral("quiet.csv"), PullsLog(1000, 200)));
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(review->Runs->found().batch.runs().empty());
    const QString pdf = dir.filePath(QStringLiteral("quiet.pdf"));
    dialogs.boxes.clear();
    EXPECT_FALSE(review->saveReport(pdf));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("quiet.csv: no runs, so no report was written."));
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

// A long file loads off the UI thread: the live value goes on changing while it loads.
// The review's limit boxes take the same one check as the Tests page's: refused limits are said, judge none of
// the file's runs, and are printed nowhere; the boxes show the limits in force.
TEST_F(ReviewWindowTest, RefusedLimitsJudgeNothingAndArePrintedNowhere) {
    app::ReviewWindow* review = openLoaded(writeLog(QStringLiteral("pulls.csv"), PullsLog(40'000)));
    ASSERT_NE(review, nullptr);
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    app::ReviewRunsPanel* panel = review->Runs;
    panel->Edit_ReviewLow->clear();
    panel->Edit_ReviewHigh->setText(QStringLiteral("800"));
    Q_EMIT panel->Edit_ReviewHigh->editingFinished();
    ASSERT_EQ(panel->found().batch.statistics().failed, 1);
    const QString statistics = panel->Label_ReviewStats->text();
    const QColor red(0xFD, 0x7C, 0x66);
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {panel->Edit_ReviewHigh, "abc", "Upper limit: \"abc\" is not a number."},
        {panel->Edit_ReviewLow, "1200", "The lower limit 1200 is above the upper limit 800."},
        {panel->Edit_ReviewLow, "450,5", "Lower limit: \"450,5\" is not a number: the decimal separator is \".\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.boxes.clear();
        QColor whileOpen;
        dialogs.whileOpen = [&] { whileOpen = c.box->palette().color(QPalette::Base); };
        c.box->setText(QString::fromUtf8(c.typed));
        Q_EMIT c.box->editingFinished();
        dialogs.whileOpen = nullptr;
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text,
                  QString::fromUtf8(c.message) + QStringLiteral("\nThe limits in force stay: none / 800."));
        EXPECT_EQ(whileOpen, red);
        EXPECT_NE(c.box->palette().color(QPalette::Base), red);
        EXPECT_TRUE(panel->Edit_ReviewLow->text().isEmpty());
        EXPECT_EQ(panel->Edit_ReviewHigh->text(), QStringLiteral("800"));
        EXPECT_EQ(panel->found().batch.statistics().failed, 1);
        EXPECT_EQ(panel->Label_ReviewStats->text(), statistics);
        EXPECT_EQ(panel->limits(), (runs::Limits{std::nullopt, 800.0}));
    }
    // Typed but not yet finished, a box is no limit for the report either; nor is a threshold that is no
    // number: the report tells the settings the runs were judged with.
    panel->Edit_ReviewHigh->setText(QStringLiteral("abc"));
    panel->Edit_ReviewStart->setText(QStringLiteral("xyz"));
    Q_EMIT panel->Edit_ReviewStart->editingFinished();
    panel->Edit_ReviewHold->setText(QStringLiteral("0.35"));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    dialogs.boxes.clear();
    ASSERT_TRUE(review->saveReport(pdf));
    if (!test::NoPdfText().empty()) {
        GTEST_SKIP() << test::NoPdfText();
    }
    const QString words = PdfText(pdf);
    EXPECT_FALSE(words.contains(QStringLiteral("abc"))) << words.toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("xyz"))) << words.toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("0.35"))) << words.toStdString();
    // Read column by column: the settings in force, S 10 N, hold 0.2 s, shortest 0.05 s, no lower limit, 800 N.
    EXPECT_TRUE(words.contains(QStringLiteral("up 10 N"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral(" 0.2 0.05 none 800 N "))) << words.toStdString();
    // The statistics table, read column by column: runs, passed, failed.
    EXPECT_TRUE(words.contains(QStringLiteral("Runs Passed Failed Mean"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Value 20 19 1 "))) << words.toStdString();
}

TEST_F(ReviewWindowTest, TheLiveValueGoesOnWhileALargeFileLoads) {
    const QString path = writeLog(QStringLiteral("large.csv"), PullsLog(1'500'000));
    ASSERT_TRUE(processEventsUntil([&] { return !form->Measure.LED_display->text().isEmpty(); }));
    app::ReviewWindow* review = form->OpenLog(path);
    ASSERT_NE(review, nullptr);
    QSet<QString> shown;
    int progressSeen = 0;
    while (review->loading()) {
        form->DisplayTimerTimer();
        shown.insert(form->Measure.LED_display->text());
        progressSeen = std::max(progressSeen, review->ProgressBar_Review->value());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(review->series().size(), 1'500'000u);
    EXPECT_GT(shown.size(), 3) << "the live value stood still while the file loaded";
    EXPECT_GT(progressSeen, 0);
}

TEST_F(ReviewWindowTest, CancelStopsTheLoad) {
    const QString path = writeLog(QStringLiteral("large.csv"), PullsLog(600'000));
    app::ReviewWindow* review = form->OpenLog(path);
    ASSERT_NE(review, nullptr);
    review->Button_ReviewCancel->click();
    ASSERT_TRUE(processEventsUntil([&] { return !review->loading(); }));
    EXPECT_LT(review->series().size(), 600'000u);
    // A window without a language of its own speaks English.
    EXPECT_TRUE(review->statusText().startsWith(QStringLiteral("Loading cancelled; ")))
        << review->statusText().toStdString();
}

}  // namespace
