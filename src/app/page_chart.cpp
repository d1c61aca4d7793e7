#include "app/page_chart.h"

#include "app/chart_curve_item.h"
#include "app/dialogs.h"
#include "app/error_box.h"
#include "app/window_layout.h"
#include "lang/translator.h"
#include "userfile/user_file.h"
#include "widgets/layout_shield.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

constexpr unsigned CurveColour = 0x1F5FBF;
constexpr unsigned P1Colour = 0xE08A00;
constexpr unsigned P2Colour = 0xC0392B;
constexpr int BandAlpha = 45;
constexpr unsigned HighestColour = 0xC0392B;
constexpr unsigned LowestColour = 0x1E8449;
constexpr qreal MarkerSize = 9.0;
constexpr unsigned RunPassedColour = 0x9ACD32;
constexpr unsigned RunFailedColour = 0xFD7C66;
// The marks of the last hour of runs at one a second; older ones make room.
constexpr std::size_t MaxRunMarks = 3600;
constexpr int ValueDigits = 6;  // as the live display writes the value
constexpr double AutoRangeMargin = 0.05;
constexpr int ValueTicks = 6;
constexpr int EditWidth = 70;
constexpr int ChartMargin = 4;
// The stacking height Qt Charts gives every series' item.
constexpr qreal SeriesStackHeight = 4.0;

// Message keys of the texts that change with the page's state.
constexpr char SeriesKey[] = "IDS_122";
constexpr char TimeAxisKey[] = "IDS_123";
constexpr char ValueAxisKey[] = "IDS_124";
constexpr char HighestKey[] = "IDS_125";
constexpr char LowestKey[] = "IDS_126";
constexpr char NoDataKey[] = "IDS_128";
constexpr char PausedKey[] = "IDS_130";
constexpr char FilterPngKey[] = "IDS_131";
constexpr char FilterCsvKey[] = "IDS_132";
constexpr char CannotWriteKey[] = "IDS_133";
constexpr char ReplaceKey[] = "IDS_134";
constexpr qint64 MaxRedrawIntervalMs = 1000;

// Ticks of the time axis and the form of their labels, per span.
struct TimeAxisLook {
    int ticks;
    const char* format;
};
constexpr std::array<TimeAxisLook, ChartPage::SpansMs.size()> TimeAxisLooks{
    {{6, "hh:mm:ss"}, {7, "hh:mm:ss"}, {6, "hh:mm"}, {7, "hh:mm"}}};
constexpr const char* SpanItems[] = {"10 s", "1 min", "10 min", "1 h"};

QColor colour(unsigned value, int alpha = 255) {
    QColor c = rgb(value);
    c.setAlpha(alpha);
    return c;
}

QString localTime(std::int64_t ms, bool withMilliseconds) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(withMilliseconds ? QStringLiteral("hh:mm:ss.zzz")
                                                                        : QStringLiteral("hh:mm:ss"));
}

// Decimals that tell ticks this far apart from one another.
int decimalsForInterval(double interval) {
    if (!(interval > 0.0)) {
        return 0;
    }
    return std::clamp(static_cast<int>(std::ceil(-std::log10(interval) - 1e-9)), 0, 6);
}

}  // namespace

QString UnitSymbol(const QString& unitItem) {
    return unitItem.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

ChartPage::ChartPage(Context context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("TabSheet_Chart"));
    buildControls();
    buildChart();
    retranslate();
}

ChartPage::~ChartPage() = default;

void ChartPage::buildControls() {
    auto* top = new QHBoxLayout();
    Label_ChartSpan = new QLabel(QStringLiteral("Zakres czasu"), this);
    Label_ChartSpan->setObjectName(QStringLiteral("Label_ChartSpan"));
    ComboBox_ChartSpan = new QComboBox(this);
    ComboBox_ChartSpan->setObjectName(QStringLiteral("ComboBox_ChartSpan"));
    for (const char* item : SpanItems) {
        ComboBox_ChartSpan->addItem(QString::fromLatin1(item));
    }
    ComboBox_ChartSpan->setCurrentIndex(DefaultSpanIndex);
    Label_ChartScale = new QLabel(QStringLiteral("Skala"), this);
    Label_ChartScale->setObjectName(QStringLiteral("Label_ChartScale"));
    ComboBox_ChartScale = new QComboBox(this);
    ComboBox_ChartScale->setObjectName(QStringLiteral("ComboBox_ChartScale"));
    ComboBox_ChartScale->addItems({QStringLiteral("Automatyczna"), QStringLiteral("Stała")});
    Edit_ChartMin = new QLineEdit(this);
    Edit_ChartMin->setObjectName(QStringLiteral("Edit_ChartMin"));
    Edit_ChartMin->setToolTip(QStringLiteral("Dolna granica skali"));
    Edit_ChartMax = new QLineEdit(this);
    Edit_ChartMax->setObjectName(QStringLiteral("Edit_ChartMax"));
    Edit_ChartMax->setToolTip(QStringLiteral("Górna granica skali"));
    for (QLineEdit* edit : {Edit_ChartMin, Edit_ChartMax}) {
        edit->setFixedWidth(EditWidth);
        edit->setEnabled(false);
        edit->setAutoFillBackground(true);
    }
    top->addWidget(Label_ChartSpan);
    top->addWidget(ComboBox_ChartSpan);
    top->addSpacing(12);
    top->addWidget(Label_ChartScale);
    top->addWidget(ComboBox_ChartScale);
    top->addWidget(Edit_ChartMin);
    top->addWidget(Edit_ChartMax);
    top->addStretch(1);

    auto* buttons = new QHBoxLayout();
    Button_ChartPause = new QPushButton(QStringLiteral("Pauza"), this);
    Button_ChartPause->setObjectName(QStringLiteral("Button_ChartPause"));
    Button_ChartPause->setCheckable(true);
    Button_ChartPng = new QPushButton(QStringLiteral("Zapisz PNG"), this);
    Button_ChartPng->setObjectName(QStringLiteral("Button_ChartPng"));
    Button_ChartCsv = new QPushButton(QStringLiteral("Zapisz CSV"), this);
    Button_ChartCsv->setObjectName(QStringLiteral("Button_ChartCsv"));
    Label_ChartCursor = new QLabel(this);
    Label_ChartCursor->setObjectName(QStringLiteral("Label_ChartCursor"));
    Label_ChartCursor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttons->addWidget(Button_ChartPause);
    buttons->addWidget(Button_ChartPng);
    buttons->addWidget(Button_ChartCsv);
    // The cursor's and the peaks' texts change with the mouse and with the frames: each in a place of its own
    // height, so that a new text does not lay out and repaint the whole window.
    const int lineHeight = fontMetrics().height() + 4;
    buttons->addWidget(new widgets::LayoutShield(Label_ChartCursor, lineHeight, this), 1);

    Label_ChartPeaks = new QLabel(this);
    Label_ChartPeaks->setObjectName(QStringLiteral("Label_ChartPeaks"));

    ChartView = new QChartView(this);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    // The view paints all of itself, so that a frame does not repaint the tab page and its frame below it.
    ChartView->setBackgroundBrush(palette().window());
    ChartView->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    ChartView->setMouseTracking(true);
    ChartView->viewport()->setMouseTracking(true);
    ChartView->viewport()->installEventFilter(this);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->addLayout(top);
    page->addLayout(buttons);
    page->addWidget(ChartView, 1);
    page->addWidget(new widgets::LayoutShield(Label_ChartPeaks, lineHeight, this));

    connect(ComboBox_ChartSpan, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    connect(ComboBox_ChartScale, &QComboBox::currentIndexChanged, this, [this](int index) {
        Edit_ChartMin->setEnabled(index == 1);
        Edit_ChartMax->setEnabled(index == 1);
        applyFixedRange();
    });
    connect(Edit_ChartMin, &QLineEdit::editingFinished, this, &ChartPage::applyFixedRange);
    connect(Edit_ChartMax, &QLineEdit::editingFinished, this, &ChartPage::applyFixedRange);
    connect(Button_ChartPause, &QPushButton::toggled, this, &ChartPage::setPaused);
    connect(Button_ChartPng, &QPushButton::clicked, this,
            [this] { exportWithDialog(FilterPngKey, ".png", &ChartPage::exportPng); });
    connect(Button_ChartCsv, &QPushButton::clicked, this,
            [this] { exportWithDialog(FilterCsvKey, ".csv", &ChartPage::exportCsv); });
}

void ChartPage::buildChart() {
    chart_ = new QChart();
    // In the view from the start, so that each series gets its item as it is added (the curve's item is
    // stacked by that order). The view gives up the chart it was made with but does not delete it.
    QChart* const madeWith = ChartView->chart();
    ChartView->setChart(chart_);
    delete madeWith;
    chart_->setBackgroundRoundness(0);
    // Value labels in the user's decimal separator, without grouping, which would not fit the axis.
    chart_->setLocalizeNumbers(true);
    QLocale labels = QLocale::system();
    labels.setNumberOptions(QLocale::OmitGroupSeparator);
    chart_->setLocale(labels);
    chart_->legend()->setAlignment(Qt::AlignTop);

    // The time axis stands still: its values are milliseconds before the frame's end, from minus the span to
    // 0, and only its labels tell the clock. An axis whose range moved at every frame made the chart lay out
    // every series and every label again, most of a frame's cost; the labels change only when their texts do.
    timeAxis_ = new QCategoryAxis(chart_);
    timeAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    timeAxis_->setTruncateLabels(false);
    // Room on the right for half of the last label, which stands on the plot's right edge.
    const int overhang = QFontMetrics(timeAxis_->labelsFont()).horizontalAdvance(QStringLiteral("00:00:00")) / 2;
    chart_->setMargins(QMargins(ChartMargin, ChartMargin, ChartMargin + overhang, ChartMargin));
    valueAxis_ = new QValueAxis(chart_);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    // Cosmetic pens draw the grid and the axis lines on the rasteriser's fast path; the theme's pens of one
    // unit width go through the stroker at every frame, for lines that are straight along the pixels anyway.
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(timeAxis_), static_cast<QAbstractAxis*>(valueAxis_)}) {
        QPen grid = axis->gridLinePen();
        grid.setCosmetic(true);
        axis->setGridLinePen(grid);
        QPen line = axis->linePen();
        line.setCosmetic(true);
        axis->setLinePen(line);
    }

    const auto attach = [this](QAbstractSeries* series) {
        chart_->addSeries(series);
        series->attachAxis(timeAxis_);
        series->attachAxis(valueAxis_);
    };
    const auto hideFromLegend = [this](QAbstractSeries* series) {
        for (QLegendMarker* marker : chart_->legend()->markers(series)) {
            marker->setVisible(false);
        }
    };

    const unsigned thresholdColours[] = {P1Colour, P2Colour};
    for (std::size_t k = 0; k < bands_.size(); ++k) {
        bandEdges_[2 * k] = new QLineSeries(chart_);
        bandEdges_[2 * k + 1] = new QLineSeries(chart_);
        bands_[k] = new QAreaSeries(bandEdges_[2 * k], bandEdges_[2 * k + 1]);
        bands_[k]->setBrush(colour(thresholdColours[k], BandAlpha));
        bands_[k]->setPen(Qt::NoPen);
        attach(bands_[k]);
        hideFromLegend(bands_[k]);
        thresholdLines_[k] = new QLineSeries(chart_);
        thresholdLines_[k]->setName(k == 0 ? QStringLiteral("P1") : QStringLiteral("P2"));
        QPen dashed(colour(thresholdColours[k]), 1.0, Qt::DashLine);
        dashed.setCosmetic(true);
        thresholdLines_[k]->setPen(dashed);
        attach(thresholdLines_[k]);
    }

    curveSeries_ = new QLineSeries(chart_);
    // A cosmetic pen of one pixel takes the rasteriser's fast path; wider pens go through the stroker.
    QPen curvePen(colour(CurveColour), 1.0);
    curvePen.setCosmetic(true);
    curveSeries_->setPen(curvePen);
    attach(curveSeries_);
    // The series gives the legend entry and the axes' mapping; the points are drawn by the item, at the series'
    // height, so that it lies over the bands and thresholds and, once stacked (see stackCurve), under the
    // markers.
    curveItem_ = new ChartCurveItem(chart_, curveSeries_, curvePen);
    curveItem_->setZValue(SeriesStackHeight);
    connect(chart_, &QChart::plotAreaChanged, this, [this] { curveItem_->placeChanged(); });

    highestMarker_ = new QScatterSeries(chart_);
    lowestMarker_ = new QScatterSeries(chart_);
    const std::pair<QScatterSeries*, unsigned> markers[] = {{highestMarker_, HighestColour},
                                                            {lowestMarker_, LowestColour}};
    for (const auto& [marker, c] : markers) {
        marker->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        marker->setMarkerSize(MarkerSize);
        marker->setColor(colour(c));
        marker->setBorderColor(Qt::white);
        attach(marker);
        hideFromLegend(marker);
    }
    for (std::size_t k = 0; k < runMarkers_.size(); ++k) {
        runMarkers_[k] = new QScatterSeries(chart_);
        runMarkers_[k]->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        runMarkers_[k]->setMarkerSize(MarkerSize);
        runMarkers_[k]->setColor(colour(k == 0 ? RunPassedColour : RunFailedColour));
        runMarkers_[k]->setBorderColor(Qt::black);
        attach(runMarkers_[k]);
        hideFromLegend(runMarkers_[k]);
    }
    highestLabel_ = new QGraphicsSimpleTextItem(chart_);
    lowestLabel_ = new QGraphicsSimpleTextItem(chart_);
    highestLabel_->setBrush(colour(HighestColour));
    lowestLabel_->setBrush(colour(LowestColour));
    highestLabel_->setZValue(10);
    lowestLabel_->setZValue(10);

    setThresholds(std::nullopt);
}

QString ChartPage::text(const char* key) const {
    return context_.translator.GetTextOrDefault(QString::fromLatin1(key));
}

void ChartPage::retranslate() {
    curveSeries_->setName(text(SeriesKey));
    timeAxis_->setTitleText(text(TimeAxisKey));
    updateUnit();
    // The peaks' texts follow at the next frame; a hidden page draws one when it is shown.
    if (isVisible()) {
        drawPeaks();
        drawRunMarks();
    }
}

QString ChartPage::unitSuffix() const {
    return unit_.isEmpty() ? QString() : QLatin1Char(' ') + unit_;
}

void ChartPage::updateUnit() {
    const QString unit = context_.unitList && context_.unitList->currentIndex() >= 0
                             ? UnitSymbol(context_.unitList->currentText())
                             : QString();
    const QString title =
        unit.isEmpty() ? text(ValueAxisKey) : text(ValueAxisKey) + QStringLiteral(" [") + unit + QLatin1Char(']');
    if (unit != unit_ || valueAxis_->titleText() != title) {
        unit_ = unit;
        valueAxis_->setTitleText(title);
    }
}

QString ChartPage::valueText(float value) const {
    return QString::fromStdString(numtext::FixedText(value, ValueDigits, context_.decimalPlaces, context_.separators));
}

void ChartPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    redraw();
}

void ChartPage::DisplayTick() {
    if (!isVisible() || isPaused()) {
        return;
    }
    // A frame moves the curve by one pixel column per column width of time; at the long spans a column is
    // seconds wide, and redrawing at every tick would cost time and show nothing new. The newest column
    // still grows, so a long span is redrawn at least once a second.
    const int spanIndex = std::clamp(ComboBox_ChartSpan->currentIndex(), 0, static_cast<int>(SpansMs.size()) - 1);
    const qreal columns = std::max<qreal>(1.0, chart_->plotArea().width());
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

void ChartPage::drawRunMarks() {
    std::array<QList<QPointF>, 2> points;
    for (const RunMark& mark : runMarks_) {
        if (mark.timeMs >= spanStartMs_ && mark.timeMs <= spanEndMs_) {
            points[mark.passed ? 0 : 1].append(QPointF(static_cast<qreal>(mark.timeMs - spanEndMs_), mark.peak));
        }
    }
    for (std::size_t k = 0; k < runMarkers_.size(); ++k) {
        if (runMarkers_[k]->points() != points[k]) {
            runMarkers_[k]->replace(points[k]);
        }
    }
}

void ChartPage::stackCurve() {
    // The chart gives its series their items at its first layout, after the curve's item was made, so they
    // all lie over it; the curve is put back under the first marker's item, over the bands and thresholds.
    if (curveStacked_) {
        return;
    }
    for (QGraphicsItem* item : chart_->childItems()) {
        const QGraphicsObject* object = item->toGraphicsObject();
        if (item != curveItem_ && item->zValue() == SeriesStackHeight && object &&
            object->inherits("ScatterChartItem")) {
            curveItem_->stackBefore(item);
            curveStacked_ = true;
            return;
        }
    }
}

void ChartPage::redraw() {
    sinceRedraw_.start();
    stackCurve();
    const int spanIndex = std::clamp(ComboBox_ChartSpan->currentIndex(), 0, static_cast<int>(SpansMs.size()) - 1);
    const std::int64_t span = SpansMs[static_cast<std::size_t>(spanIndex)];
    spanEndMs_ = pausedAtMs_.value_or(QDateTime::currentMSecsSinceEpoch());
    spanStartMs_ = spanEndMs_ - span;

    const int columns = std::max(1, static_cast<int>(chart_->plotArea().width()));
    history::DecimateSpan(history_, spanStartMs_, spanEndMs_, columns, curve_);
    std::vector<QPointF> points(curve_.points.size());
    for (std::size_t k = 0; k < curve_.points.size(); ++k) {
        points[k] = QPointF(curve_.points[k].timeMs - static_cast<double>(spanEndMs_), curve_.points[k].value);
    }
    curveItem_->setPoints(std::move(points));

    updateTimeAxis(spanIndex);
    updateUnit();
    updateValueAxis();
    drawThresholds();
    drawPeaks();
    drawRunMarks();
}

void ChartPage::updateTimeAxis(int spanIndex) {
    const TimeAxisLook& look = TimeAxisLooks[static_cast<std::size_t>(spanIndex)];
    const std::int64_t span = spanEndMs_ - spanStartMs_;
    // A tick at each end and evenly between, each labelled with the clock's time there.
    QStringList labels;
    std::vector<qreal> places;
    for (int k = 0; k < look.ticks; ++k) {
        const std::int64_t before = span - span * k / std::max(1, look.ticks - 1);
        places.push_back(static_cast<qreal>(-before));
        QString label = QDateTime::fromMSecsSinceEpoch(spanEndMs_ - before).toString(QString::fromLatin1(look.format));
        // The axis knows its categories by their labels. When the clock is put back (the end of summer time)
        // two ticks can read the same; an invisible space keeps them apart.
        while (labels.contains(label)) {
            label += QChar(0x200B);
        }
        labels.append(label);
    }
    if (timeAxis_->min() != static_cast<qreal>(-span) || timeAxis_->max() != 0.0) {
        timeAxis_->setRange(static_cast<qreal>(-span), 0.0);
    }
    if (labels == timeLabels_) {
        return;
    }
    timeLabels_ = labels;
    // Each label stands at the end of its category; the first category ends at the axis's left end.
    for (const QString& old : timeAxis_->categoriesLabels()) {
        timeAxis_->remove(old);
    }
    timeAxis_->setStartValue(places.front() - 1.0);
    for (std::size_t k = 0; k < places.size(); ++k) {
        timeAxis_->append(labels[static_cast<qsizetype>(k)], places[k]);
    }
}

void ChartPage::updateValueAxis() {
    double low = 0.0;
    double high = 1.0;
    int ticks = ValueTicks;
    if (fixedRange_) {
        std::tie(low, high) = *fixedRange_;
    } else if (curve_.highest && curve_.lowest) {
        low = curve_.lowest->value;
        high = curve_.highest->value;
        const double margin =
            high > low ? (high - low) * AutoRangeMargin : std::max(1.0, std::abs(high) * AutoRangeMargin);
        const NiceScale nice = NiceScaleFor(low - margin, high + margin, ValueTicks);
        low = nice.low;
        high = nice.high;
        ticks = nice.ticks;
    }
    // Every change of an axis makes the chart lay out every series again, so only a real change is passed on;
    // the rounded scale of the automatic range stays the same over most frames.
    if (valueAxis_->min() != low || valueAxis_->max() != high || valueAxis_->tickCount() != ticks) {
        // The format first: the labels are made when the range is set.
        const QString format = QStringLiteral("%.%1f").arg(decimalsForInterval((high - low) / std::max(1, ticks - 1)));
        if (valueAxis_->labelFormat() != format) {
            valueAxis_->setLabelFormat(format);
        }
        valueAxis_->setTickCount(ticks);
        valueAxis_->setRange(low, high);
    }
}

NiceScale NiceScaleFor(double low, double high, int ticks) {
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) {
        return {low, high, ticks};
    }
    const double rough = (high - low) / std::max(1, ticks - 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude * 10.0;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (rough <= factor * magnitude) {
            step = factor * magnitude;
            break;
        }
    }
    const double niceLow = std::floor(low / step) * step;
    const double niceHigh = std::ceil(high / step) * step;
    return {niceLow, niceHigh, static_cast<int>(std::lround((niceHigh - niceLow) / step)) + 1};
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
        // Showing a series shows its legend entry again; the band is told by its colour.
        for (QLegendMarker* marker : chart_->legend()->markers(bands_[k])) {
            marker->setVisible(false);
        }
    }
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
    const auto start = static_cast<qreal>(-span);
    const qreal end = 0.0;
    const auto finiteOrZero = [](float v) { return std::isfinite(v) ? static_cast<qreal>(v) : 0.0; };
    const qreal levels[] = {finiteOrZero(thresholds_->p1), finiteOrZero(thresholds_->p2)};
    const qreal h = std::abs(finiteOrZero(thresholds_->hysteresis));
    for (std::size_t k = 0; k < bands_.size(); ++k) {
        const qreal y = levels[k];
        thresholdLines_[k]->replace({QPointF(start, y), QPointF(end, y)});
        bandEdges_[2 * k]->replace({QPointF(start, y + h), QPointF(end, y + h)});
        bandEdges_[2 * k + 1]->replace({QPointF(start, y - h), QPointF(end, y - h)});
    }
}

void ChartPage::drawPeaks() {
    const auto place = [this](QScatterSeries* marker, QGraphicsSimpleTextItem* label,
                              const std::optional<history::Peak>& peak, const char* nameKey, bool above) {
        if (!peak) {
            if (marker->count() > 0) {
                marker->clear();
            }
            label->setVisible(false);
            return;
        }
        const QPointF at(static_cast<qreal>(peak->timeMs - spanEndMs_), peak->value);
        if (marker->count() != 1 || marker->at(0) != at) {
            marker->replace({at});
        }
        const QString caption = text(nameKey) + QLatin1Char(' ') + valueText(peak->value) + unitSuffix();
        if (label->text() != caption) {
            label->setText(caption);
        }
        const QPointF pos = chart_->mapToPosition(at, curveSeries_);
        const QRectF area = chart_->plotArea();
        const QRectF box = label->boundingRect();
        const qreal x =
            std::clamp(pos.x() - box.width() / 2, area.left(), std::max(area.left(), area.right() - box.width()));
        const qreal y = std::clamp(above ? pos.y() - box.height() - 4 : pos.y() + 4, area.top(),
                                   std::max(area.top(), area.bottom() - box.height()));
        label->setPos(x, y);
        label->setVisible(true);
    };
    place(highestMarker_, highestLabel_, curve_.highest, HighestKey, true);
    place(lowestMarker_, lowestLabel_, curve_.lowest, LowestKey, false);

    // The title says what the plot cannot: that it stands still.
    const QString title = isPaused() ? text(PausedKey) : QString();
    if (chart_->title() != title) {
        chart_->setTitle(title);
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

void ChartPage::showSpanCovering(std::int64_t ms) {
    const auto it = std::find_if(SpansMs.begin(), SpansMs.end(), [ms](std::int64_t span) { return span >= ms; });
    ComboBox_ChartSpan->setCurrentIndex(it == SpansMs.end() ? static_cast<int>(SpansMs.size()) - 1
                                                            : static_cast<int>(it - SpansMs.begin()));
}

void ChartPage::setPaused(bool paused) {
    if (paused == isPaused()) {
        return;
    }
    if (paused) {
        pausedAtMs_ = spanEndMs_ > 0 ? spanEndMs_ : QDateTime::currentMSecsSinceEpoch();
    } else {
        pausedAtMs_.reset();
    }
    if (Button_ChartPause->isChecked() != paused) {
        const QSignalBlocker block(Button_ChartPause);
        Button_ChartPause->setChecked(paused);
    }
    retranslate();
    redraw();
}

void ChartPage::applyFixedRange() {
    const bool fixed = ComboBox_ChartScale->currentIndex() == 1;
    std::optional<std::pair<double, double>> range;
    if (fixed) {
        const auto low = numtext::ReadDecimal(Edit_ChartMin->text().toStdString(), context_.separators);
        const auto high = numtext::ReadDecimal(Edit_ChartMax->text().toStdString(), context_.separators);
        const bool good = low && high && std::isfinite(static_cast<double>(*low)) &&
                          std::isfinite(static_cast<double>(*high)) && *low < *high;
        for (QLineEdit* edit : {Edit_ChartMin, Edit_ChartMax}) {
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, good ? QColor(Qt::white) : rgb(NotConnectedColour));
            edit->setPalette(palette);
        }
        if (good) {
            range = std::pair(static_cast<double>(*low), static_cast<double>(*high));
        } else {
            range = fixedRange_;  // a refused entry keeps the scale that was shown
        }
    } else {
        for (QLineEdit* edit : {Edit_ChartMin, Edit_ChartMax}) {
            edit->setPalette(QPalette());
        }
    }
    fixedRange_ = range;
    redraw();
}

bool ChartPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ChartView->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            showCursorAt(static_cast<QMouseEvent*>(event)->position());
        } else if (event->type() == QEvent::Leave) {
            Label_ChartCursor->clear();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChartPage::showCursorAt(QPointF viewportPos) {
    const QPointF inChart = chart_->mapFromScene(ChartView->mapToScene(viewportPos.toPoint()));
    if (!chart_->plotArea().contains(inChart) || curve_.sampleCount == 0) {
        Label_ChartCursor->clear();
        return;
    }
    // The measurement nearest in time to the point under the mouse.
    const std::int64_t t = spanEndMs_ + std::llround(chart_->mapToValue(inChart, curveSeries_).x());
    const std::size_t first = curve_.firstIndex;
    const std::size_t last = first + curve_.sampleCount;
    std::size_t i = std::clamp(history_.lowerBound(t), first, last - 1);
    if (i > first && std::llabs(history_.timeAt(i - 1) - t) <= std::llabs(history_.timeAt(i) - t)) {
        --i;
    }
    const history::Sample s = history_.at(i);
    Label_ChartCursor->setText(localTime(s.timeMs, true) + QStringLiteral("   ") + valueText(s.value) + unitSuffix());
}

void ChartPage::exportWithDialog(const char* filterKey, const char* extension,
                                 bool (ChartPage::*write)(const QString&)) {
    QString path = context_.dialogs.saveFileName(this, text(filterKey));
    if (path.isEmpty()) {
        return;
    }
    const QString ext = QString::fromLatin1(extension);
    if (!path.endsWith(ext, Qt::CaseInsensitive)) {
        path += ext;
    }
    if (!confirmOverwrite(path)) {
        return;
    }
    (this->*write)(path);
}

bool ChartPage::confirmOverwrite(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return true;
    }
    return context_.dialogs.messageBox(this, text(ReplaceKey) + QStringLiteral("\n") + path,
                                       QString::fromLatin1(ApplicationTitle), QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::Question) == QMessageBox::Yes;
}

void ChartPage::reportWriteFailure(const QString& path, const QString& reason) {
    context_.dialogs.messageBox(this, text(CannotWriteKey) + QStringLiteral(" ") + path + QStringLiteral(": ") + reason,
                                QString::fromLatin1(ApplicationTitle), QMessageBox::Ok, QMessageBox::Warning);
}

bool ChartPage::exportPng(const QString& path) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ChartView->grab().save(&buffer, "PNG");
    return writeExport(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

bool ChartPage::exportCsv(const QString& path) {
    const std::size_t first = history_.lowerBound(spanStartMs_);
    const std::size_t last = history_.lowerBound(spanEndMs_);
    std::string records;
    std::int32_t number = 0;
    for (std::size_t i = first; i < last; ++i) {
        records += context_.formatRecord(history_.at(i), ++number);
    }
    return writeExport(path, records);
}

bool ChartPage::writeExport(const QString& path, std::string_view bytes) {
    // Replaced as a whole, so a full disk never leaves half a file; a link is written through, and a
    // device, FIFO or folder is refused rather than replaced.
    const userfile::FileResult written = userfile::WriteUserFile(path.toStdString(), bytes);
    if (!written.ok()) {
        reportWriteFailure(path, QString::fromStdString(written.reason));
        return false;
    }
    return true;
}

}  // namespace tz::app
