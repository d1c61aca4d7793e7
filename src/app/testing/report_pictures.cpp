/*
 * Draws histograms, run curves and control charts with QCustomPlot, for a plot on the screen or
 * for paper. The Show functions set up a plot they are given: data, limit lines, ranges, ticks and
 * labels. The Record functions run the same set-up on a temporary plot and keep the result as a
 * QPicture, and the Draw functions record and play back in one go, so screen and print share one
 * set-up. Nothing is kept between calls.
 */
#include "app/testing/report_pictures.h"

#include "app/chart/page_chart.h"

#include <qcustomplot.h>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tz::app {

namespace {

// The last number is the opacity, 160 of 255, so the grid still shows through the bars.
const QColor BarFill(0x1f, 0x5f, 0xbf, 160);
const QColor BarOutline(0x10, 0x3a, 0x78);
const QColor LimitColour(0xFD, 0x7C, 0x66);
const QColor CurveColour(0x1f, 0x5f, 0xbf);
const QColor EarlierCurveColour(0x9d, 0xb5, 0xdc);
const QColor GridColour(0xD9, 0xD9, 0xD9);
const QColor CentreColour(0x3a, 0x8a, 0x3a);
const QColor ControlColour(0x8a, 0x5a, 0xbf);
const QColor BeyondColour(0xd0, 0x20, 0x20);
const QColor AxisColour(0x8C, 0x8C, 0x8C);
constexpr double HistogramPad = 0.05;  // of the value range, left and right of the bins and limits
constexpr int MaxCountTicks = 8;

// The smallest of 1, 2, 5 times a power of ten, times `unit`, whose multiples in lower .. upper are at most
// `ticks`.
double StepFor(double lower, double upper, double unit, int ticks) {
    // Has no end condition of its own: a range holding 0 needs at least one tick allowed, and if
    // no step ever fits, the magnitude grows until the step is no longer finite, which ends the
    // loop. The unit has to be above 0.
    for (double magnitude = 1.0;; magnitude *= 10.0) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            const double step = unit * factor * magnitude;
            // Counts the multiples of the step within the range. For 0 to 23, unit 1 and 8 ticks:
            // step 1 gives 24, step 2 gives 12, step 5 gives 5, so 5 is returned.
            if (!std::isfinite(step) || std::floor(upper / step) - std::ceil(lower / step) + 1.0 <= ticks) {
                return step;
            }
        }
    }
}

// Decimals that write every multiple of `step` as it is: 0.25 takes two (0.25, 0.50, 0.75), not one (0.3,
// 0.5, 0.8).
int DecimalsFor(double step) {
    // Written as a negation so that NaN ends here too, like zero and negative steps.
    if (!(step > 0.0) || !std::isfinite(step)) {
        return 0;
    }
    double scaled = step;
    for (int decimals = 0; decimals < 6; ++decimals) {
        // Moves the point until the number is whole: 0.25, 2.5, 25 returns 2. The tolerance takes
        // up the rounding error of the multiplications and grows with the number.
        if (std::abs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled)) {
            return decimals;
        }
        scaled *= 10.0;
    }
    // A step such as one third never becomes whole and is cut off at six decimals.
    return 6;
}

// Value ticks at the bin edges, or at every second, fifth, tenth ... edge when they would not fit.
class EdgeTicker : public QCPAxisTicker {
public:
    void set(double binWidth, int maxTicks) {
        // A width of zero, as an empty histogram may have, would give no usable step, so 1 stands
        // in. At least two ticks are allowed however narrow the plot is.
        binWidth_ = binWidth > 0.0 ? binWidth : 1.0;
        maxTicks_ = std::max(2, maxTicks);
    }

protected:
    // The base class puts ticks at multiples of the step returned here, counted from 0. They meet
    // the bin edges as long as the edges are themselves multiples of the bin width.
    double getTickStep(const QCPRange& range) override {
        return StepFor(range.lower, range.upper, binWidth_, maxTicks_);
    }
    int getSubTickCount(double /*tickStep*/) override { return 0; }

private:
    double binWidth_ = 1.0;
    int maxTicks_ = 5;
};

void StyleAxes(QCustomPlot& plot, const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    plot.setBackground(Qt::white);
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
        axis->setTickLabelFont(font);
        axis->setLabelFont(bold);
        axis->setSubTicks(false);
        // A pen of width 0 is cosmetic: one device pixel wide at whatever scale.
        axis->setBasePen(QPen(AxisColour, 0));
        axis->setTickPen(QPen(AxisColour, 0));
        axis->grid()->setPen(QPen(GridColour, 0));
        axis->grid()->setZeroLinePen(Qt::NoPen);
        // Fixed notation, so that the precision set later means decimals and not significant
        // digits.
        axis->setNumberFormat(QStringLiteral("f"));
    }
    QLocale numbers = QLocale::system();
    // Numbers follow the system's decimal separator but are not grouped: 1000 stays one unbroken
    // number.
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    plot.setLocale(numbers);
}

// A dashed line across the plot at a value of `axis`, or none.
void LimitLine(QCustomPlot& plot, const std::optional<double>& at, bool vertical, qreal width) {
    if (!at || !std::isfinite(*at)) {
        return;
    }
    // The plot owns the line from here on, and clearItems deletes it.
    auto* line = new QCPItemStraightLine(&plot);
    line->setPen(QPen(LimitColour, width, Qt::DashLine));
    if (vertical) {
        // The line has no ends, so the two points only give its direction: same key, different
        // values, hence vertical.
        line->point1->setCoords(*at, 0.0);
        line->point2->setCoords(*at, 1.0);
    } else {
        line->point1->setCoords(0.0, *at);
        line->point2->setCoords(1.0, *at);
    }
}

// Records a plot set up by `setUp` for a box of `box` device pixels on a device of `deviceDpi`, as vectors:
// the plot is laid out at the size the box has at the screen's resolution and recorded; played back, the
// picture scales itself to the device.
QPicture RecordForPrint(QSize box, int deviceDpi, qreal points,
                        const std::function<void(QCustomPlot&, const QFont&)>& setUp) {
    QPicture picture;
    // An empty box or an unknown resolution gives an empty picture, and the set-up is not run.
    if (box.isEmpty() || deviceDpi <= 0) {
        return picture;
    }
    const qreal scale = static_cast<qreal>(deviceDpi) / picture.logicalDpiY();
    // On a 600 dpi device, with the picture at 96 dpi, the scale is 6.25 and a box 3000 pixels
    // wide is laid out at 480. Neither side may fall to 0.
    const QSize size(std::max(1, qRound(box.width() / scale)), std::max(1, qRound(box.height() / scale)));
    // Pixel sizes, which the scale takes along; a size in points would be taken again at the device's
    // resolution.
    QFont font(QStringLiteral("DejaVu Sans"));
    // For 9 points at 96 dpi this gives 9 * 96 / 72 = 12 pixels.
    font.setPixelSize(std::max(1, qRound(points * picture.logicalDpiY() / 72.0)));
    // A widget, though it is never shown, so this has to run in the GUI thread with a QApplication
    // alive.
    QCustomPlot plot;
    plot.resize(size);
    // Comes after the resize because a set-up may read the plot's size, as ShowHistogram does to
    // fit its labels.
    setUp(plot, font);
    {
        // The inner block ends the painter before the picture is returned; the recording is
        // complete only then.
        QCPPainter recorder(&picture);
        plot.toPainter(&recorder, size.width(), size.height());
    }
    return picture;
}

void DrawForPrint(QPainter& painter, const QRect& box, qreal points,
                  const std::function<void(QCustomPlot&, const QFont&)>& setUp) {
    if (box.isEmpty() || !painter.device()) {
        return;
    }
    // The resolution is taken from the device the painter is active on, so the recording fits the
    // same device it is played back on.
    DrawRecordedPicture(painter, box, RecordForPrint(box.size(), painter.device()->logicalDpiY(), points, setUp));
}

}  // namespace

// Can be called again on the same plot: earlier bars, graphs and lines are deleted first, and
// pointers to them are then invalid. The plot is not redrawn here. Its width decides the number of
// labels, so it needs its final size before the call.
void ShowHistogram(QCustomPlot& plot, const HistogramLook& look, const QFont& font) {
    plot.clearPlottables();
    plot.clearItems();
    StyleAxes(plot, font);
    const runs::Histogram& h = look.histogram;
    auto* bars = new QCPBars(plot.xAxis, plot.yAxis);
    // The width counts in axis units, so each bar covers its whole bin at any size of the plot.
    bars->setWidthType(QCPBars::wtPlotCoords);
    bars->setWidth(h.width);
    bars->setPen(QPen(BarOutline, 0));
    bars->setBrush(BarFill);
    // Rectangles along the pixels: each outline a sharp line between neighbours, however narrow the bars.
    bars->setAntialiased(false);
    int highest = 0;
    QVector<double> keys;
    QVector<double> counts;
    for (std::size_t i = 0; i < h.counts.size(); ++i) {
        // Bars are centred on their key: a bin from 10 to 12 gets key 11.
        keys.append(h.edge(i) + h.width / 2);
        counts.append(h.counts[i]);
        highest = std::max(highest, h.counts[i]);
    }
    // True says that the keys already rise, which they do as the bins are taken in order.
    bars->setData(keys, counts, true);

    // The value axis takes in the bins and the limits.
    double left = h.counts.empty() ? 0.0 : h.first;
    double right = h.counts.empty() ? 1.0 : h.edge(h.counts.size());
    const runs::Limits& limits = look.limits;
    for (const auto& limit : {limits.low, limits.high}) {
        if (limit && std::isfinite(*limit)) {
            if (h.counts.empty() && limit == limits.low && !limits.high) {
                left = right = *limit;
            }
            left = std::min(left, *limit);
            right = std::max(right, *limit);
        }
    }
    // A range of no width could not be shown; the negation catches NaN as well.
    if (!(right > left)) {
        right = left + 1.0;
    }
    const double pad = (right - left) * HistogramPad;
    plot.xAxis->setRange(left - pad, right + pad);
    // As many edge labels as fit the width (less the count axis beside it), with room between them.
    const QFontMetrics metrics(font);
    const int decimals = DecimalsFor(h.width);
    // The wider of the two end labels counts, minus sign included, plus two digits of room between
    // neighbours.
    const int labelWidth = std::max(metrics.horizontalAdvance(QString::number(left - pad, 'f', decimals)),
                                    metrics.horizontalAdvance(QString::number(right + pad, 'f', decimals))) +
                           metrics.horizontalAdvance(QStringLiteral("00"));
    const int plotWidth = std::max(1, plot.width() - 3 * metrics.height());
    auto edges = QSharedPointer<EdgeTicker>::create();
    // With 355 pixels left and labels of 45, integer division allows 7 ticks.
    edges->set(h.width, plotWidth / std::max(1, labelWidth));
    plot.xAxis->setTicker(edges);
    plot.xAxis->setNumberPrecision(decimals);
    plot.xAxis->setLabel(look.valueTitle);

    // Whole numbers of runs, from 0 to a tick above the tallest bar.
    const double yStep = StepFor(0.0, highest + 1, 1.0, MaxCountTicks);
    auto steps = QSharedPointer<QCPAxisTickerFixed>::create();
    steps->setTickStep(yStep);
    // Keeps the step exactly as set. Another strategy could change it, and the decimals chosen for
    // it would no longer fit.
    steps->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    plot.yAxis->setTicker(steps);
    plot.yAxis->setNumberPrecision(0);
    // For a tallest bar of 7 the step is 2, and 7.5 rounds up to 8. With no runs the axis goes
    // from 0 to 1.
    plot.yAxis->setRange(0.0, std::ceil((highest + 0.5) / yStep) * yStep);
    plot.yAxis->setLabel(look.countTitle);

    LimitLine(plot, limits.low, true, 2.0);
    LimitLine(plot, limits.high, true, 2.0);
}

// Only the top left corner of the box is used; nothing is fitted or clipped to its size. The
// picture has to be recorded for a box of this size and for the resolution of this painter's
// device.
void DrawRecordedPicture(QPainter& painter, const QRect& box, const QPicture& picture) {
    // Played back, a picture takes itself from the screen's resolution to the device's.
    painter.save();
    painter.translate(box.topLeft());
    painter.drawPicture(0, 0, picture);
    painter.restore();
}

QPicture RecordPlotPicture(QSize box, int deviceDpi, const std::function<void(QCustomPlot&, const QFont&)>& setUp,
                           qreal points) {
    return RecordForPrint(box, deviceDpi, points, setUp);
}

// The look is captured by reference, which is enough as the set-up has finished running when this
// returns.
QPicture RecordHistogramPicture(QSize box, int deviceDpi, const HistogramLook& look, qreal points) {
    return RecordForPrint(box, deviceDpi, points,
                          [&look](QCustomPlot& plot, const QFont& font) { ShowHistogram(plot, look, font); });
}

QPicture RecordCurvesPicture(QSize box, int deviceDpi, const CurvesLook& look, qreal points) {
    return RecordForPrint(box, deviceDpi, points,
                          [&look](QCustomPlot& plot, const QFont& font) { ShowCurves(plot, look, font); });
}

// Reads the axis range but does not change it, so the range has to be set first.
void RoundAxisSteps(QCPAxis& axis, int ticks) {
    const QCPRange range = axis.range();
    const NiceScale scale = NiceScaleFor(range.lower, range.upper, ticks);
    // Without a usable scale the axis keeps the ticker it had.
    if (!(scale.high > scale.low) || scale.ticks < 2) {
        return;
    }
    // The ticks include both ends, so there is one step fewer: 0 to 10 with 6 ticks gives steps of
    // 2.
    const double step = (scale.high - scale.low) / (scale.ticks - 1);
    auto steps = QSharedPointer<QCPAxisTickerFixed>::create();
    steps->setTickStep(step);
    steps->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    axis.setTicker(steps);
    axis.setNumberFormat(QStringLiteral("f"));
    axis.setNumberPrecision(DecimalsFor(step));
}

// Like RecordPlotPicture, but takes the resolution from the painter and plays the recording back
// at once.
void DrawPlotPicture(QPainter& painter, const QRect& box, const std::function<void(QCustomPlot&, const QFont&)>& setUp,
                     qreal points) {
    DrawForPrint(painter, box, points, setUp);
}

void DrawHistogramPicture(QPainter& painter, const QRect& box, const HistogramLook& look, qreal points) {
    DrawForPrint(painter, box, points,
                 [&look](QCustomPlot& plot, const QFont& font) { ShowHistogram(plot, look, font); });
}

void DrawCurvesPicture(QPainter& painter, const QRect& box, const CurvesLook& look, qreal points) {
    DrawForPrint(painter, box, points, [&look](QCustomPlot& plot, const QFont& font) { ShowCurves(plot, look, font); });
}

void ShowCurves(QCustomPlot& plot, const CurvesLook& look, const QFont& font) {
    {
        StyleAxes(plot, font);
        double longest = 0.0;
        // Both bounds start at 0, so the value axis takes in zero: a curve between 20 and 50 is
        // scaled for 0 to 50.
        double lowest = 0.0;
        double highest = 0.0;
        for (std::size_t k = 0; k < look.curves.size(); ++k) {
            const RunCurve& curve = look.curves[k];
            QCPGraph* graph = plot.addGraph();
            // The last run stands out; the ones before it lie behind in a lighter tone.
            graph->setPen(QPen(k + 1 == look.curves.size() ? CurveColour : EarlierCurveColour, 1.5));
            QVector<QCPGraphData> points;
            points.reserve(static_cast<qsizetype>(curve.size()));
            for (const QPointF& p : curve) {
                // Points that are not finite are left out of the graph and of the bounds; the line
                // joins the points on either side.
                if (std::isfinite(p.x()) && std::isfinite(p.y())) {
                    points.append(QCPGraphData(p.x(), p.y()));
                    longest = std::max(longest, p.x());
                    lowest = std::min(lowest, p.y());
                    highest = std::max(highest, p.y());
                }
            }
            // False makes the container sort the points by time, so a curve need not come in
            // order.
            graph->data()->set(points, false);
        }
        // The limits widen the range, so that their lines lie within the picture even when no
        // curve reaches them.
        for (const auto& limit : {look.limits.low, look.limits.high}) {
            if (limit && std::isfinite(*limit)) {
                lowest = std::min(lowest, *limit);
                highest = std::max(highest, *limit);
            }
        }
        const NiceScale values = AutoValueScale(lowest, highest);
        auto valueSteps = QSharedPointer<QCPAxisTickerFixed>::create();
        // The floor of 1 keeps a scale with a single tick from dividing by zero.
        const double valueStep = (values.high - values.low) / std::max(1, values.ticks - 1);
        valueSteps->setTickStep(valueStep);
        valueSteps->setScaleStrategy(QCPAxisTickerFixed::ssNone);
        plot.yAxis->setTicker(valueSteps);
        plot.yAxis->setNumberPrecision(DecimalsFor(valueStep));
        plot.yAxis->setRange(values.low, values.high);
        plot.yAxis->setLabel(look.valueTitle);
        // Seconds at round steps, each written with the decimals its step needs.
        const NiceScale times = NiceScaleFor(0.0, longest > 0.0 ? longest : 1.0, 8);
        plot.xAxis->setRange(0.0, times.high);
        // Has to follow setRange, as the steps are worked out from the range the axis has now.
        RoundAxisSteps(*plot.xAxis, 8);
        plot.xAxis->setLabel(look.timeTitle);
        LimitLine(plot, look.limits.low, false, 1.5);
        LimitLine(plot, look.limits.high, false, 1.5);
    }
}

QPicture RecordControlChartPicture(QSize box, int deviceDpi, const ControlChartLook& look, qreal points) {
    return RecordForPrint(box, deviceDpi, points,
                          [&look](QCustomPlot& plot, const QFont& font) { ShowControlChart(plot, look, font); });
}

void ShowControlChart(QCustomPlot& plot, const ControlChartLook& look, const QFont& font) {
    plot.clearPlottables();
    plot.clearItems();
    StyleAxes(plot, font);
    // Runs and values are paired by index; whatever the longer list has beyond the shorter is
    // ignored.
    const std::size_t n = std::min(look.runs.size(), look.values.size());
    QVector<double> keys;
    QVector<double> values;
    double lowest = 0.0;
    double highest = 0.0;
    bool any = false;
    // The first finite value sets both bounds, so zero is not forced into the range as it is for
    // the curves: values near 500 fill the height of the chart.
    const auto take = [&](double v) {
        if (std::isfinite(v)) {
            lowest = any ? std::min(lowest, v) : v;
            highest = any ? std::max(highest, v) : v;
            any = true;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        keys.append(look.runs[i]);
        // A value that is NaN stays in the graph, where QCustomPlot breaks the line, but does not
        // touch the bounds.
        values.append(look.values[i]);
        take(look.values[i]);
    }
    QCPGraph* line = plot.addGraph();
    line->setPen(QPen(CurveColour, 1.5));
    line->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, CurveColour, CurveColour, 5));
    line->setData(keys, values, true);
    if (look.chart) {
        QVector<double> beyondKeys;
        QVector<double> beyondValues;
        for (const std::size_t i : look.chart->beyond) {
            // The indexes come with the chart and may have been worked out on more runs than are
            // drawn, so each is checked before use.
            if (i < n) {
                beyondKeys.append(look.runs[i]);
                beyondValues.append(look.values[i]);
            }
        }
        // A second graph without a line, added after the first, so its larger discs cover the
        // smaller ones of the same runs.
        QCPGraph* beyond = plot.addGraph();
        beyond->setLineStyle(QCPGraph::lsNone);
        beyond->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, BeyondColour, BeyondColour, 9));
        beyond->setData(beyondKeys, beyondValues, true);
        // Solid and dotted lines tell the centre and the control limits from the dashed limits of
        // the test.
        const auto level = [&plot](double at, const QColor& colour, Qt::PenStyle style) {
            auto* l = new QCPItemStraightLine(&plot);
            l->setPen(QPen(colour, 1.5, style));
            l->point1->setCoords(0.0, at);
            l->point2->setCoords(1.0, at);
        };
        level(look.chart->centre, CentreColour, Qt::SolidLine);
        level(look.chart->lower, ControlColour, Qt::DotLine);
        level(look.chart->upper, ControlColour, Qt::DotLine);
        // The lines do not widen the axis by themselves; the control limits have to be taken into
        // the bounds here.
        take(look.chart->lower);
        take(look.chart->upper);
    }
    for (const auto& limit : {look.limits.low, look.limits.high}) {
        if (limit && std::isfinite(*limit)) {
            take(*limit);
        }
    }
    LimitLine(plot, look.limits.low, false, 2.0);
    LimitLine(plot, look.limits.high, false, 2.0);
    // Nothing finite was found, neither value nor limit: 0 to 1 gives the axis something to show.
    if (!any) {
        lowest = 0.0;
        highest = 1.0;
    }
    const NiceScale scale = AutoValueScale(lowest, highest);
    plot.yAxis->setRange(scale.low, scale.high);
    RoundAxisSteps(*plot.yAxis, 6);
    plot.yAxis->setLabel(look.valueTitle);
    const double first = n > 0 ? look.runs.front() : 1.0;
    const double last = n > 0 ? look.runs[n - 1] : 1.0;
    // Half a run of room on either side: runs 1 to 20 give 0.5 to 20.5, and a single run 5 gives
    // 4.5 to 5.5. Without runs the axis shows the place of run 1.
    plot.xAxis->setRange(first - 0.5, std::max(first + 0.5, last + 0.5));
    auto wholeRuns = QSharedPointer<QCPAxisTickerFixed>::create();
    // Unit 1 keeps the ticks on whole run numbers. For runs 1 to 20, step 2 would give 10 ticks,
    // over the 8 allowed, so the step is 5.
    wholeRuns->setTickStep(StepFor(first, last + 1.0, 1.0, 8));
    wholeRuns->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    plot.xAxis->setTicker(wholeRuns);
    plot.xAxis->setNumberPrecision(0);
    plot.xAxis->setLabel(look.runTitle);
}

}  // namespace tz::app
