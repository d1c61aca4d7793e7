// The review window on the bench PC's 1280 x 1024 screen at 100 % (with the other window tests) and at 150 and
// 200 % (see CMakeLists.txt): its frame inside the screen, every control within reach, and the labels of its
// time axis apart from one another at every zoom and width.
#include "acquisition/log_line.h"
#include "app/review/review_runs_panel.h"
#include "app/review/review_window.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "test_system.h"
#include "widgets/screen_fit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <qcustomplot.h>

#include <fstream>

using namespace tz;
using tz::test::processEventsUntil;

namespace {

// `seconds` of records at 100 a second from 23:59:00 on 5 March 2026 (over midnight), a pull every 10 s.
std::string DayLog(long seconds) {
    const acquisition::LogFields fields;
    const numtext::Separators point{".", ","};
    std::string text;
    std::string line;
    for (long i = 0; i < seconds * 100; ++i) {
        acquisition::LogRecord r;
        const long ms = (23L * 3600 + 59 * 60) * 1000 + i * 10;
        r.clock = {2026,
                   3,
                   static_cast<int>(5 + ms / 86'400'000),
                   static_cast<int>(ms / 3'600'000 % 24),
                   static_cast<int>(ms / 60'000 % 60),
                   static_cast<int>(ms / 1000 % 60),
                   static_cast<int>(ms % 1000)};
        r.recordNumber = static_cast<std::int32_t>(i);
        const long at = i % 1000;
        r.value = at < 100 ? static_cast<float>(600.0 * (1.0 - std::abs(at - 50) / 50.0)) : 0.0f;
        r.decimalPlaces = 1;
        acquisition::BuildLogLine(line, r, fields, point);
        text += line;
    }
    return text;
}

class ReviewWindowFit : public test::FormFixture {
protected:
    void SetUp() override {
        createForm(*backend);
        form->show();
        settle();
        const QString path = dir.filePath(QStringLiteral("day.csv"));
        std::ofstream(path.toStdString(), std::ios::binary) << DayLog(120);
        review = form->OpenLog(path);
        ASSERT_NE(review, nullptr);
        ASSERT_TRUE(processEventsUntil([&] { return !review->loading(); }, 60'000));
        review->show();
        ASSERT_TRUE(processEventsUntil([&] { return review->isVisible(); }));
        settle();
        area = review->screen()->availableGeometry();
    }

    std::unique_ptr<device::SimulatedHidBackend> backend = device::SimulatedHidBackend::withOneMeter();
    app::ReviewWindow* review = nullptr;
    QRect area;
};

TEST_F(ReviewWindowFit, OpensInsideTheAvailableAreaWithEveryControlInReach) {
    SCOPED_TRACE(QStringLiteral("screen area %1x%2 at %3 %")
                     .arg(area.width())
                     .arg(area.height())
                     .arg(qRound(review->devicePixelRatioF() * 100))
                     .toStdString());
    EXPECT_TRUE(area.contains(review->frameGeometry()))
        << "window at " << review->x() << "," << review->y() << " size " << review->width() << "x" << review->height();
    if (area.width() >= 1100 && area.height() >= 600) {
        EXPECT_EQ(review->size(), QSize(1100, 600));
    }
    // The panel's limits, the report button and the status line: each can be scrolled into the window and is
    // then whole inside it.
    QScrollArea* scroll = review->Scroll_Review;
    ASSERT_NE(scroll, nullptr);
    for (QWidget* control : std::initializer_list<QWidget*>{review->Button_ReviewReport, review->Runs->Edit_ReviewHigh,
                                                            review->Runs->Edit_ReviewLow, review->Button_ReviewPng,
                                                            review->Label_ReviewStatus}) {
        scroll->ensureWidgetVisible(control, 0, 0);
        QCoreApplication::processEvents();
        const QRect inWindow(control->mapTo(review, QPoint(0, 0)), control->size());
        EXPECT_TRUE(scroll->viewport()->geometry().contains(inWindow))
            << control->objectName().toStdString() << " at " << inWindow.x() << "," << inWindow.y() << " "
            << inWindow.width() << "x" << inWindow.height();
    }
}

// A window that stands partly beyond the area (brought over from a larger screen) is moved back inside it, at
// the size it has.
TEST_F(ReviewWindowFit, AWindowBeyondTheAreaIsMovedBackInside) {
    auto* fit = review->findChild<widgets::AreaFit*>();
    ASSERT_NE(fit, nullptr);
    const QSize size = review->size();
    review->move(area.right() - 50, area.bottom() - 50);
    QCoreApplication::processEvents();
    ASSERT_FALSE(area.contains(review->frameGeometry()));
    fit->fit();
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(review->frameGeometry()))
        << "window at " << review->x() << "," << review->y() << " size " << review->width() << "x" << review->height();
    EXPECT_EQ(review->size(), size);
}

// Each label of the time axis, as wide as its font draws it, stands clear of its neighbours and reads
// differently from them, from a span of 20 ms to the whole file over midnight, on a wide plot and a narrow one.
TEST_F(ReviewWindowFit, TimeLabelsStandApartAtEveryZoomAndWidth) {
    QCustomPlot* plot = review->plot();
    const double first = review->series().times().front();
    const double midnight = first + 60.0;
    struct Span {
        double from;
        double length;
    };
    const Span spans[] = {{first + 2.0, 0.02},   {first + 2.0, 0.3},     {first + 1.3, 2.7}, {first + 5, 10.0},
                          {midnight - 3.0, 7.0}, {first, 55.0},          {first, 120.0},     {first + 7.77, 0.123},
                          {first + 31.5, 1.0},   {midnight - 40.0, 80.0}};
    for (const int width : {1100, 640, 420}) {
        plot->setFixedWidth(width);
        for (const Span& span : spans) {
            review->showSpan(span.from, span.from + span.length);
            plot->replot();
            const QVector<double> ticks = plot->xAxis->tickVector();
            const QVector<QString> labels = plot->xAxis->tickVectorLabels();
            const QFontMetrics metrics(plot->xAxis->tickLabelFont());
            SCOPED_TRACE(QStringLiteral("plot %1 px, span %2 s: %3")
                             .arg(plot->axisRect()->width())
                             .arg(span.length)
                             .arg(QStringList(labels.begin(), labels.end()).join(QStringLiteral(" | ")))
                             .toStdString());
            // Those that are drawn: inside the axis.
            std::vector<std::pair<double, QString>> drawn;
            for (qsizetype i = 0; i < ticks.size(); ++i) {
                if (ticks[i] >= plot->xAxis->range().lower && ticks[i] <= plot->xAxis->range().upper) {
                    drawn.emplace_back(plot->xAxis->coordToPixel(ticks[i]), labels[i]);
                }
            }
            ASSERT_GE(drawn.size(), 2u);
            const auto widthOf = [&](const QString& label) {
                int widest = 0;
                for (const QString& line : label.split(QLatin1Char('\n'))) {
                    widest = std::max(widest, metrics.boundingRect(line).width());
                }
                return widest;
            };
            for (std::size_t i = 1; i < drawn.size(); ++i) {
                const double leftEnd = drawn[i - 1].first + widthOf(drawn[i - 1].second) / 2.0;
                const double rightStart = drawn[i].first - widthOf(drawn[i].second) / 2.0;
                EXPECT_GT(rightStart - leftEnd, 2.0)
                    << drawn[i - 1].second.toStdString() << " runs into " << drawn[i].second.toStdString();
                EXPECT_NE(drawn[i - 1].second, drawn[i].second);
            }
        }
    }
    // The date stands above the time where the span crosses midnight, and the milliseconds where ticks are
    // less than a second apart.
    plot->setFixedWidth(1100);
    review->showSpan(midnight - 3.0, midnight + 4.0);
    plot->replot();
    EXPECT_TRUE(plot->xAxis->tickVectorLabels().contains(QStringLiteral("06.03.2026\n00:00:00")))
        << QStringList(plot->xAxis->tickVectorLabels().begin(), plot->xAxis->tickVectorLabels().end())
               .join(QStringLiteral(" | "))
               .toStdString();
    review->showSpan(first + 2.0, first + 2.3);
    plot->replot();
    EXPECT_TRUE(plot->xAxis->tickVectorLabels().contains(QStringLiteral("23:59:02.10")))
        << QStringList(plot->xAxis->tickVectorLabels().begin(), plot->xAxis->tickVectorLabels().end())
               .join(QStringLiteral(" | "))
               .toStdString();
}

}  // namespace
