// The ways QCustomPlot offers to draw the Chart page's frame cheaply, side by side, in a widget of the chart
// view's size (552 x 420), in CPU time of the user-interface thread per frame (median and worst).
// The frame: one minute of a noisy force signal at 100 samples a second as the minimum and maximum of each of
// 440 pixel columns (880 points), moving by one column's time per frame as the live chart does; a date-time
// axis (7 ticks, "hh:mm:ss"), a value axis with a title, grid, a legend at the top, two dashed threshold lines
// with their translucent hysteresis bands, and round markers on the highest and lowest point with a text each.
// "update" (new points and axis ranges), "whole frame" (update and the repaint into the window's buffer),
// "repaint alone", then the variants: antialiasing, fast polylines, label cache, a buffered layer of its own
// for the live parts. Peak RSS is printed at the end. (The Chart page itself is measured by bench_chart_page.)
// The process is pinned to one core unless --all-cores is given.
// Usage: bench_chart_libraries [--frames N] [--png-dir DIR] [--all-cores]
// --png-dir saves one frame there as qcustomplot.png.

#include "frame_timing.h"
#include "userfile/user_file.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QBuffer>

#include <sched.h>
#include <sys/resource.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ViewWidth = 552;  // the Chart view's size in the main window
constexpr int ViewHeight = 420;
constexpr int Columns = 440;  // the plot area's width in pixel columns
constexpr double SpanMs = 60'000.0;
constexpr double ColumnMs = SpanMs / Columns;
constexpr double SampleMs = 10.0;  // 100 samples a second

// As the Chart page draws them.
constexpr unsigned CurveColour = 0x1F5FBF;
constexpr unsigned P1Colour = 0xE08A00;
constexpr unsigned P2Colour = 0xC0392B;
constexpr int BandAlpha = 45;
constexpr unsigned HighestColour = 0xC0392B;
constexpr unsigned LowestColour = 0x1E8449;
constexpr qreal MarkerSize = 9.0;
constexpr int ValueTicks = 6;
constexpr double AutoRangeMargin = 0.05;
constexpr std::array<double, 2> Levels{500.0, 800.0};
constexpr double Hysteresis = 10.0;
const QString SeriesName = QStringLiteral("Pomiar");
const QString TimeTitle = QStringLiteral("Czas");
const QString ValueTitle = QStringLiteral("Wartość [N]");

QColor colour(unsigned value, int alpha = 255) {
    return QColor(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>(value & 0xFF), alpha);
}

using tz::bench::Figures;
using tz::bench::timeFrames;

void print(const char* what, const Figures& f) {
    std::printf("  %-52s median %7.3f ms   worst %7.3f ms\n", what, f.medianMs, f.worstMs);
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Point {
    double timeMs;
    double value;
};

// One frame's content: what the decimation of the history gives the Chart page.
struct Frame {
    double startMs = 0.0;
    double endMs = 0.0;
    std::vector<Point> points;  // the lowest and highest sample of each column, in the order they came
    Point highest{};
    Point lowest{};
    double axisLow = 0.0;
    double axisHigh = 1.0;
    int axisTicks = ValueTicks;
    int axisDecimals = 0;
};

// The axis range the page picks: the curve's extremes with a margin, rounded to readable ticks.
void niceScale(Frame& f) {
    const double margin = (f.highest.value - f.lowest.value) * AutoRangeMargin;
    const double low = f.lowest.value - margin;
    const double high = f.highest.value + margin;
    const double rough = (high - low) / (ValueTicks - 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude * 10.0;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (rough <= factor * magnitude) {
            step = factor * magnitude;
            break;
        }
    }
    f.axisLow = std::floor(low / step) * step;
    f.axisHigh = std::ceil(high / step) * step;
    f.axisTicks = static_cast<int>(std::lround((f.axisHigh - f.axisLow) / step)) + 1;
    f.axisDecimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

// A load cell under a repeated load, with noise; the columns' extremes are made beforehand so that both
// libraries are timed on their own work only.
class Signal {
public:
    Signal(double originMs, int columns) : originMs_(originMs) {
        std::mt19937 random(1);
        std::normal_distribution<double> noise(0.0, 6.0);
        const auto samples = static_cast<std::size_t>(columns * ColumnMs / SampleMs) + 1;
        std::vector<double> values(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            const double t = static_cast<double>(i) * SampleMs / 1000.0;
            values[i] =
                560.0 + 230.0 * std::sin(t * 2.0 * M_PI / 17.0) + 60.0 * std::sin(t * 2.0 * M_PI / 3.1) + noise(random);
        }
        columns_.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const auto first = static_cast<std::size_t>(std::ceil(c * ColumnMs / SampleMs));
            const auto last = std::min(samples, static_cast<std::size_t>(std::ceil((c + 1) * ColumnMs / SampleMs)));
            std::size_t lo = first;
            std::size_t hi = first;
            for (std::size_t i = first; i < last; ++i) {
                lo = values[i] < values[lo] ? i : lo;
                hi = values[i] > values[hi] ? i : hi;
            }
            const Point a{originMs + static_cast<double>(std::min(lo, hi)) * SampleMs, values[std::min(lo, hi)]};
            const Point b{originMs + static_cast<double>(std::max(lo, hi)) * SampleMs, values[std::max(lo, hi)]};
            columns_.push_back({a, b});
        }
    }

    int columns() const { return static_cast<int>(columns_.size()); }

    // Frame n shows the minute ending n columns after the first full minute.
    void frame(int n, Frame& f) const {
        const int first = n % (columns() - Columns);
        f.startMs = originMs_ + first * ColumnMs;
        f.endMs = f.startMs + SpanMs;
        f.points.clear();
        f.highest = f.lowest = columns_[static_cast<std::size_t>(first)][0];
        for (int c = first; c < first + Columns; ++c) {
            for (const Point& p : columns_[static_cast<std::size_t>(c)]) {
                f.points.push_back(p);
                f.highest = p.value > f.highest.value ? p : f.highest;
                f.lowest = p.value < f.lowest.value ? p : f.lowest;
            }
        }
        niceScale(f);
    }

private:
    double originMs_;
    std::vector<std::array<Point, 2>> columns_;
};

QString caption(const char* name, double value) {
    return QString::fromLatin1(name) + QLatin1Char(' ') + QString::number(value, 'f', 2) + QStringLiteral(" N");
}

// The label beside a marker, inside the plot area, as the page places it.
QPointF labelPlace(QPointF at, QSizeF box, const QRectF& area, bool above) {
    const qreal x =
        std::clamp(at.x() - box.width() / 2, area.left(), std::max(area.left(), area.right() - box.width()));
    const qreal y = std::clamp(above ? at.y() - box.height() - 4 : at.y() + 4, area.top(),
                               std::max(area.top(), area.bottom() - box.height()));
    return {x, y};
}

// The same frame with QCustomPlot's own parts: graphs for the curve, the thresholds (so that they have their
// legend entries, as on the page) and the markers, rectangles for the bands, texts for the peaks' labels.
class QCustomPlotFrame {
public:
    QCustomPlotFrame(double fromMs, double toMs) {
        plot.resize(ViewWidth, ViewHeight);
        QLocale numbers = QLocale::system();
        numbers.setNumberOptions(QLocale::OmitGroupSeparator);
        plot.setLocale(numbers);
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
        ticker->setTickCount(7);
        plot.xAxis->setTicker(ticker);
        plot.xAxis->setLabel(TimeTitle);
        plot.yAxis->setLabel(ValueTitle);
        plot.yAxis->setNumberFormat(QStringLiteral("f"));
        plot.yAxis->ticker()->setTickCount(ValueTicks);
        // Solid light grid lines, as the Chart page draws them; QCustomPlot's own are dotted.
        for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
            axis->grid()->setPen(QPen(QColor(0xD9, 0xD9, 0xD9), 1.0));
        }

        // The legend in a row of its own above the plot, its entries side by side, as on the Chart page.
        plot.legend->setVisible(true);
        plot.legend->setFillOrder(QCPLegend::foColumnsFirst);
        plot.legend->setBorderPen(Qt::NoPen);
        plot.plotLayout()->insertRow(0);
        plot.plotLayout()->addElement(0, 0, plot.legend);
        plot.plotLayout()->setRowStretchFactor(0, 0.001);
        plot.legend->setMargins(QMargins(4, 4, 4, 0));

        const unsigned thresholdColours[] = {P1Colour, P2Colour};
        for (std::size_t k = 0; k < Levels.size(); ++k) {
            const double y = Levels[k];
            // The band's ends follow the plot area; only its levels are in the values' units.
            auto* band = new QCPItemRect(&plot);
            band->setLayer(QStringLiteral("grid"));
            band->topLeft->setTypeX(QCPItemPosition::ptAxisRectRatio);
            band->bottomRight->setTypeX(QCPItemPosition::ptAxisRectRatio);
            band->topLeft->setCoords(0.0, y + Hysteresis);
            band->bottomRight->setCoords(1.0, y - Hysteresis);
            band->setPen(Qt::NoPen);
            band->setBrush(colour(thresholdColours[k], BandAlpha));
            QCPGraph* line = plot.addGraph();
            line->setName(k == 0 ? QStringLiteral("P1") : QStringLiteral("P2"));
            QPen dashed(colour(thresholdColours[k]), 1.0, Qt::DashLine);
            dashed.setCosmetic(true);
            line->setPen(dashed);
            line->setData({fromMs / 1000.0, toMs / 1000.0}, {y, y}, true);
        }
        curve = plot.addGraph();
        curve->setName(SeriesName);
        QPen curvePen(colour(CurveColour), 1.0);
        curvePen.setCosmetic(true);
        curve->setPen(curvePen);
        for (std::size_t k = 0; k < markers.size(); ++k) {
            const QColor c = colour(k == 0 ? HighestColour : LowestColour);
            markers[k] = plot.addGraph();
            markers[k]->setLineStyle(QCPGraph::lsNone);
            markers[k]->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::white), c, MarkerSize));
            markers[k]->removeFromLegend();
            labels[k] = new QCPItemText(&plot);
            labels[k]->setColor(c);
            labels[k]->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
            labels[k]->position->setType(QCPItemPosition::ptAbsolute);
            labels[k]->setClipToAxisRect(false);
        }
    }

    // Keys are seconds, as the date-time ticker counts them.
    void setPoints(const Frame& f, double shiftMs = 0.0) {
        buffer_.resize(static_cast<qsizetype>(f.points.size()));
        for (std::size_t k = 0; k < f.points.size(); ++k) {
            buffer_[static_cast<qsizetype>(k)] =
                QCPGraphData((f.points[k].timeMs - shiftMs) / 1000.0, f.points[k].value);
        }
        curve->data()->set(buffer_, true);
        const Point peaks[] = {f.highest, f.lowest};
        const char* names[] = {"Maks.", "Min."};
        const QRectF area = plot.axisRect()->rect();
        for (std::size_t k = 0; k < markers.size(); ++k) {
            const double key = (peaks[k].timeMs - shiftMs) / 1000.0;
            markers[k]->setData({key}, {peaks[k].value}, true);
            const QString text = caption(names[k], peaks[k].value);
            if (labels[k]->text() != text) {
                labels[k]->setText(text);
            }
            const QPointF at(plot.xAxis->coordToPixel(key), plot.yAxis->coordToPixel(peaks[k].value));
            const QSizeF box = QFontMetricsF(labels[k]->font()).size(0, text);
            const QPointF pos = labelPlace(at, box, area, k == 0);
            labels[k]->position->setCoords(pos.x(), pos.y());
        }
    }

    void update(const Frame& f) {
        plot.xAxis->setRange(f.startMs / 1000.0, f.endMs / 1000.0);
        if (plot.yAxis->range().lower != f.axisLow || plot.yAxis->range().upper != f.axisHigh) {
            plot.yAxis->setNumberPrecision(f.axisDecimals);
            plot.yAxis->ticker()->setTickCount(f.axisTicks);
            plot.yAxis->setRange(f.axisLow, f.axisHigh);
        }
        setPoints(f);
    }

    void replot() { plot.replot(QCustomPlot::rpImmediateRefresh); }
    int plotColumns() const { return plot.axisRect()->width(); }

    QCustomPlot plot;
    QCPGraph* curve = nullptr;
    std::array<QCPGraph*, 2> markers{};
    std::array<QCPItemText*, 2> labels{};

private:
    QVector<QCPGraphData> buffer_;
};

bool savePng(QWidget& widget, const QString& dir, const char* name) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    widget.grab().save(&buffer, "PNG");
    const std::string path = (dir + QLatin1Char('/') + QString::fromLatin1(name)).toStdString();
    const tz::userfile::FileResult written =
        tz::userfile::WriteUserFile(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    if (!written.ok()) {
        std::fprintf(stderr, "bench_chart_libraries: %s\n", written.message.c_str());
        return false;
    }
    std::printf("saved %s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 100;
    bool allCores = false;
    QString pngDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--all-cores") == 0) {
            allCores = true;
        } else if (std::strcmp(argv[i], "--png-dir") == 0 && i + 1 < argc) {
            pngDir = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_chart_libraries [--frames N] [--png-dir DIR] [--all-cores]\n");
            return 2;
        }
    }
    tz::bench::PrepareFrameBench(allCores);
    QApplication application(argc, argv);

    // Every timed loop moves on from where the one before stopped, so no frame repeats the last one's data.
    constexpr int Loops = 14;
    const double originMs = std::floor(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0) * 1000.0;
    const Signal signal(originMs, Columns + frames * Loops + 1);
    const double fromMs = originMs - SpanMs;
    const double toMs = originMs + signal.columns() * ColumnMs + SpanMs;
    Frame frame;
    int next = 0;
    const auto advance = [&] { signal.frame(next++, frame); };
    // The picture both libraries are saved at.
    Frame shown;
    signal.frame(Columns / 2, shown);

    std::printf("frames %d, points per frame %d, view %d x %d px, peak RSS before the charts %.1f MB\n", frames,
                2 * Columns, ViewWidth, ViewHeight, peakRssMb());

    {
        QCustomPlotFrame custom(fromMs, toMs);
        custom.plot.show();
        advance();
        custom.update(frame);
        QCoreApplication::processEvents();
        custom.replot();
        std::printf("QCustomPlot (plot area %d columns)\n", custom.plotColumns());
        const auto whole = [&] {
            advance();
            custom.update(frame);
            custom.replot();
        };
        print("update", timeFrames(frames, [&] {
                  advance();
                  custom.update(frame);
              }));
        print("whole frame (update + replot, immediate refresh)", timeFrames(frames, whole));
        print("repaint alone (the buffers onto the widget)", timeFrames(frames, [&] { custom.plot.repaint(); }));
        print("replot alone (same data, all layers drawn again)", timeFrames(frames, [&] { custom.replot(); }));

        // The defaults antialias the graphs and items but not grid and axes.
        custom.plot.setAntialiasedElements(QCP::aeAll);
        print("whole frame, everything antialiased", timeFrames(frames, whole));
        custom.plot.setAntialiasedElements(QCP::aeNone);
        custom.plot.setNotAntialiasedElements(QCP::aePlottables);
        print("whole frame, graphs not antialiased", timeFrames(frames, whole));
        custom.plot.setPlottingHint(QCP::phFastPolylines, true);
        print("whole frame, graphs not antialiased, fast polylines", timeFrames(frames, whole));
        custom.plot.setNotAntialiasedElements(QCP::aeNone);
        print("whole frame, fast polylines", timeFrames(frames, whole));
        custom.plot.setPlottingHint(QCP::phFastPolylines, false);
        custom.plot.setPlottingHint(QCP::phCacheLabels, false);
        print("whole frame, tick labels not cached", timeFrames(frames, whole));
        custom.plot.setPlottingHint(QCP::phCacheLabels, true);

        if (!pngDir.isEmpty()) {
            custom.update(shown);
            custom.replot();
            if (!savePng(custom.plot, pngDir, "qcustomplot.png")) {
                return 1;
            }
        }

        // The curve, markers and labels in a layer with its own buffer, drawn again alone while the axes, grid,
        // bands and legend keep theirs: only possible while both axes stand still, so here the new values are
        // drawn at the times of one fixed frame.
        custom.plot.addLayer(QStringLiteral("live"), custom.plot.layer(QStringLiteral("main")), QCustomPlot::limAbove);
        QCPLayer* live = custom.plot.layer(QStringLiteral("live"));
        live->setMode(QCPLayer::lmBuffered);
        custom.curve->setLayer(live);
        for (std::size_t k = 0; k < custom.markers.size(); ++k) {
            custom.markers[k]->setLayer(live);
            custom.labels[k]->setLayer(live);
        }
        advance();
        custom.update(frame);
        custom.replot();
        const double fixedStartMs = frame.startMs;
        print("whole frame, axes still, whole replot", timeFrames(frames, [&] {
                  advance();
                  custom.setPoints(frame, frame.startMs - fixedStartMs);
                  custom.replot();
              }));
        print("whole frame, axes still, only the live layer", timeFrames(frames, [&] {
                  advance();
                  custom.setPoints(frame, frame.startMs - fixedStartMs);
                  live->replot();
                  custom.plot.repaint();
              }));
        std::printf("  peak RSS %.1f MB\n", peakRssMb());
    }
    return 0;
}
