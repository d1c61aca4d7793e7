#include "app/chart/page_chart.h"
#include "app/program_options.h"
#include "device/meter_model.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "test_system.h"
#include "widgets/flag_combo_box.h"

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
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

using namespace tz;
using tz::test::processEventsUntil;

namespace {

void runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The simulated meter's n-th message (t = n × 10 ms) carries forceAt(t) as a single.
float simulatedForce(int n) {
    return static_cast<float>(
        device::MeterModel::forceAt(n * device::SimulatedHidBackend::MeasurementIntervalMs / 1000.0));
}

class ChartTest : public test::FormFixture {
protected:
    void SetUp() override {
        sincePlug.start();
        backend = device::SimulatedHidBackend::withOneMeter();
        createForm(*backend);
        form->show();
        chart = form->Chart;
    }

    // Shows the chart with a span of 10 s and waits until the meter has sent for `ms`.
    void showChartFor(int ms) {
        form->PageControl1->setCurrentWidget(chart);
        chart->ComboBox_ChartSpan->setCurrentIndex(0);
        ASSERT_TRUE(processEventsUntil([&] { return !chart->history().empty(); }));
        runFor(ms);
        form->DisplayTimerTimer();  // draws the latest samples, whenever the timer last ticked
    }

    QElapsedTimer sincePlug;
    std::unique_ptr<device::SimulatedHidBackend> backend;
    app::ChartPage* chart = nullptr;
};

TEST_F(ChartTest, ComesRightAfterMeasurementsWithItsCaptionInBothLanguages) {
    EXPECT_EQ(form->PageControl1->count(), 5);
    EXPECT_EQ(form->PageControl1->indexOf(chart), form->PageControl1->indexOf(form->Measure.TabSheet_Measure) + 1);
    EXPECT_EQ(chart->objectName(), QStringLiteral("TabSheet_Chart"));
    const int at = form->PageControl1->indexOf(chart);
    form->Connection.siLangCombo1->setCurrentIndex(0);
    form->siLangCombo1Change();
    EXPECT_EQ(form->PageControl1->tabText(at), QStringLiteral("Wykres"));
    EXPECT_EQ(chart->Button_ChartPause->text(), QStringLiteral("&Pauza"));
    EXPECT_EQ(chart->Label_ChartScale->text(), QStringLiteral("Skala"));
    EXPECT_EQ(chart->ComboBox_ChartScale->itemText(1), QStringLiteral("Stała"));
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    EXPECT_EQ(form->PageControl1->tabText(at), QStringLiteral("Chart"));
    EXPECT_EQ(chart->Button_ChartPause->text(), QStringLiteral("&Pause"));
    EXPECT_EQ(chart->Label_ChartScale->text(), QStringLiteral("Scale"));
    EXPECT_EQ(chart->ComboBox_ChartScale->itemText(1), QStringLiteral("Fixed"));
    EXPECT_EQ(chart->Edit_ChartMax->toolTip(), QStringLiteral("Upper end of the scale"));
    EXPECT_EQ(form->size(), QSize(570, 677));
}

// Three seconds of the simulated meter: about 300 samples, every one the meter's own force at its own time,
// drawn sample by sample at the 10 s span.
TEST_F(ChartTest, HoldsTheSimulatedForceAsItRisesAndFalls) {
    showChartFor(3000);
    const history::Curve& curve = chart->curve();
    // A busy start may hold the first messages back, and the meter then catches up; it never sends more than
    // one message per 10 ms since it was plugged in.
    EXPECT_GE(curve.sampleCount, 280u);
    EXPECT_LE(curve.sampleCount, static_cast<std::size_t>(sincePlug.elapsed() / 10 + 1));
    ASSERT_EQ(curve.points.size(), curve.sampleCount);

    // Find where in the meter's cycle the first sample stands, then follow the cycle sample by sample.
    const auto& h = chart->history();
    int n0 = -1;
    for (int n = 0; n < 2000 && n0 < 0; ++n) {
        if (simulatedForce(n) == h.valueAt(curve.firstIndex) &&
            simulatedForce(n + 1) == h.valueAt(curve.firstIndex + 1)) {
            n0 = n;
        }
    }
    ASSERT_GE(n0, 0) << "the first sample is no value of the simulated force";
    for (std::size_t k = 0; k < curve.points.size(); ++k) {
        ASSERT_EQ(curve.points[k].value, simulatedForce(n0 + static_cast<int>(k))) << k;
    }
    // The force moves as the meter's cycle says: rising in its first half, falling in the second, wherever in
    // the cycle the span begins.
    const double half = device::MeterModel::CyclePeriodSeconds / 2;
    int rising = 0;
    int falling = 0;
    for (std::size_t k = 1; k < curve.points.size(); ++k) {
        const double from = std::fmod((n0 + static_cast<int>(k) - 1) * 0.01, 2 * half);
        const double to = std::fmod((n0 + static_cast<int>(k)) * 0.01, 2 * half);
        if (from >= to) {
            continue;  // the pair spans the start of a cycle
        }
        if (to <= half) {
            EXPECT_GE(curve.points[k].value, curve.points[k - 1].value) << "rising half, sample " << k;
            ++rising;
        } else if (from >= half) {
            EXPECT_LE(curve.points[k].value, curve.points[k - 1].value) << "falling half, sample " << k;
            ++falling;
        }
    }
    EXPECT_GE(rising + falling, static_cast<int>(curve.points.size()) - 3);
    // The peaks are the largest and smallest sample of the span, wherever they stand in it.
    const auto [lowest, highest] = std::minmax_element(curve.points.begin(), curve.points.end(),
                                                       [](const auto& a, const auto& b) { return a.value < b.value; });
    ASSERT_TRUE(curve.highest && curve.lowest);
    EXPECT_EQ(curve.highest->value, highest->value);
    EXPECT_EQ(curve.lowest->value, lowest->value);
    const std::string peak = numtext::FixedText(curve.highest->value, 6, form->DecimalPlaces, separators) + " N";
    EXPECT_TRUE(chart->Label_ChartPeaks->text().contains(QString::fromStdString(peak)))
        << chart->Label_ChartPeaks->text().toStdString();
}

TEST_F(ChartTest, DrawsOnlyWhileShownButRecordsAlways) {
    ASSERT_TRUE(processEventsUntil([&] { return chart->history().size() > 20; }));
    form->DisplayTimerTimer();
    EXPECT_EQ(chart->curve().sampleCount, 0u) << "the page drew while hidden";
    form->PageControl1->setCurrentWidget(chart);
    EXPECT_GT(chart->curve().sampleCount, 20u) << "showing the page draws at once";
}

// The time axis stands still in the plot; its labels tell the clock at each tick, from the span's start to its
// end, and follow the frames.
TEST_F(ChartTest, TimeLabelsTellTheClockAtEachTick) {
    showChartFor(300);
    QCPAxis* time = chart->ChartView->xAxis;
    const auto clock = [](std::int64_t ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss"));
    };
    const auto expectLabelsOfTheFrame = [&] {
        const QVector<QString> labels = time->tickVectorLabels();
        const QVector<double> places = time->tickVector();
        ASSERT_EQ(labels.size(), 6) << "the 10 s span has a tick every 2 s";
        ASSERT_EQ(places.size(), 6);
        const std::int64_t span = chart->spanEndMs() - chart->spanStartMs();
        for (qsizetype k = 0; k < labels.size(); ++k) {
            const std::int64_t at = chart->spanStartMs() + span * k / 5;
            EXPECT_EQ(labels[k], clock(at)) << k;
            EXPECT_DOUBLE_EQ(places[k], static_cast<double>(at - chart->spanEndMs())) << k;
        }
        EXPECT_EQ(time->range().lower, static_cast<double>(chart->spanStartMs() - chart->spanEndMs()));
        EXPECT_EQ(time->range().upper, 0.0);
    };
    expectLabelsOfTheFrame();
    const std::int64_t firstEnd = chart->spanEndMs();
    ASSERT_TRUE(processEventsUntil([&] {
        form->DisplayTimerTimer();
        return clock(chart->spanEndMs()) != clock(firstEnd);
    }));
    expectLabelsOfTheFrame();

    // A longer span keeps its hours and minutes.
    chart->ComboBox_ChartSpan->setCurrentIndex(3);
    const QVector<QString> hour = time->tickVectorLabels();
    ASSERT_EQ(hour.size(), 7);
    EXPECT_EQ(hour.back(), QDateTime::fromMSecsSinceEpoch(chart->spanEndMs()).toString(QStringLiteral("hh:mm")));
}

// The curve is drawn in its colour inside the plot, and nothing of it beside or below the plot (the legend's
// mark of the same colour stands above it).
TEST_F(ChartTest, TheCurveIsDrawnInThePlot) {
    showChartFor(1500);
    chart->Button_ChartPause->click();
    const QImage picture = chart->ChartView->grab().toImage();
    const QRectF area = chart->plotArea();
    const QRect plot = chart->plotArea().adjusted(-1, -1, 1, 1);
    const auto curveBlue = [](const QColor& c) { return c.blue() > c.red() + 60 && c.blue() > c.green() + 30; };
    int inside = 0;
    int besideOrBelow = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!curveBlue(picture.pixelColor(x, y))) {
                continue;
            }
            if (plot.contains(x, y)) {
                ++inside;
            } else if (y > plot.top()) {
                ++besideOrBelow;
            }
        }
    }
    EXPECT_GT(inside, 100) << "the curve of 1.5 s of measurements";
    EXPECT_EQ(besideOrBelow, 0);

    // The marker of the highest value lies over the curve that runs through it.
    const history::Curve& drawn = chart->curve();
    ASSERT_TRUE(drawn.highest);
    const QCPRange value = chart->ChartView->yAxis->range();
    const double low = value.lower;
    const double high = value.upper;
    const double x = area.left() + area.width() * static_cast<double>(drawn.highest->timeMs - chart->spanStartMs()) /
                                       static_cast<double>(chart->spanEndMs() - chart->spanStartMs());
    const double y = area.bottom() - area.height() * (drawn.highest->value - low) / (high - low);
    const QPoint centre = QPointF(x, y).toPoint();
    const auto red = [](const QColor& c) { return c.red() > c.blue() + 60; };
    int markerRed = 0;
    int curveOverMarker = 0;  // the curve's pixels with the marker's red on both sides
    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
            const QPoint at = centre + QPoint(dx, dy);
            const QColor c = picture.pixelColor(at);
            markerRed += red(c) ? 1 : 0;
            if (c.blue() > c.red() && red(picture.pixelColor(at - QPoint(1, 0))) &&
                red(picture.pixelColor(at + QPoint(1, 0)))) {
                ++curveOverMarker;
            }
        }
    }
    EXPECT_GT(markerRed, 20) << "the highest value's marker at " << centre.x() << "," << centre.y();
    EXPECT_EQ(curveOverMarker, 0);
}

TEST_F(ChartTest, PauseFreezesTheCurveWhileTheLiveValueGoesOn) {
    showChartFor(500);
    chart->Button_ChartPause->click();
    ASSERT_TRUE(chart->isPaused());
    EXPECT_TRUE(chart->Button_ChartPause->isChecked()) << "the button stays down while paused";
    EXPECT_FALSE(chart->plotTitle().isEmpty()) << "the plot says it is paused";
    const auto frozenEnd = chart->spanEndMs();
    const auto frozenSamples = chart->curve().sampleCount;
    const auto recorded = chart->history().size();
    const QString live = form->Measure.LED_display->text();

    runFor(600);
    form->DisplayTimerTimer();
    EXPECT_EQ(chart->spanEndMs(), frozenEnd);
    EXPECT_EQ(chart->curve().sampleCount, frozenSamples);
    EXPECT_GT(chart->history().size(), recorded + 30) << "recording stopped";
    EXPECT_NE(form->Measure.LED_display->text(), live) << "the live display stopped";

    chart->Button_ChartPause->click();
    EXPECT_FALSE(chart->isPaused());
    EXPECT_FALSE(chart->Button_ChartPause->isChecked());
    EXPECT_TRUE(chart->plotTitle().isEmpty());
    EXPECT_GT(chart->spanEndMs(), frozenEnd);
    EXPECT_GT(chart->curve().sampleCount, frozenSamples);
}

TEST_F(ChartTest, ExportsTheSpanShownAsPictureAndRecords) {
    showChartFor(1000);
    chart->Button_ChartPause->click();  // a still span, so the files can be compared with it
    const std::size_t samples = chart->curve().sampleCount;
    ASSERT_GT(samples, 50u);

    dialogs.fileAnswer = dir.filePath(QStringLiteral("curve"));
    chart->Button_ChartPng->click();
    const QImage picture(dir.filePath(QStringLiteral("curve.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), chart->ChartView->size());

    dialogs.fileAnswer = dir.filePath(QStringLiteral("curve.csv"));
    chart->Button_ChartCsv->click();
    QFile csv(dir.filePath(QStringLiteral("curve.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(static_cast<std::size_t>(lines.size()), samples + 1);  // the last line break ends the file
    EXPECT_TRUE(lines.back().isEmpty());
    // The log's record: date;time;number;value;PK1;PK2; with the log's four check boxes checked (their
    // default).
    const auto& h = chart->history();
    for (std::size_t k = 0; k < samples; ++k) {
        SCOPED_TRACE(k);
        const QByteArray& line = lines[static_cast<qsizetype>(k)];
        ASSERT_TRUE(line.endsWith("\r"));
        const QList<QByteArray> fields = line.chopped(1).split(';');
        ASSERT_EQ(fields.size(), 7) << line.toStdString();
        EXPECT_TRUE(fields.back().isEmpty()) << "every field ends with a semicolon";
        const history::Sample sample = h.at(chart->curve().firstIndex + k);
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(sample.timeMs);
        EXPECT_EQ(fields[0], at.toString(QStringLiteral("d-M-yyyy")).toLatin1());
        EXPECT_EQ(fields[1], at.toString(QStringLiteral("H:m:s:")).toLatin1() + QByteArray::number(at.time().msec()));
        EXPECT_EQ(fields[2].toLongLong(), static_cast<long long>(k + 1));
        bool ok = false;
        const double value = fields[3].toDouble(&ok);
        ASSERT_TRUE(ok) << line.toStdString();
        // Written with the meter's decimals, rounded.
        EXPECT_NEAR(value, sample.value, 0.5 * std::pow(10.0, -form->DecimalPlaces) + 1e-6);
        EXPECT_EQ(fields[4], (sample.status & 0x01) ? "HI" : "LO");
        EXPECT_EQ(fields[5], (sample.status & 0x02) ? "HI" : "LO");
    }
    EXPECT_TRUE(dialogs.boxes.empty());

    // An existing file is replaced only when the user says so.
    dialogs.answer = QMessageBox::No;
    QFile::resize(dir.filePath(QStringLiteral("curve.csv")), 3);
    chart->Button_ChartCsv->click();
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("curve.csv"))).size(), 3);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Question);
}

// Over an existing file, answered Yes: the file is replaced whole, with the fields the log's four check boxes
// choose at the time of the export.
struct FieldsCase {
    const char* name;
    bool date, time, count, output;
};

class ChartExportFields : public ChartTest, public ::testing::WithParamInterface<FieldsCase> {};

TEST_P(ChartExportFields, ReplaceTheFileWithTheFieldsChecked) {
    const FieldsCase& c = GetParam();
    showChartFor(500);
    chart->Button_ChartPause->click();
    const std::size_t samples = chart->curve().sampleCount;
    ASSERT_GT(samples, 10u);
    const QString path = dir.filePath(QStringLiteral("curve.csv"));
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(100'000, 'x'));  // longer than the export: nothing of it may remain
    }
    form->Acquisition.Checkbox_SaveDate->setChecked(c.date);
    form->Acquisition.Checkbox_SaveTime->setChecked(c.time);
    form->Acquisition.Checkbox_SaveDataCnt->setChecked(c.count);
    form->Acquisition.Checkbox_SaveOutput->setChecked(c.output);

    dialogs.fileAnswer = path;
    dialogs.answer = QMessageBox::Yes;
    chart->Button_ChartCsv->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Question);

    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray content = csv.readAll();
    EXPECT_FALSE(content.contains('x'));
    const QList<QByteArray> lines = content.split('\n');
    ASSERT_EQ(static_cast<std::size_t>(lines.size()), samples + 1);
    EXPECT_TRUE(lines.back().isEmpty());
    const auto& h = chart->history();
    for (std::size_t k = 0; k < samples; ++k) {
        SCOPED_TRACE(k);
        const history::Sample sample = h.at(chart->curve().firstIndex + k);
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(sample.timeMs);
        QByteArray expected;
        if (c.date) {
            expected += at.toString(QStringLiteral("d-M-yyyy;")).toLatin1();
        }
        if (c.time) {
            expected += at.toString(QStringLiteral("H:m:s:")).toLatin1() + QByteArray::number(at.time().msec()) + ';';
        }
        if (c.count) {
            expected += QByteArray::number(static_cast<qulonglong>(k + 1)) + ';';
        }
        expected +=
            QByteArray::fromStdString(numtext::FixedText(sample.value, 6, form->DecimalPlaces, separators)) + ';';
        if (c.output) {
            expected += QByteArray((sample.status & 0x01) ? "HI;" : "LO;") + ((sample.status & 0x02) ? "HI;" : "LO;");
        }
        ASSERT_EQ(lines[static_cast<qsizetype>(k)], expected + '\r');
    }
}

INSTANTIATE_TEST_SUITE_P(Checked, ChartExportFields,
                         ::testing::Values(FieldsCase{"TimeAndOutputs", false, true, false, true},
                                           FieldsCase{"DateAndNumber", true, false, true, false},
                                           FieldsCase{"ValueOnly", false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartTest, AFileThatCannotBeWrittenIsReportedAndNothingHalfIsLeft) {
    showChartFor(300);
    const QString path = dir.filePath(QStringLiteral("no such folder/curve.csv"));
    EXPECT_FALSE(chart->exportCsv(path));
    EXPECT_FALSE(chart->exportPng(dir.filePath(QStringLiteral("no such folder/curve.png"))));
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(path)) << dialogs.boxes[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The write fails midway through the records (the disk is full): the file that was there keeps every byte,
// and no piece of the export is left beside it.
TEST_F(ChartTest, AWriteThatFailsMidwayLeavesTheFileThatWasThereAsItWas) {
    const QString folder = dir.filePath(QStringLiteral("small"));
    test::SmallFileSystem small(folder);
    if (const std::string why = small.mount(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    showChartFor(2500);
    chart->Button_ChartPause->click();
    // What the export writes, on a disk with room.
    ASSERT_TRUE(chart->exportCsv(dir.filePath(QStringLiteral("reference.csv"))));
    const qint64 exportSize = QFileInfo(dir.filePath(QStringLiteral("reference.csv"))).size();
    constexpr std::size_t Free = 4096;
    ASSERT_GT(exportSize, static_cast<qint64>(2 * Free)) << "the export would not fail midway";

    const QByteArray earlier = "1-1-2026;8:0:0:0;1;12.50;LO;LO;\r\n";
    for (const char* name : {"curve.csv", "curve.png"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    ASSERT_EQ(small.fillUpTo(Free), "");

    dialogs.answer = QMessageBox::Yes;
    dialogs.fileAnswer = folder + QStringLiteral("/curve.csv");
    chart->Button_ChartCsv->click();
    dialogs.fileAnswer = folder + QStringLiteral("/curve.png");
    chart->Button_ChartPng->click();

    std::string shown;
    for (const auto& box : dialogs.boxes) {
        shown += box.text.toStdString() + "\n";
    }
    ASSERT_EQ(dialogs.boxes.size(), 4u) << shown;  // each: replace it? then the failure
    for (const std::size_t k : {1u, 3u}) {
        EXPECT_EQ(dialogs.boxes[k].icon, QMessageBox::Warning);
        EXPECT_TRUE(dialogs.boxes[k].text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << dialogs.boxes[k].text.toStdString();
    }
    EXPECT_TRUE(dialogs.boxes[1].text.contains(folder + QStringLiteral("/curve.csv")));
    EXPECT_TRUE(dialogs.boxes[3].text.contains(folder + QStringLiteral("/curve.png")));
    for (const char* name : {"curve.csv", "curve.png"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), earlier) << name;
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("curve.csv"), QStringLiteral("curve.png"), QStringLiteral("filler")}));
}

// The exports share the program's file writer: through a link into its file, never over a FIFO or folder.
TEST_F(ChartTest, ExportsWriteThroughALinkAndRefuseAFifoOrFolder) {
    showChartFor(300);
    const QString target = dir.filePath(QStringLiteral("kept.csv"));
    QFile(target).open(QIODevice::WriteOnly);
    if (const std::string why = test::MakeSymlink(target, dir.filePath(QStringLiteral("link.csv"))); !why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_TRUE(chart->exportCsv(dir.filePath(QStringLiteral("link.csv"))));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("link.csv"))).isSymLink());
    EXPECT_GT(QFileInfo(target).size(), 0);

    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    if (const std::string why = test::MakeFifo(fifo); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.csv")));
    EXPECT_FALSE(chart->exportPng(fifo));
    EXPECT_FALSE(chart->exportCsv(dir.filePath(QStringLiteral("folder.csv"))));
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_TRUE(
        dialogs.boxes[0].text.endsWith(QStringLiteral(": it is a FIFO (named pipe); only a regular file is written")))
        << dialogs.boxes[0].text.toStdString();
    EXPECT_TRUE(dialogs.boxes[1].text.contains(QStringLiteral("it is a folder")))
        << dialogs.boxes[1].text.toStdString();
    EXPECT_EQ(QFileInfo(fifo).size(), 0);
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.csv"))).isDir());
}

QCPGraph* graphNamed(QCustomPlot* plot, const QString& name) {
    for (int k = 0; k < plot->graphCount(); ++k) {
        if (plot->graph(k)->name() == name) {
            return plot->graph(k);
        }
    }
    return nullptr;
}

// The relay thresholds come from the meter's configuration message: the simulated meter's factory P1 500, P2
// 800 and hysteresis 10.
TEST_F(ChartTest, ThresholdLinesAndBandsFollowTheMetersConfiguration) {
    QCPGraph* p1 = graphNamed(chart->ChartView, QStringLiteral("P1"));
    QCPGraph* p2 = graphNamed(chart->ChartView, QStringLiteral("P2"));
    ASSERT_TRUE(p1 && p2);
    chart->setThresholds(std::nullopt);
    EXPECT_FALSE(p1->visible()) << "no lines without a configuration message";
    showChartFor(200);
    form->Button_RefreshClick();  // the meter answers with its configuration
    ASSERT_TRUE(processEventsUntil([&] { return p1->visible(); }));
    form->DisplayTimerTimer();
    ASSERT_EQ(p1->data()->size(), 2);
    EXPECT_EQ(p1->data()->at(0)->value, 500.0);
    EXPECT_EQ(p2->data()->at(0)->value, 800.0);
    // The lines reach across the whole time axis.
    const QCPRange time = chart->ChartView->xAxis->range();
    EXPECT_LE(p1->data()->at(0)->key, time.lower);
    EXPECT_GE(p1->data()->at(1)->key, time.upper);
    // Each threshold has its band from P - P3H to P + P3H.
    std::vector<std::pair<double, double>> bands;
    for (int k = 0; k < chart->ChartView->itemCount(); ++k) {
        if (auto* area = qobject_cast<QCPItemRect*>(chart->ChartView->item(k)); area && area->visible()) {
            bands.emplace_back(area->bottomRight->coords().y(), area->topLeft->coords().y());
        }
    }
    EXPECT_EQ(bands, (std::vector<std::pair<double, double>>{{490.0, 510.0}, {790.0, 810.0}}));

    // A level that is no number has no line.
    chart->setThresholds(app::Thresholds{std::nanf(""), 800.0f, 10.0f});
    EXPECT_FALSE(p1->visible());
    EXPECT_TRUE(p2->visible());
}

// The rows of the chart's picture within a row of `y` where the runs' limits' purple covers a quarter of the
// plot's width at least.
int LimitRowsNear(const QImage& picture, const QRect& plot, double y) {
    int rows = 0;
    for (int row = qRound(y) - 1; row <= qRound(y) + 1; ++row) {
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
    for (int i = 0; i < plot->legend->itemCount(); ++i) {
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i))) {
            texts << item->plottable()->name();
        }
    }
    return texts;
}

// The Tests page's limits of a run's peak: a line each across the chart in a colour of their own, named in the
// legend in the window's language, none for a limit that is absent or no number.
TEST_F(ChartTest, RunLimitsAreLinesAcrossTheChartWithTheirLegend) {
    showChartFor(200);
    chart->Button_ChartPause->click();
    chart->ComboBox_ChartScale->setCurrentIndex(1);
    chart->Edit_ChartMin->setText(QStringLiteral("-1000"));
    chart->Edit_ChartMax->setText(QStringLiteral("1000"));
    Q_EMIT chart->Edit_ChartMax->editingFinished();
    QCustomPlot* plot = chart->ChartView;
    const auto rowsAt = [&](double level) {
        chart->redraw();
        const QImage picture = plot->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        const QRect area = chart->plotArea();
        const QRect inPixels(qRound(area.left() * ratio), qRound(area.top() * ratio), qRound(area.width() * ratio),
                             qRound(area.height() * ratio));
        return LimitRowsNear(picture, inPixels, plot->yAxis->coordToPixel(level) * ratio);
    };
    form->Connection.siLangCombo1->setCurrentIndex(1);
    form->siLangCombo1Change();
    EXPECT_EQ(rowsAt(-400.0), 0) << "no limits, no lines";
    const QStringList before = LegendTexts(plot);
    ASSERT_FALSE(before.isEmpty());

    chart->setRunLimits(-400.0, 600.0);
    EXPECT_GE(rowsAt(-400.0), 1);
    EXPECT_GE(rowsAt(600.0), 1);
    EXPECT_EQ(rowsAt(100.0), 0);
    // After the thresholds, before the curve's entry.
    QStringList expected = before;
    expected.insert(expected.size() - 1, QStringLiteral("Lower limit"));
    expected.insert(expected.size() - 1, QStringLiteral("Upper limit"));
    EXPECT_EQ(LegendTexts(plot), expected);
    form->Connection.siLangCombo1->setCurrentIndex(0);
    form->siLangCombo1Change();
    EXPECT_TRUE(LegendTexts(plot).contains(QString::fromUtf8("Dolna granica")));
    EXPECT_TRUE(LegendTexts(plot).contains(QString::fromUtf8("Górna granica")));

    chart->setRunLimits(std::nanf(""), 250.0);
    EXPECT_EQ(rowsAt(-400.0), 0);
    EXPECT_GE(rowsAt(250.0), 1);
    EXPECT_FALSE(LegendTexts(plot).contains(QString::fromUtf8("Dolna granica")));
    chart->setRunLimits(std::nullopt, std::nullopt);
    EXPECT_EQ(rowsAt(250.0), 0);
    EXPECT_EQ(LegendTexts(plot).size(), before.size());
}

// Fixed scale: the axis takes the two numbers typed; a refused pair turns the boxes red and keeps the scale.
// Values far outside a fixed scale, up to the largest a single holds, are drawn clipped to the plot.
TEST_F(ChartTest, ValuesFarOutsideAFixedScaleAreClippedToThePlot) {
    showChartFor(200);
    chart->Button_ChartPause->click();
    chart->ComboBox_ChartScale->setCurrentIndex(1);
    chart->Edit_ChartMin->setText(QStringLiteral("-1"));
    chart->Edit_ChartMax->setText(QStringLiteral("1"));
    Q_EMIT chart->Edit_ChartMax->editingFinished();
    chart->Button_ChartPause->click();
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    const float extremes[] = {3.4e38f, -3.4e38f, 1e-38f, 2e9f, -2e9f, 0.5f};
    for (std::size_t k = 0; k < std::size(extremes); ++k) {
        chart->history().append(now + 1 + static_cast<std::int64_t>(k), extremes[k], 0);
    }
    runFor(50);
    chart->redraw();
    const QImage picture = chart->ChartView->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const QRect plot = chart->plotArea().adjusted(-1, -1, 1, 1);
    int belowThePlot = 0;
    for (int y = plot.bottom() + 1; y < picture.height(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            belowThePlot += c.blue() > c.red() + 60 && c.blue() > c.green() + 30 ? 1 : 0;
        }
    }
    EXPECT_EQ(belowThePlot, 0);
}

TEST_F(ChartTest, FixedScaleTakesTwoNumbersInOrder) {
    showChartFor(200);
    chart->ComboBox_ChartScale->setCurrentIndex(1);
    chart->Edit_ChartMin->setText(QStringLiteral("-100.5"));
    chart->Edit_ChartMax->setText(QStringLiteral("2000"));
    Q_EMIT chart->Edit_ChartMax->editingFinished();
    const QCPAxis* axis = chart->ChartView->yAxis;
    EXPECT_EQ(axis->range().lower, -100.5);
    EXPECT_EQ(axis->range().upper, 2000.0);

    chart->Edit_ChartMax->setText(QStringLiteral("-200"));
    Q_EMIT chart->Edit_ChartMax->editingFinished();
    EXPECT_EQ(chart->Edit_ChartMax->palette().color(QPalette::Base), QColor(0xFD, 0x7C, 0x66));
    EXPECT_EQ(axis->range().upper, 2000.0);
}

// In live use at the default span of a minute, from the first frames on: a clock label under each tick of the
// time axis, and the axis's title under them, centred on the plot.
TEST_F(ChartTest, TimeLabelsStandUnderThePlotFromTheFirstSecond) {
    form->PageControl1->setCurrentWidget(chart);
    ASSERT_EQ(chart->ComboBox_ChartSpan->currentIndex(), 1);
    ASSERT_TRUE(processEventsUntil([&] { return chart->history().size() > 5; }));
    form->DisplayTimerTimer();
    chart->Button_ChartPause->click();
    QCPAxis* time = chart->ChartView->xAxis;
    ASSERT_EQ(time->tickVector().size(), 7) << "the minute has a tick every 10 s";
    EXPECT_EQ(time->tickVectorLabels().back(),
              QDateTime::fromMSecsSinceEpoch(chart->spanEndMs()).toString(QStringLiteral("hh:mm:ss")));
    EXPECT_FALSE(time->label().isEmpty());

    const QImage picture = chart->ChartView->grab().toImage();
    const QRect plot = chart->plotArea();
    const int line = chart->ChartView->fontMetrics().height();
    const auto ink = [&](int left, int right, int top, int bottom) {
        int dark = 0;
        for (int y = std::max(0, top); y <= std::min(bottom, picture.height() - 1); ++y) {
            for (int x = std::max(0, left); x <= std::min(right, picture.width() - 1); ++x) {
                dark += qGray(picture.pixel(x, y)) < 110 ? 1 : 0;
            }
        }
        return dark;
    };
    // Each label in the line under the plot, centred on its tick.
    const int labelsTop = plot.bottom() + 2;
    const int labelsBottom = plot.bottom() + 2 + line;
    for (const double tick : time->tickVector()) {
        const int x = qRound(time->coordToPixel(tick));
        EXPECT_GT(ink(x - line, x + line, labelsTop, labelsBottom), 10) << "no label under the tick at " << x;
    }
    // The title in the line under the labels, in the middle; nothing of it above the plot's left end.
    EXPECT_GT(ink(plot.center().x() - line, plot.center().x() + line, labelsBottom, labelsBottom + line + 4), 10);
    EXPECT_EQ(ink(0, plot.left() + 4 * line, 0, plot.top() - 2 * line), 0);
}

TEST_F(ChartTest, CursorReadsTheMeasurementUnderTheMouse) {
    showChartFor(1000);
    chart->Button_ChartPause->click();
    const QPoint inView = chart->plotArea().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(inView), chart->ChartView->mapToGlobal(QPointF(inView)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart->ChartView, &move);
    const QString readout = chart->Label_ChartCursor->text();
    ASSERT_FALSE(readout.isEmpty());
    // The middle of the span shown: the sample there, with its time to the millisecond and the N of the unit
    // list.
    // The value with the meter's decimals, as the live display writes it.
    const auto& h = chart->history();
    const std::int64_t middle = (chart->spanStartMs() + chart->spanEndMs()) / 2;
    const std::size_t i = h.lowerBound(middle);
    QStringList candidates;
    for (std::size_t j = i > 0 ? i - 1 : 0; j <= i && j < h.size(); ++j) {
        candidates << QDateTime::fromMSecsSinceEpoch(h.timeAt(j)).toString(QStringLiteral("hh:mm:ss.zzz")) +
                          QStringLiteral("   ") +
                          QString::fromStdString(numtext::FixedText(h.valueAt(j), 6, form->DecimalPlaces, separators)) +
                          QStringLiteral(" N");
    }
    EXPECT_TRUE(candidates.contains(readout))
        << readout.toStdString() << " is none of: " << candidates.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace

namespace {

TEST(NiceScale, RoundEndsAndStepsTakeInTheRange) {
    struct Case {
        double low, high;
        double niceLow, niceHigh;
        int ticks;
    };
    const Case cases[] = {
        {0.0, 1000.0, 0.0, 1000.0, 6},       // step 200
        {-0.3, 9.7, -2.0, 10.0, 7},          // step 2
        {-26.0, 1026.0, -250.0, 1250.0, 7},  // step 250
        {0.001, 0.0042, 0.001, 0.005, 5},    // step 0.001
        {499.5, 500.5, 499.4, 500.6, 7},     // step 0.2
    };
    for (const Case& c : cases) {
        const app::NiceScale s = app::NiceScaleFor(c.low, c.high, 6);
        EXPECT_NEAR(s.low, c.niceLow, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(s.high, c.niceHigh, 1e-9) << c.low << ".." << c.high;
        EXPECT_EQ(s.ticks, c.ticks) << c.low << ".." << c.high;
        EXPECT_LE(s.low, c.low);
        EXPECT_GE(s.high, c.high);
    }
}

// The automatic scale runs from the lowest to the highest value shown, out to the next round tick.
TEST(NiceScale, TheAutomaticScaleHugsTheData) {
    struct Case {
        double lowest, highest;
        double low, high;
    };
    const Case cases[] = {
        {0.0, 1146.0, 0.0, 1200.0},    // not -500 .. 1500
        {0.0, 1000.0, 0.0, 1000.0},    // the simulated meter's cycle
        {0.0, 99.22, 0.0, 100.0},      // its first second
        {-3.5, 12.1, -5.0, 15.0},      // both sides of zero
        {500.0, 500.0, 470.0, 530.0},  // a held value stands in the middle
        {-0.004, -0.001, -0.004, -0.001},
    };
    for (const Case& c : cases) {
        const app::NiceScale s = app::AutoValueScale(c.lowest, c.highest);
        EXPECT_NEAR(s.low, c.low, 1e-9) << c.lowest << ".." << c.highest;
        EXPECT_NEAR(s.high, c.high, 1e-9) << c.lowest << ".." << c.highest;
        EXPECT_GE(s.ticks, 4) << c.lowest << ".." << c.highest;
        EXPECT_LE(s.ticks, 8) << c.lowest << ".." << c.highest;
    }
}

}  // namespace

namespace {

TEST(ProgramOptions, StartPageAndHistoryFillAreCheckedWhenRead) {
    const auto parse = [](QStringList extra) {
        extra.prepend(QStringLiteral("tz480k-pc"));
        return app::ParseProgramOptions(extra);
    };
    const app::ProgramOptions o =
        parse({QStringLiteral("--simulate"), QStringLiteral("--start-page"), QStringLiteral("chart"),
               QStringLiteral("--fill-history"), QStringLiteral("3600")});
    EXPECT_TRUE(o.simulate);
    EXPECT_EQ(o.startPage, QStringLiteral("chart"));
    EXPECT_EQ(o.fillHistorySeconds, 3600);
    EXPECT_TRUE(parse({}).startPage.isEmpty());
    for (const QStringList& bad : {QStringList{QStringLiteral("--start-page"), QStringLiteral("wykres")},
                                   QStringList{QStringLiteral("--fill-history"), QStringLiteral("-1")},
                                   QStringList{QStringLiteral("--fill-history"), QStringLiteral("1h")},
                                   QStringList{QStringLiteral("--fill-history"), QStringLiteral("86401")}}) {
        EXPECT_THROW((void)parse(bad), std::invalid_argument) << bad.join(QLatin1Char(' ')).toStdString();
    }
}

// A full hour of the simulated force ends now and is shown at the one-hour span.
TEST_F(ChartTest, FillingTheHistoryShowsItWhole) {
    app::ProgramOptions options;
    options.simulate = true;
    options.startPage = QStringLiteral("chart");
    options.fillHistorySeconds = 3600;
    app::ApplyStartOptions(*form->PageControl1, *form->Chart, *form->Tests, options);
    EXPECT_EQ(form->PageControl1->currentWidget(), chart);
    EXPECT_EQ(chart->ComboBox_ChartSpan->currentIndex(), 3);
    EXPECT_GE(chart->history().size(), 360000u);
    form->DisplayTimerTimer();
    EXPECT_GE(chart->curve().sampleCount, 359000u);
    ASSERT_TRUE(chart->curve().highest);
    EXPECT_EQ(chart->curve().highest->value, 1000.0f);
}

}  // namespace
