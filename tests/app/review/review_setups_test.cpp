// The runs panel of a review judged with a named setup (break detection, the other results' limits) as tz480k
// runs judges the same samples, and the peak's limits drawn as lines over the review's curve.
#include "acquisition/log_line.h"
#include "app/review/review_runs_panel.h"
#include "app/review/review_window.h"
#include "app/testing/tests_report.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "lang/translator.h"
#include "pdf_words.h"
#include "runs/batch.h"
#include "runs/detector.h"
#include "runs/results.h"
#include "runs/setups.h"
#include "test_system.h"
#include "widgets/flag_combo_box.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <qcustomplot.h>

#include <fstream>
#include <tuple>
#include <vector>

using namespace tz;
using tz::test::processEventsUntil;

namespace {

// One pull every 3 s at 100 records a second from 10:00:00, then 1 s at rest. The third and the second pull
// break sharply: the force drops from its peak to nothing from one record to the next.
struct Pull {
    double peak;
    int rise;  // records up to the peak
    int top;   // records held at the peak
    int fall;  // records back to 0; 1: a break
};
constexpr Pull Pulls[] = {
    {500.0, 50, 0, 50},   // smooth
    {600.0, 50, 0, 1},    // breaks at 600
    {450.0, 50, 0, 1},    // breaks at 450
    {900.0, 50, 0, 50},   // too high a peak
    {700.0, 10, 80, 20},  // a long top: a high mean
};
constexpr int SlotRecords = 300;

std::vector<double> PullValues() {
    std::vector<double> values;
    for (const Pull& p : Pulls) {
        for (int i = 0; i < SlotRecords; ++i) {
            double v = 0.0;
            if (i < p.rise) {
                v = p.peak * i / p.rise;
            } else if (i < p.rise + p.top + 1) {
                v = p.peak;
            } else if (i < p.rise + p.top + p.fall) {
                v = p.peak * (p.rise + p.top + p.fall - i) / p.fall;
            }
            values.push_back(v);  // whole newtons throughout: the log's one decimal holds them exactly
        }
    }
    values.resize(values.size() + 100, 0.0);
    return values;
}

runs::Timestamp StampOf(std::size_t record) {
    const long ms = 10L * 3600 * 1000 + static_cast<long>(record) * 10;
    return {2026,
            3,
            5,
            static_cast<int>(ms / 3'600'000),
            static_cast<int>(ms / 60'000 % 60),
            static_cast<int>(ms / 1000 % 60),
            static_cast<int>(ms % 1000)};
}

std::string LogOf(const std::vector<double>& values) {
    std::string text;
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        acquisition::LogRecord r;
        const runs::Timestamp t = StampOf(i);
        r.clock = {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
        r.recordNumber = static_cast<std::int32_t>(i);
        r.value = static_cast<float>(values[i]);
        r.decimalPlaces = 1;
        acquisition::BuildLogLine(line, r, acquisition::LogFields{}, numtext::Separators{".", ","});
        text += line;
    }
    return text;
}

// Sharp breaks of half the running peak within 50 ms; the break between 500 and 700, the mean up to 550.
runs::Setup BreakingSetup() {
    runs::Setup s;
    s.name = "Hak 12 – zrywanie";
    s.kind = runs::RunKind::Pull;
    s.start = 120.0;
    s.end = 50.0;
    s.hold = 0.2;
    s.minDuration = 0.05;
    s.breaking = {runs::BreakMode::Sharp, 50.0, 0.05, std::nullopt};
    s.peak = {400.0, 800.0};
    s.results[runs::Result::Break] = runs::Limits{500.0, 700.0};
    s.results[runs::Result::Mean] = runs::Limits{std::nullopt, 550.0};
    s.unit = "N";
    return s;
}

// The same samples through the core: a detector with the setup's settings and a batch with its limits, as
// tz480k runs --from-csv takes the log.
runs::Batch CoreBatch(const std::vector<double>& values, const runs::Setup& setup, const runs::Limits& peak) {
    runs::DetectorSettings settings;
    settings.direction = runs::Direction::Up;
    settings.start = setup.start;
    settings.end = setup.end;
    settings.hold = setup.hold;
    settings.minDuration = setup.minDuration;
    settings.breaking = setup.breaking;
    runs::Detector detector(settings);
    runs::Batch batch;
    batch.setLimits(peak);
    batch.setResultLimits(setup.results);
    std::size_t first = 0;
    bool inRun = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (auto run = detector.feed({values[i], 0, static_cast<double>(i) * 0.01})) {
            batch.add(runs::AsShown(*run, 1), StampOf(first));
        }
        if (detector.inRun() && !inRun) {
            first = i;
        }
        inRun = detector.inRun();
    }
    if (auto run = detector.finish()) {
        batch.add(runs::AsShown(*run, 1), StampOf(first));
    }
    return batch;
}

// A run's line of the list built from the core's record: number, start, peak, the verdict's English word and
// the result other than the peak that failed, named as tz480k names it, with its value.
QString ListLine(const runs::RunRecord& r, const numtext::Separators& separators) {
    const char* words[] = {"PASS", "FAIL LOW", "FAIL HIGH", "incomplete"};
    QString line = QStringLiteral("%1  %2:%3:%4  %5  %6")
                       .arg(r.run)
                       .arg(r.start->hour, 2, 10, QLatin1Char('0'))
                       .arg(r.start->minute, 2, 10, QLatin1Char('0'))
                       .arg(r.start->second, 2, 10, QLatin1Char('0'))
                       .arg(QString::fromStdString(numtext::FixedText(r.result.peak, 15, 1, separators)),
                            QString::fromLatin1(words[static_cast<int>(r.verdict)]));
    if (r.failedOn && *r.failedOn != runs::Result::Peak) {
        line += QStringLiteral("  %1 %2").arg(
            QString::fromStdString(runs::ResultName(*r.failedOn, r.result)),
            QString::fromStdString(numtext::FixedText(*runs::ValueOf(r.result, *r.failedOn), 15, 1, separators)));
    }
    return line;
}

QStringList ListTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

QStringList CoreTexts(const runs::Batch& batch, const numtext::Separators& separators) {
    QStringList texts;
    for (const runs::RunRecord& r : batch.runs()) {
        texts << ListLine(r, separators);
    }
    return texts;
}

class ReviewSetupsTest : public test::FormFixture {
protected:
    void SetUp() override {
        createForm(*backend);
        form->show();
        english();
        const QString path = dir.filePath(QStringLiteral("pulls.csv"));
        std::ofstream(path.toStdString(), std::ios::binary) << LogOf(values);
        review = form->OpenLog(path);
        ASSERT_NE(review, nullptr);
        ASSERT_TRUE(processEventsUntil([&] { return !review->loading(); }, 60'000));
        panel = review->Runs;
    }

    void language(int index) {
        form->Connection.siLangCombo1->setCurrentIndex(index);
        form->siLangCombo1Change();
    }
    void english() { language(1); }

    void choose(int index) {
        panel->ComboBox_ReviewSetup->setCurrentIndex(index);
        Q_EMIT panel->ComboBox_ReviewSetup->activated(index);
    }

    void type(QLineEdit* box, const char* text) {
        box->setText(QString::fromLatin1(text));
        Q_EMIT box->editingFinished();
    }

    std::unique_ptr<device::SimulatedHidBackend> backend = device::SimulatedHidBackend::withOneMeter();
    std::vector<double> values = PullValues();
    app::ReviewWindow* review = nullptr;
    app::ReviewRunsPanel* panel = nullptr;
};

TEST_F(ReviewSetupsTest, ASetupJudgesTheRunsAsTheCoreDoesAndTheBoxesGoOnFromIt) {
    runs::Setup loose = BreakingSetup();
    loose.name = "Loose";
    loose.breaking = {};
    loose.peak = {std::nullopt, 1000.0};
    loose.results = {};
    review->setSetups({BreakingSetup(), loose});
    ASSERT_EQ(panel->ComboBox_ReviewSetup->count(), 3);
    EXPECT_EQ(panel->ComboBox_ReviewSetup->itemText(0), QStringLiteral("(page settings)"));
    EXPECT_EQ(panel->ComboBox_ReviewSetup->itemText(1), QString::fromUtf8("Hak 12 – zrywanie"));
    EXPECT_EQ(panel->ComboBox_ReviewSetup->itemText(2), QStringLiteral("Loose"));
    const QString pageStatistics = panel->Label_ReviewStats->text();
    const QString pageStart = panel->Edit_ReviewStart->text();  // the Tests page's when the log was opened
    for (const QString& line : ListTexts(panel->List_ReviewRuns)) {
        EXPECT_FALSE(line.contains(QStringLiteral("break"))) << line.toStdString();
    }

    // The breaking setup: its numbers in the boxes, its break detection and limits in the verdicts.
    choose(1);
    const struct {
        QLineEdit* box;
        const char* shown;
    } boxes[] = {{panel->Edit_ReviewStart, "120"}, {panel->Edit_ReviewEnd, "50"},
                 {panel->Edit_ReviewHold, "0.2"},  {panel->Edit_ReviewMinDuration, "0.05"},
                 {panel->Edit_ReviewLow, "400"},   {panel->Edit_ReviewHigh, "800"}};
    for (const auto& b : boxes) {
        EXPECT_EQ(b.box->text(), QString::fromLatin1(b.shown)) << b.shown;
    }
    EXPECT_EQ(panel->ComboBox_ReviewDirection->currentText(), QStringLiteral("up"));
    runs::Batch core = CoreBatch(values, BreakingSetup(), {400.0, 800.0});
    ASSERT_EQ(core.runs().size(), 5u);
    EXPECT_EQ(ListTexts(panel->List_ReviewRuns), CoreTexts(core, separators));
    // The fixture holds what it is meant to: one break and one mean failed, one peak too high.
    EXPECT_EQ(ListTexts(panel->List_ReviewRuns)[2], QStringLiteral("3  10:00:06  450.0  FAIL LOW  break 450.0"));
    EXPECT_TRUE(ListTexts(panel->List_ReviewRuns)[4].contains(QStringLiteral("FAIL HIGH  mean ")));
    const QString statistics = panel->Label_ReviewStats->text();
    EXPECT_NE(statistics, pageStatistics);
    EXPECT_EQ(statistics, app::BatchStatisticsText(core, separators, *form->siLang1) +
                              QStringLiteral("\nFailed on: peak 1, break 1, mean 1"));

    // A box typed into afterwards changes the peak's limit and keeps the setup's other limits.
    type(panel->Edit_ReviewHigh, "1000");
    core.setLimits({400.0, 1000.0});
    EXPECT_EQ(ListTexts(panel->List_ReviewRuns), CoreTexts(core, separators));
    EXPECT_TRUE(panel->Label_ReviewStats->text().endsWith(QStringLiteral("Failed on: peak 0, break 1, mean 1")));

    // Another setup, then the page's settings again: no break detected, nothing else judged.
    choose(2);
    EXPECT_EQ(panel->Edit_ReviewLow->text(), QString());
    EXPECT_EQ(panel->Edit_ReviewHigh->text(), QStringLiteral("1000"));
    EXPECT_EQ(ListTexts(panel->List_ReviewRuns), CoreTexts(CoreBatch(values, loose, loose.peak), separators));
    choose(0);
    EXPECT_EQ(panel->Label_ReviewStats->text(), pageStatistics);
    EXPECT_EQ(panel->Edit_ReviewStart->text(), pageStart);
}

// The list handed again: the setup chosen stays while its name is offered (judged again when it changed), the
// page's settings judge again when it is gone; the first item in both languages.
TEST_F(ReviewSetupsTest, SetupsHandedAgainKeepTheChoiceByName) {
    const QString pageStart = panel->Edit_ReviewStart->text();
    review->setSetups({BreakingSetup()});
    choose(1);
    ASSERT_TRUE(ListTexts(panel->List_ReviewRuns)[2].endsWith(QStringLiteral("break 450.0")));

    runs::Setup wider = BreakingSetup();
    wider.results[runs::Result::Break] = runs::Limits{400.0, 700.0};
    runs::Setup other = BreakingSetup();
    other.name = "Other";
    review->setSetups({other, wider});
    EXPECT_EQ(panel->ComboBox_ReviewSetup->currentText(), QString::fromUtf8("Hak 12 – zrywanie"));
    EXPECT_EQ(ListTexts(panel->List_ReviewRuns)[2], QStringLiteral("3  10:00:06  450.0  PASS"));

    review->setSetups({other});
    EXPECT_EQ(panel->ComboBox_ReviewSetup->currentIndex(), 0);
    EXPECT_EQ(panel->Edit_ReviewStart->text(), pageStart);
    EXPECT_FALSE(panel->Label_ReviewStats->text().contains(QStringLiteral("Failed on")));

    for (const auto& [index, first] : {std::pair{0, "(ustawienia strony)"}, std::pair{1, "(page settings)"}}) {
        language(index);
        EXPECT_EQ(panel->ComboBox_ReviewSetup->itemText(0), QString::fromUtf8(first));
    }
}

// The report of runs judged with a setup names the setup and the other results' limits as tz480k takes them.
TEST_F(ReviewSetupsTest, TheReportTellsTheSetupAndItsOtherLimits) {
    review->setSetups({BreakingSetup()});
    choose(1);
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(review->saveReport(pdf));
    if (!test::NoPdfText().empty()) {
        GTEST_SKIP() << test::NoPdfText();
    }
    const QStringList lines = test::PdfLines(test::PdfWords(pdf));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("Setup Hak 12 – zrywanie"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Limits of the other results break=500..700 mean=..550")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("S - start 120 N"))) << lines.join('\n').toStdString();
}

// The rows of `picture` within `around` rows of `y` where the limits' purple covers a quarter of the plot's
// width at least.
int LimitRowsNear(const QImage& picture, const QRect& plot, double y, int around = 1) {
    int rows = 0;
    for (int row = qRound(y) - around; row <= qRound(y) + around; ++row) {
        int purple = 0;
        for (int x = plot.left(); x <= plot.right(); ++x) {
            purple += picture.pixelColor(x, row) == QColor(0x8E, 0x24, 0xAA) ? 1 : 0;
        }
        rows += purple > plot.width() / 4 ? 1 : 0;
    }
    return rows;
}

QStringList LegendTexts(const QCustomPlot* plot) {
    QStringList texts;
    if (!plot->legend->visible()) {
        return texts;
    }
    for (int i = 0; i < plot->legend->itemCount(); ++i) {
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i))) {
            texts << item->plottable()->name();
        }
    }
    return texts;
}

// The panel's peak limits as lines across the review's curve, each named in the legend, redrawn as the limits
// change: typed, from a setup, cleared.
TEST_F(ReviewSetupsTest, ThePeaksLimitsAreLinesAcrossTheCurve) {
    review->resize(1100, 600);
    review->showSpan(review->series().times()[900], review->series().times()[1000]);  // the 900 N pull
    QCustomPlot* plot = review->plot();
    const auto look = [&] {
        plot->replot();
        const QImage picture = plot->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const QRect area = plot->axisRect()->rect();
        const QRect inPixels(qRound(area.left() * ratio), qRound(area.top() * ratio), qRound(area.width() * ratio),
                             qRound(area.height() * ratio));
        return std::tuple{picture, inPixels, ratio};
    };
    type(panel->Edit_ReviewLow, "");
    type(panel->Edit_ReviewHigh, "");
    {
        const auto [picture, area, ratio] = look();
        EXPECT_EQ(LimitRowsNear(picture, area, plot->yAxis->coordToPixel(300.0) * ratio), 0);
        EXPECT_TRUE(LegendTexts(plot).isEmpty());
    }

    type(panel->Edit_ReviewLow, "300");
    type(panel->Edit_ReviewHigh, "700");
    {
        const auto [picture, area, ratio] = look();
        EXPECT_GE(LimitRowsNear(picture, area, plot->yAxis->coordToPixel(300.0) * ratio), 1);
        EXPECT_GE(LimitRowsNear(picture, area, plot->yAxis->coordToPixel(700.0) * ratio), 1);
        EXPECT_EQ(LimitRowsNear(picture, area, plot->yAxis->coordToPixel(500.0) * ratio, 3), 0);
        EXPECT_EQ(LegendTexts(plot), (QStringList{QStringLiteral("Lower limit"), QStringLiteral("Upper limit")}));
    }

    // A setup's limits move the lines; the low one gone, its line and entry go too.
    runs::Setup setup = BreakingSetup();
    setup.peak = {std::nullopt, 500.0};
    review->setSetups({setup});
    choose(1);
    review->showSpan(review->series().times()[900], review->series().times()[1000]);
    {
        const auto [picture, area, ratio] = look();
        EXPECT_EQ(LimitRowsNear(picture, area, plot->yAxis->coordToPixel(300.0) * ratio), 0);
        EXPECT_EQ(LimitRowsNear(picture, area, plot->yAxis->coordToPixel(700.0) * ratio), 0);
        EXPECT_GE(LimitRowsNear(picture, area, plot->yAxis->coordToPixel(500.0) * ratio), 1);
    }
    language(0);
    EXPECT_EQ(LegendTexts(plot), QStringList{QString::fromUtf8("Górna granica")});
}

}  // namespace
