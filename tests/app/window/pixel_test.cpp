// What a person sees: every page drawn with fixed data, in both languages, compared pixel by pixel with a
// reference picture kept beside this file, and the places where a colour must show checked on their own.
// This suite runs at 100 % with the other window tests and again at 150 and 200 % (see CMakeLists.txt).
//
// A change of looks that is meant: scripts/renew-pixel-references writes the references anew. A failed
// comparison leaves the picture drawn and a picture of the differences in pixel-diffs/ of the build folder.
#include "app/chart/page_chart.h"
#include "app/testing/tests_binding.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "test_system.h"
#include "widgets/flag_combo_box.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <ctime>

using namespace tz;
using tz::test::processEventsUntil;

namespace {

constexpr char RenewVariable[] = "TZ_RENEW_PIXEL_REFERENCES";
// A channel may differ by this much before the pixel counts as different (antialiasing of a scaled edge).
constexpr int ChannelTolerance = 40;
// Share of a picture's pixels that may differ: one in five thousand, less than a digit of the smallest value.
constexpr double DifferingShare = 0.0002;
// The orange of the value panels' digits, and the green of a passed run.
constexpr QRgb DigitOrange = 0xFFA500;
constexpr QRgb PassGreen = 0x9ACD32;
// The curve's blue on the Chart page.
constexpr QRgb CurveBlue = 0x1F5FBF;
// Where the pictures show a folder of this machine, they show this one instead.
const QString ShownFolder = QStringLiteral("/home/operator/pomiary");
// 17 December 2026, 10:00:00 UTC: the runs of the batch start here.
constexpr std::int64_t BatchStartMs = 1'797'501'600'000;

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

struct Difference {
    qint64 differing = 0;
    QImage picture;  // the reference, faded, with the differing pixels in magenta
};

Difference Compare(const QImage& drawn, const QImage& reference) {
    Difference result;
    result.picture = reference.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.picture.scanLine(y));
        for (int x = 0; x < drawn.width(); ++x) {
            if (Near(a[x], b[x], ChannelTolerance)) {
                const int grey = qGray(b[x]) / 3 + 170;
                out[x] = qRgb(grey, grey, grey);
            } else {
                out[x] = qRgb(255, 0, 255);
                ++result.differing;
            }
        }
    }
    return result;
}

// Pixels of `colour` (within a tolerance) inside `area` of the picture.
qint64 CountColour(const QImage& picture, QRect area, QRgb colour, int tolerance) {
    qint64 count = 0;
    area = area.intersected(picture.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            count += Near(line[x], colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

class Pixels : public test::FormFixture {
protected:
    void SetUp() override {
        // The table of runs tells clock times: the same ones on every machine.
        oldZone_ = qEnvironmentVariable("TZ");
        hadZone_ = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "UTC");
        tzset();

        device::SimulatedDeviceSpec meter = device::SimulatedHidBackend::meterSpec();
        meter.measuring = false;
        backend.plug(meter);
        const QByteArray ini =
            "[Options]\r\nFileName=" + (ShownFolder + QStringLiteral("/data.csv")).toUtf8() +
            "\r\n[Runs]\r\nLow=985\r\nHigh=1010\r\nFileName=" + dir.filePath(QStringLiteral("runs.csv")).toUtf8() +
            "\r\n";
        createForm(backend, ini);
        form->DisplayTimer->stop();  // each picture is drawn from the values set here
        form->show();
        ASSERT_TRUE(processEventsUntil([this] { return form->Link.DeviceReady == 255 && form->FirmwareVersion > 0; }))
            << "the simulated meter did not answer";
        settle();
        percent = qRound(form->devicePixelRatioF() * 100);
    }

    void TearDown() override {
        FormFixture::TearDown();
        if (hadZone_) {
            qputenv("TZ", oldZone_.toLocal8Bit());
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

    void language(int index) {
        form->Connection.siLangCombo1->setCurrentIndex(index);
        form->siLangCombo1Change();
        settle();
    }

    // A measurement the meter holds: PK1 on, DIN1 active, value, minimum and maximum on two decimals.
    void holdMeasurement() {
        form->LiveMeasurement = {0x05, 979.99f, 63.8f, 2.52f, 1146.0f, 5.37f, 1};
        form->DecimalPlaces = 2;
        form->DisplayTimerTimer();
    }

    // A batch of hand-made pulls against the limits 985 to 1010: pass, fail low, fail high, pass.
    void makeBatch() {
        app::TestsBinding* tests = form->Tests;
        std::int64_t at = BatchStartMs;
        for (const double peak : {990.0, 957.91, 1031.5, 1002.25}) {
            for (int i = 0; i < 150; ++i, at += 10) {
                const double v = i < 20 || i >= 90 ? 0.0 : i < 70 ? peak * (i - 20) / 50.0 : peak;
                tests->takeMeasurement(static_cast<float>(v), 0, at);
            }
            at += 4'000;
        }
        settle();
    }

    // The window as a person sees it on `page`, with the folders of this machine shown as one fixed folder
    // and no text cursor blinking.
    QImage picture(QWidget* page) {
        form->PageControl1->setCurrentWidget(page);
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
            if (edit->text().contains(dir.path())) {
                edit->setText(QString(edit->text()).replace(dir.path(), ShownFolder));
                edit->setCursorPosition(0);
            }
        }
        QPlainTextEdit* memo = form->Info.Memo_Info;
        if (memo->toPlainText().contains(dir.path())) {
            memo->setPlainText(memo->toPlainText().replace(dir.path(), ShownFolder));
        }
        settle();
        return form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Compares with the reference of this page, language and scale; with the renewal variable set, writes it.
    void expectAsReference(const QImage& drawn, const QString& name) {
        const QString file = QStringLiteral("%1_%2.png").arg(name).arg(percent);
        const QString referencePath = QDir(QStringLiteral(TZ_PIXEL_REFERENCES)).filePath(file);
        if (qEnvironmentVariableIsSet(RenewVariable)) {
            ASSERT_TRUE(QDir().mkpath(QStringLiteral(TZ_PIXEL_REFERENCES)));
            ASSERT_TRUE(drawn.save(referencePath)) << referencePath.toStdString();
            return;
        }
        const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
        const QDir diffs(QStringLiteral(TZ_PIXEL_DIFFS));
        const auto keep = [&](const QImage& image, const QString& suffix) {
            QDir().mkpath(diffs.path());
            image.save(diffs.filePath(QStringLiteral("%1_%2%3.png").arg(name).arg(percent).arg(suffix)));
        };
        if (reference.isNull()) {
            keep(drawn, QString());
            FAIL() << "no reference picture " << referencePath.toStdString() << " (scripts/renew-pixel-references)";
        }
        if (reference.size() != drawn.size()) {
            keep(drawn, QString());
            FAIL() << file.toStdString() << ": drawn " << drawn.width() << "x" << drawn.height() << ", reference "
                   << reference.width() << "x" << reference.height();
        }
        if (const std::string why = test::NoPixelReferences(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        const Difference difference = Compare(drawn, reference);
        const auto allowed = static_cast<qint64>(DifferingShare * drawn.width() * drawn.height());
        if (difference.differing > allowed) {
            keep(drawn, QString());
            keep(difference.picture, QStringLiteral("_diff"));
        }
        EXPECT_LE(difference.differing, allowed)
            << file.toStdString() << ": " << difference.differing << " pixels differ; see "
            << diffs.filePath(file).toStdString() << " and its _diff picture";
    }

    // The place of `widget` in the window's picture, in device pixels.
    QRect placeOf(const QWidget* widget) const {
        const QRect logical(widget->mapTo(form.get(), QPoint(0, 0)), widget->size());
        const qreal r = form->devicePixelRatioF();
        return {qRound(logical.left() * r), qRound(logical.top() * r), qRound(logical.width() * r),
                qRound(logical.height() * r)};
    }

    // The share of `widget`'s place that `colour` covers in the picture.
    double coverage(const QImage& drawn, const QWidget* widget, QRgb colour, int tolerance = 24) const {
        const QRect area = placeOf(widget);
        return double(CountColour(drawn, area, colour, tolerance)) / double(area.width() * area.height());
    }

    void expectDigitsIn(const QImage& drawn) {
        // "979.99" covers about a fifth of its panel, "2.52" and "1146.00" a tenth of theirs.
        for (const QLabel* panel : {form->Measure.LED_display, form->Measure.MinVal, form->Measure.MaxVal}) {
            EXPECT_GT(coverage(drawn, panel, DigitOrange), 0.04)
                << panel->objectName().toStdString() << " shows no digits at " << percent << " %";
        }
    }

    device::SimulatedHidBackend backend;
    int percent = 100;

private:
    QString oldZone_;
    bool hadZone_ = false;
};

TEST_F(Pixels, MeasurementsPageShowsTheHeldValueInBothLanguages) {
    language(0);
    holdMeasurement();
    const QImage polish = picture(form->Measure.TabSheet_Measure);
    expectDigitsIn(polish);
    expectAsReference(polish, QStringLiteral("measurements_pl"));

    language(1);
    holdMeasurement();
    const QImage english = picture(form->Measure.TabSheet_Measure);
    expectDigitsIn(english);
    expectAsReference(english, QStringLiteral("measurements_en"));
}

TEST_F(Pixels, SettingsAndInfoPagesInBothLanguages) {
    for (const int index : {0, 1}) {
        language(index);
        const QString lang = index == 0 ? QStringLiteral("pl") : QStringLiteral("en");
        expectAsReference(picture(form->Settings.TabSheet_Configuration), QStringLiteral("settings_") + lang);
        expectAsReference(picture(form->Info.TabSheet_Info), QStringLiteral("info_") + lang);
    }
}

TEST_F(Pixels, TestsPageShowsABatchAndItsVerdictInBothLanguages) {
    makeBatch();
    for (const int index : {0, 1}) {
        language(index);
        const QImage drawn = picture(form->Tests->page().TabSheet_Tests);
        // The last run passed: the verdict panel is green where its text is not.
        EXPECT_GT(coverage(drawn, form->Tests->page().Label_Verdict, PassGreen, 8), 0.5)
            << "the verdict panel does not show the colour of a pass";
        expectAsReference(drawn, index == 0 ? QStringLiteral("tests_pl") : QStringLiteral("tests_en"));
    }
}

// The Chart page tells the clock, so no reference picture holds for it; what must be seen is checked in its
// place: a minute of a force rising from 0 to 1146 and back, the curve in the plot, a label under every tick of
// the time axis, the axis titled under its labels, and the value scale's round ends.
TEST_F(Pixels, ChartPageShowsTheCurveAndTheClockUnderThePlotInBothLanguages) {
    app::ChartPage* chart = form->Chart;
    const std::int64_t end = QDateTime::currentMSecsSinceEpoch();
    for (std::int64_t t = end - 60'000; t <= end; t += 10) {
        const double phase = double(t - (end - 60'000)) / 30'000.0;  // up for 30 s, down for 30 s
        chart->recordMeasurement(t, static_cast<float>(1146.0 * (phase <= 1 ? phase : 2 - phase)), 0);
    }
    for (const int index : {0, 1}) {
        language(index);
        form->PageControl1->setCurrentWidget(chart);
        chart->ComboBox_ChartSpan->setCurrentIndex(1);
        chart->DisplayTick();
        chart->setPaused(true);
        const QImage drawn = picture(chart);
        const QCPAxis* time = chart->ChartView->xAxis;
        EXPECT_DOUBLE_EQ(chart->ChartView->yAxis->range().lower, 0.0);
        EXPECT_DOUBLE_EQ(chart->ChartView->yAxis->range().upper, 1200.0);

        const qreal r = form->devicePixelRatioF();
        const QPoint at = chart->ChartView->mapTo(form.get(), QPoint(0, 0));
        const QRect logical = chart->plotArea().translated(at);
        const QRect plot(qRound(logical.left() * r), qRound(logical.top() * r), qRound(logical.width() * r),
                         qRound(logical.height() * r));
        const qint64 curve = CountColour(drawn, plot, CurveBlue, 40);
        EXPECT_GT(curve, plot.width() / 2) << "the curve is not drawn in the plot";

        const auto ink = [&](QRect area) {
            qint64 dark = 0;
            area = area.intersected(drawn.rect());
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    dark += qGray(drawn.pixel(x, y)) < 110 ? 1 : 0;
                }
            }
            return dark;
        };
        const int line = qRound(chart->ChartView->fontMetrics().height() * r);
        const int labelsTop = plot.bottom() + qRound(2 * r);
        ASSERT_GE(time->tickVector().size(), 6);
        for (const double tick : time->tickVector()) {
            const int x = qRound((at.x() + time->coordToPixel(tick)) * r);
            EXPECT_GT(ink(QRect(x - line, labelsTop, 2 * line, line)), 10)
                << "no clock label under the tick at " << x << " at " << percent << " %";
        }
        EXPECT_GT(ink(QRect(plot.center().x() - line, labelsTop + line, 2 * line, line + qRound(4 * r))), 10)
            << "the time axis has no title under its labels";
        chart->setPaused(false);
    }
}

}  // namespace
