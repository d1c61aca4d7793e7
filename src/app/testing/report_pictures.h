#pragma once

#include "runs/control_chart.h"
#include "runs/histogram.h"
#include "runs/statistics.h"

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QCPAxis;
class QCustomPlot;
class QPainter;
class QPicture;

namespace tz::app {

// A batch's peaks as a histogram: the bins, the limits the peaks were judged against and the axes' titles.
struct HistogramLook {
    runs::Histogram histogram;
    runs::Limits limits;
    QString valueTitle;  // "Peak [N]"
    QString countTitle;  // "Count"
};

// One run's force over the seconds from its start.
using RunCurve = std::vector<QPointF>;

// The curves of runs with their limits and the axes' titles.
struct CurvesLook {
    std::vector<RunCurve> curves;
    runs::Limits limits;
    QString timeTitle;   // "Time [s]"
    QString valueTitle;  // "Force [N]"
};

// The chosen result of each run of a batch in order, as an individuals control chart: the values, the centre
// line, the control limits (absent below two values), the result's own limits, the values beyond the control
// limits marked.
struct ControlChartLook {
    std::vector<double> runs;    // run numbers, as the table shows them
    std::vector<double> values;  // the result of each run
    std::optional<runs::ControlChart> chart;
    runs::Limits limits;
    QString valueTitle;  // "Break [N]"
    QString runTitle;    // "Run number"
};

// Makes `plot` show the control chart: the values joined in order, the centre line, the control limits
// dotted, the result's limits dashed as in the histogram, the points beyond the control limits in red.
void ShowControlChart(QCustomPlot& plot, const ControlChartLook& look, const QFont& font);
[[nodiscard]] QPicture RecordControlChartPicture(QSize box, int deviceDpi, const ControlChartLook& look,
                                                 qreal points = 9.0);

// Makes `plot` show the histogram: a bar for each bin, outlined so that equal neighbours stay two bars, the
// limits as dashed lines, whole numbers on the count axis and bin edges on the value axis, as many as fit
// the plot's width in `font`. The plot is drawn again at its next replot.
void ShowHistogram(QCustomPlot& plot, const HistogramLook& look, const QFont& font);

// The same pictures for print: drawn into `painter` over `box` (in the painter's units), with texts of
// `points` points on the painter's device whatever its resolution.
void DrawHistogramPicture(QPainter& painter, const QRect& box, const HistogramLook& look, qreal points = 9.0);
void DrawCurvesPicture(QPainter& painter, const QRect& box, const CurvesLook& look, qreal points = 9.0);
// Any plot for print: `setUp` makes a plot of the box's size show what is drawn, its texts in the font it is
// given; the plot is then drawn into `painter` over `box` as vectors.
void DrawPlotPicture(QPainter& painter, const QRect& box, const std::function<void(QCustomPlot&, const QFont&)>& setUp,
                     qreal points = 9.0);

// The same, recorded for a box of `box` pixels on a device of `deviceDpi` dots an inch, to be drawn later
// (by DrawRecordedPicture, on any thread): the plots themselves are widgets, made on the UI thread only.
[[nodiscard]] QPicture RecordHistogramPicture(QSize box, int deviceDpi, const HistogramLook& look, qreal points = 9.0);
[[nodiscard]] QPicture RecordCurvesPicture(QSize box, int deviceDpi, const CurvesLook& look, qreal points = 9.0);
[[nodiscard]] QPicture RecordPlotPicture(QSize box, int deviceDpi,
                                         const std::function<void(QCustomPlot&, const QFont&)>& setUp,
                                         qreal points = 9.0);
void DrawRecordedPicture(QPainter& painter, const QRect& box, const QPicture& picture);

// Makes `plot` show the curves with their limits, the time at round steps.
void ShowCurves(QCustomPlot& plot, const CurvesLook& look, const QFont& font);

// Ticks of `axis` at a round step (1, 2, 2.5 or 5 times a power of ten) over its range, about `ticks` of
// them, each written with the decimals the step needs (0.25, not 0.3).
void RoundAxisSteps(QCPAxis& axis, int ticks);

}  // namespace tz::app
