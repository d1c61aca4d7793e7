#include "app/chart/page_chart.h"

#include "app/chart/chart_look.h"
#include "app/chart/clock_ticker.h"
#include "app/chart/nice_scale.h"

#include <qcustomplot.h>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace tz::app {

using namespace chart_look;

QRect ChartPage::plotArea() const {
    return ChartView->axisRect()->rect();
}

QString ChartPage::plotTitle() const {
    return ChartView->plotLayout()->hasElement(0, 0) && ChartView->plotLayout()->element(0, 0) == title_
               ? title_->text()
               : QString();
}

void ChartPage::DisplayTick() {
    if (!isVisible() || isPaused()) {
        return;
    }
    // A frame moves the curve by one pixel column per column width of time; at the long spans a column is
    // seconds wide, and redrawing at every tick would cost time and show nothing new. The newest column
    // still grows, so a long span is redrawn at least once a second.
    const int spanIndex = std::clamp(ComboBox_ChartSpan->currentIndex(), 0, static_cast<int>(SpansMs.size()) - 1);
    const qreal columns = std::max<qreal>(1.0, plotArea().width());
    const auto columnMs =
        static_cast<qint64>(static_cast<qreal>(SpansMs[static_cast<std::size_t>(spanIndex)]) / columns);
    if (sinceRedraw_.isValid() && sinceRedraw_.elapsed() < std::min(columnMs, MaxRedrawIntervalMs)) {
        return;
    }
    redraw();
}

void ChartPage::markRun(std::int64_t timeMs, float peak, bool passed) {
    if (runMarks_.size() >= MaxRunMarks) {
        runMarks_.erase(runMarks_.begin(), runMarks_.begin() + MaxRunMarks / 2);
    }
    runMarks_.push_back({timeMs, peak, passed});
}

void ChartPage::recolourRun(std::int64_t timeMs, bool passed) {
    // The newest runs are the ones judged again most often, and the ones still on screen.
    for (auto mark = runMarks_.rbegin(); mark != runMarks_.rend(); ++mark) {
        if (mark->timeMs == timeMs) {
            mark->passed = passed;
            return;
        }
    }
}

void ChartPage::drawRunMarks() {
    std::array<QVector<QCPGraphData>, 2> points;
    for (const RunMark& mark : runMarks_) {
        if (mark.timeMs >= spanStartMs_ && mark.timeMs <= spanEndMs_) {
            points[mark.passed ? 0 : 1].append(QCPGraphData(static_cast<double>(mark.timeMs - spanEndMs_), mark.peak));
        }
    }
    for (std::size_t k = 0; k < runMarkers_.size(); ++k) {
        runMarkers_[k]->data()->set(points[k], true);
    }
}

void ChartPage::redraw() {
    sinceRedraw_.start();
    const int spanIndex = std::clamp(ComboBox_ChartSpan->currentIndex(), 0, static_cast<int>(SpansMs.size()) - 1);
    const std::int64_t span = SpansMs[static_cast<std::size_t>(spanIndex)];
    spanEndMs_ = pausedAtMs_.value_or(QDateTime::currentMSecsSinceEpoch());
    spanStartMs_ = spanEndMs_ - span;

    // A point pair per column of device pixels: on a scaled screen the curve is as fine as its pixels.
    const int columns = std::max(1, qRound(plotArea().width() * ChartView->devicePixelRatioF()));
    history::DecimateSpan(history_, spanStartMs_, spanEndMs_, columns, curve_);
    QVector<QCPGraphData> points(static_cast<qsizetype>(curve_.points.size()));
    for (std::size_t k = 0; k < curve_.points.size(); ++k) {
        points[static_cast<qsizetype>(k)] =
            QCPGraphData(static_cast<double>(curve_.points[k].timeMs - spanEndMs_), curve_.points[k].value);
    }
    curveGraph_->data()->set(points, true);

    updateTimeAxis(spanIndex);
    updateUnit();
    updateValueAxis();
    // A curve that runs up and down the plot many times over (a long span of a cycling force, drawn as the
    // lowest and highest value of each pixel column) is drawn without smoothing: its lines stand along the
    // pixel columns anyway, and smoothing them would cost most of a frame.
    double travel = 0.0;
    for (std::size_t k = 1; k < curve_.points.size(); ++k) {
        travel += std::abs(static_cast<double>(curve_.points[k].value) - curve_.points[k - 1].value);
    }
    curveGraph_->setAntialiased(!(travel > DenseCurveHeights * ChartView->yAxis->range().size()));
    drawThresholds();
    drawRunLimits();
    drawPeaks();
    drawRunMarks();
    ChartView->replot();
}

void ChartPage::updateTimeAxis(int spanIndex) {
    const TimeAxisLook& look = TimeAxisLooks[static_cast<std::size_t>(spanIndex)];
    const auto span = static_cast<double>(spanEndMs_ - spanStartMs_);
    clock_->set(spanEndMs_, look.ticks, look.format);
    if (ChartView->xAxis->range() != QCPRange(-span, 0.0)) {
        ChartView->xAxis->setRange(-span, 0.0);
    }
}

void ChartPage::updateValueAxis() {
    NiceScale scale{0.0, 1.0, FixedValueTicks};
    if (fixedRange_) {
        // The ends typed, with ticks at round steps between them.
        const NiceScale steps = NiceScaleFor(fixedRange_->first, fixedRange_->second, FixedValueTicks);
        scale = {fixedRange_->first, fixedRange_->second, steps.ticks};
        valueStep_ = (steps.high - steps.low) / std::max(1, steps.ticks - 1);
    } else if (curve_.highest && curve_.lowest) {
        scale = AutoValueScale(curve_.lowest->value, curve_.highest->value);
        valueStep_ = (scale.high - scale.low) / std::max(1, scale.ticks - 1);
    } else {
        valueStep_ = 0.2;
    }
    QCPAxis* axis = ChartView->yAxis;
    auto* ticker = static_cast<QCPAxisTickerFixed*>(axis->ticker().data());
    if (ticker->tickStep() != valueStep_) {
        ticker->setTickStep(valueStep_);
        axis->setNumberPrecision(DecimalsForInterval(valueStep_));
    }
    if (axis->range() != QCPRange(scale.low, scale.high)) {
        axis->setRange(scale.low, scale.high);
    }
}

void ChartPage::setThresholds(std::optional<Thresholds> thresholds) {
    thresholds_ = thresholds;
    thresholdsSpanMs_ = 0;
    // A level the meter reports as no number has no line; a hysteresis that is no number has no band.
    const float levels[] = {thresholds ? thresholds->p1 : 0.0f, thresholds ? thresholds->p2 : 0.0f};
    const bool band = thresholds && std::isfinite(thresholds->hysteresis);
    for (std::size_t k = 0; k < bands_.size(); ++k) {
        const bool line = thresholds && std::isfinite(levels[k]);
        thresholdLines_[k]->setVisible(line);
        bands_[k]->setVisible(line && band);
    }
    updateLegend();
    drawThresholds();
}

void ChartPage::drawThresholds() {
    if (!thresholds_ || spanEndMs_ <= spanStartMs_) {
        return;
    }
    // The lines reach across the time axis, which stands still: they change with the span alone.
    const std::int64_t span = spanEndMs_ - spanStartMs_;
    if (span == thresholdsSpanMs_) {
        return;
    }
    thresholdsSpanMs_ = span;
    const auto start = static_cast<double>(-span);
    const double end = 0.0;
    const auto finiteOrZero = [](float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; };
    const double levels[] = {finiteOrZero(thresholds_->p1), finiteOrZero(thresholds_->p2)};
    const double h = std::abs(finiteOrZero(thresholds_->hysteresis));
    for (std::size_t k = 0; k < bands_.size(); ++k) {
        const double y = levels[k];
        thresholdLines_[k]->setData({start, end}, {y, y}, true);
        bands_[k]->topLeft->setCoords(0.0, y + h);
        bands_[k]->bottomRight->setCoords(1.0, y - h);
    }
}

void ChartPage::setRunLimits(std::optional<double> low, std::optional<double> high) {
    runLimits_ = {low, high};
    for (std::size_t k = 0; k < limitLines_.size(); ++k) {
        limitLines_[k]->setVisible(runLimits_[k] && std::isfinite(*runLimits_[k]));
    }
    updateLegend();
    drawRunLimits();
    ChartView->replot(QCustomPlot::rpQueuedReplot);
}

void ChartPage::drawRunLimits() {
    // Across the time axis, as the thresholds: the axis holds milliseconds before the span's end.
    const auto start = static_cast<double>(spanStartMs_ - spanEndMs_);
    for (std::size_t k = 0; k < limitLines_.size(); ++k) {
        if (limitLines_[k]->visible()) {
            const double y = *runLimits_[k];
            limitLines_[k]->setData({start, 0.0}, {y, y}, true);
        }
    }
}

void ChartPage::drawPeaks() {
    const auto place = [this](QCPItemTracer* marker, QCPItemText* label, const std::optional<history::Peak>& peak,
                              const char* nameKey) {
        if (!peak) {
            marker->setVisible(false);
            label->setVisible(false);
            return;
        }
        marker->position->setCoords(static_cast<double>(peak->timeMs - spanEndMs_), peak->value);
        // A marker at the plot's edge is drawn whole; one beyond a fixed scale is not drawn.
        marker->setClipToAxisRect(!ChartView->yAxis->range().contains(peak->value));
        marker->setVisible(true);
        const QString caption = text(nameKey) + QLatin1Char(' ') + valueText(peak->value) + unitSuffix();
        if (label->text() != caption) {
            label->setText(caption);
        }
        label->setVisible(true);
    };
    place(highestMarker_, highestLabel_, curve_.highest, HighestKey);
    place(lowestMarker_, lowestLabel_, curve_.lowest, LowestKey);

    // The title says what the plot cannot: that it stands still.
    const QString title = isPaused() ? text(PausedKey) : QString();
    QCPLayoutGrid* layout = ChartView->plotLayout();
    const bool shown = layout->hasElement(0, 0) && layout->element(0, 0) == title_;
    if (title_->text() != title) {
        title_->setText(title);
    }
    if (!title.isEmpty() && !shown) {
        layout->insertRow(0);
        layout->addElement(0, 0, title_);
        layout->setRowStretchFactor(0, 0.001);
    } else if (title.isEmpty() && shown) {
        layout->take(title_);
        layout->simplify();
    }
    // Below the plot, the peaks with their times, in signs rather than words. The label is set only when its
    // text changes: setting it lays out the page again, which repaints the whole window.
    const QString peaks = !curve_.highest || !curve_.lowest
                              ? text(NoDataKey)
                              : QStringLiteral("\u25B2 ") + valueText(curve_.highest->value) + unitSuffix() +
                                    QStringLiteral("  (") + localTime(curve_.highest->timeMs, true) +
                                    QStringLiteral(")      \u25BC ") + valueText(curve_.lowest->value) + unitSuffix() +
                                    QStringLiteral("  (") + localTime(curve_.lowest->timeMs, true) + QLatin1Char(')');
    if (Label_ChartPeaks->text() != peaks) {
        Label_ChartPeaks->setText(peaks);
    }
}

void ChartPage::placePeakLabels() {
    // Above the highest value's marker and below the lowest's, inside the plot; beside it where the plot's
    // edge leaves no room.
    const QRectF area = plotArea();
    const auto place = [this, &area](QCPItemText* label, const std::optional<history::Peak>& peak, bool above) {
        if (!peak || !label->visible()) {
            return;
        }
        const QPointF at(ChartView->xAxis->coordToPixel(static_cast<double>(peak->timeMs - spanEndMs_)),
                         ChartView->yAxis->coordToPixel(peak->value));
        const QSizeF box = QFontMetricsF(label->font()).size(0, label->text()) + QSizeF(2 * LabelPadding, 0);
        const qreal reach = MarkerSize / 2 + LabelGap;
        const qreal wanted = above ? at.y() - reach - box.height() : at.y() + reach;
        qreal x = at.x() - box.width() / 2;
        qreal y = wanted;
        if (wanted < area.top() || wanted + box.height() > area.bottom()) {
            // Beside the marker, on the side with more room, its middle at the marker's height.
            x = at.x() - area.left() > area.right() - at.x() ? at.x() - reach - box.width() : at.x() + reach;
            y = at.y() - box.height() / 2;
        }
        x = std::clamp(x, area.left(), std::max(area.left(), area.right() - box.width()));
        y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - box.height()));
        label->position->setCoords(x, y);
    };
    place(highestLabel_, curve_.highest, true);
    place(lowestLabel_, curve_.lowest, false);
}

}  // namespace tz::app
