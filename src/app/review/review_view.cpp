// The span shown: zoom, pan, keys, the time axis, the curve and the cursor's read-out.
#include "app/review/review_window.h"

#include "app/review/review_look.h"
#include "app/review/review_runs_panel.h"
#include "app/review/review_time_ticker.h"
#include "app/testing/report_pictures.h"
#include "app/testing/tests_report.h"
#include "app/window/dialogs.h"
#include "app/window/user_file_save.h"
#include "userfile/user_file.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTimeZone>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace tz::app {

using namespace review_look;

double ReviewWindow::shownFrom() const {
    return Plot->xAxis->range().lower;
}

double ReviewWindow::shownTo() const {
    return Plot->xAxis->range().upper;
}

void ReviewWindow::showSpan(double from, double to) {
    // A span too short, even one of zero, is widened about its middle, so the place asked for
    // stays in the centre.
    if (to - from < SmallestSpanSeconds) {
        const double middle = (from + to) / 2.0;
        from = middle - SmallestSpanSeconds / 2.0;
        to = middle + SmallestSpanSeconds / 2.0;
    }
    // setRange emits rangeChanged, whose handler in the constructor would redraw as well. With the
    // flag up that handler does nothing, and the redraw below runs once, even if the range was the
    // same before.
    redrawing_ = true;
    Plot->xAxis->setRange(from, to);
    redrawing_ = false;
    userMoved_ = true;
    redraw();
}

void ReviewWindow::showAll() {
    if (series_.empty()) {
        return;
    }
    const double first = series_.times().front();
    const double last = series_.times().back();
    // A log with a single sample has no length, so it gets one second to be drawn in.
    showSpan(first, last > first ? last : first + 1.0);
    // Must follow showSpan, which marks each span it sets as the user's own.
    userMoved_ = false;
}

void ReviewWindow::zoom(double factor, double at) {
    // The distance from `at` to each end is scaled alike, so `at` keeps its place on the screen: 0
    // to 100 zoomed by 0.5 around 25 becomes 12.5 to 62.5, with 25 still a quarter of the way in.
    showSpan(at - (at - shownFrom()) * factor, at + (shownTo() - at) * factor);
}

void ReviewWindow::pan(double share) {
    // Worked out once, before the range changes; a share of 0.5 moves 10 to 20 on to 15 to 25.
    const double by = (shownTo() - shownFrom()) * share;
    showSpan(shownFrom() + by, shownTo() + by);
}

void ReviewWindow::keyPressEvent(QKeyEvent* event) {
    const double middle = (shownFrom() + shownTo()) / 2.0;
    switch (event->key()) {
        case Qt::Key_Plus:
        // On many keyboards plus is the shifted equals key, so zooming in works without Shift.
        case Qt::Key_Equal:
            zoom(KeyZoomFactor, middle);
            break;
        case Qt::Key_Minus:
            zoom(1.0 / KeyZoomFactor, middle);
            break;
        case Qt::Key_Left:
            pan(-KeyPanShare);
            break;
        case Qt::Key_Right:
            pan(KeyPanShare);
            break;
        case Qt::Key_Home:
            showAll();
            break;
        default:
            // Keys not used here go on to the base class, and the return leaves out the accept
            // below so that its answer to the event stands.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void ReviewWindow::placeTimeAxis() {
    // Labels spaced by their drawn width at every zoom and size of the plot.
    const auto kind = series_.timeSource() == review::TimeSource::Counted       ? ReviewTimeTicker::Kind::Counted
                      : series_.timeSource() == review::TimeSource::DateAndTime ? ReviewTimeTicker::Kind::DateAndClock
                                                                                : ReviewTimeTicker::Kind::Clock;
    // A ticker's kind is fixed when it is made, so a new one replaces the old. It keeps a
    // reference to the very axis that holds it.
    Plot->xAxis->setTicker(QSharedPointer<ReviewTimeTicker>::create(*Plot->xAxis, kind));
}

void ReviewWindow::redraw() {
    const double from = shownFrom();
    const double to = shownTo();
    // One column for each device pixel, not each logical one: 800 wide at a scale of 2 asks for
    // 1600. The least of 1 covers a plot that has no width yet.
    const int columns = std::max(1, static_cast<int>(Plot->axisRect()->width() * Plot->devicePixelRatioF()));
    series_.curve(from, to, columns, curve_);
    QVector<double> keys(static_cast<qsizetype>(curve_.size()));
    QVector<double> values(static_cast<qsizetype>(curve_.size()));
    for (std::size_t i = 0; i < curve_.size(); ++i) {
        keys[static_cast<qsizetype>(i)] = curve_[i].time;
        values[static_cast<qsizetype>(i)] = curve_[i].value;
    }
    // `true` tells QCustomPlot that the keys are sorted already, so the points must come in order
    // of time.
    Plot->graph(0)->setData(keys, values, true);
    // The limits reach across the span shown.
    const std::optional<double> limits[] = {Runs->limits().low, Runs->limits().high};
    for (int k = 0; k < 2; ++k) {
        // The zero is never seen: showLimits hides the line of a limit that has no value.
        const double level = limits[k].value_or(0.0);
        Plot->graph(LowLimitGraph + k)->setData({from, to}, {level, level}, true);
    }
    const review::MinMax shown = series_.extremesIn(from, to);
    if (shown.any) {
        // A twentieth of the height on each side, but at least half a unit of the last decimal
        // shown. A flat curve with 2 decimals gets 0.005 above and below, so the axis never
        // shrinks to nothing.
        const double margin = std::max((shown.max - shown.min) * 0.05, 0.5 * std::pow(10.0, -series_.shownDecimals()));
        Plot->yAxis->setRange(shown.min - margin, shown.max + margin);
        Label_ReviewSpan->setText(text(ShownKey).arg(valueText(shown.min), valueText(shown.max), spanText(to - from)));
    } else {
        // With no sample in the span the value axis keeps its last range, and only the length of
        // the span is told.
        Label_ReviewSpan->setText(text(ShownKey).arg(QStringLiteral("-"), QStringLiteral("-"), spanText(to - from)));
    }
    // Queued, so that several redraws in one turn of the event loop are painted once.
    Plot->replot(QCustomPlot::rpQueuedReplot);
}

void ReviewWindow::showLimits() {
    const std::optional<double> limits[] = {Runs->limits().low, Runs->limits().high};
    const char* names[] = {LowLimitKey, HighLimitKey};
    bool any = false;
    // This also takes out the entries of the curve and the peak, which QCustomPlot adds by itself
    // with each graph.
    Plot->legend->clearItems();
    for (int k = 0; k < 2; ++k) {
        QCPGraph* line = Plot->graph(LowLimitGraph + k);
        // A limit may be unset or not finite; either way there is no level to draw.
        const bool shown = limits[k] && std::isfinite(*limits[k]);
        line->setVisible(shown);
        line->setName(text(names[k]));
        if (shown) {
            line->addToLegend();
            any = true;
        }
    }
    Plot->legend->setVisible(any);
    if (!series_.empty()) {
        // The lines get their level and ends in redraw, so a changed limit needs it and not just a
        // repaint.
        redraw();
    } else {
        Plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void ReviewWindow::cursorAt(QMouseEvent* event) {
    if (series_.empty()) {
        return;
    }
    const double t = Plot->xAxis->pixelToCoord(event->position().x());
    // The read-out is a recorded sample, not a value between two: one index gives both the time
    // and the value.
    const std::size_t i = series_.nearest(t);
    Label_ReviewCursor->setText(text(CursorKey) + QStringLiteral(": ") + timeText(series_.times()[i], true) +
                                QStringLiteral("   ") + valueText(series_.values()[i]));
}

}  // namespace tz::app
