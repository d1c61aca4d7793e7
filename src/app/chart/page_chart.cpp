#include "app/chart/page_chart.h"

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/user_file_save.h"
#include "app/window/window_layout.h"
#include "lang/translator.h"
#include "widgets/layout_shield.h"

#include <qcustomplot.h>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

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
// Ticks of the automatic scale: seven take in 0 .. 1146 as 0 .. 1200 in steps of 200.
constexpr int AutoValueTicks = 7;
constexpr int FixedValueTicks = 6;
constexpr int EditWidth = 70;
constexpr unsigned GridColour = 0xD9D9D9;
constexpr unsigned AxisColour = 0x8C8C8C;
constexpr int LabelGap = 4;  // between a peak's marker and its text
constexpr int LabelPadding = 2;
constexpr int LabelGroundAlpha = 210;
constexpr double DenseCurveHeights = 100.0;  // the curve's rise and fall, in plot heights, beyond which it is dense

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

// Ticks of the time axis: one at each end of the span and evenly between, each labelled with the clock's time
// there. The axis holds milliseconds before the frame's end, so it stands still while its labels follow the
// clock.
class ClockTicker : public QCPAxisTicker {
public:
    // True when a label would read differently.
    bool set(std::int64_t endMs, int ticks, const char* format) {
        const QString f = QString::fromLatin1(format);
        const bool changed = ticks != ticks_ || f != format_ || label(endMs, 0.0) != label(endMs_, 0.0);
        endMs_ = endMs;
        ticks_ = std::max(2, ticks);
        format_ = f;
        return changed;
    }

protected:
    double getTickStep(const QCPRange& range) override { return range.size() / (ticks_ - 1); }
    int getSubTickCount(double /*tickStep*/) override { return 0; }
    QVector<double> createTickVector(double /*tickStep*/, const QCPRange& range) override {
        // Whole milliseconds, so that the ends fall on the range's ends exactly.
        const std::int64_t span = std::llround(range.size());
        const double end = range.upper;
        QVector<double> ticks;
        ticks.reserve(ticks_);
        for (int k = 0; k < ticks_; ++k) {
            ticks.append(end - static_cast<double>(span - span * k / (ticks_ - 1)));
        }
        return ticks;
    }
    QString getTickLabel(double tick, const QLocale& /*locale*/, QChar /*formatChar*/, int /*precision*/) override {
        return label(endMs_, tick);
    }

private:
    [[nodiscard]] QString label(std::int64_t endMs, double tick) const {
        return QDateTime::fromMSecsSinceEpoch(endMs + std::llround(tick)).toString(format_);
    }

    std::int64_t endMs_ = 0;
    int ticks_ = 2;
    QString format_ = QStringLiteral("hh:mm:ss");
};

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
    Button_ChartOpenLog = new QPushButton(QStringLiteral("Otworz log..."), this);
    Button_ChartOpenLog->setObjectName(QStringLiteral("Button_ChartOpenLog"));
    Label_ChartCursor = new QLabel(this);
    Label_ChartCursor->setObjectName(QStringLiteral("Label_ChartCursor"));
    Label_ChartCursor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttons->addWidget(Button_ChartPause);
    buttons->addWidget(Button_ChartPng);
    buttons->addWidget(Button_ChartCsv);
    buttons->addWidget(Button_ChartOpenLog);
    // The cursor's and the peaks' texts change with the mouse and with the frames: each in a place of its own
    // height, so that a new text does not lay out and repaint the whole window.
    const int lineHeight = fontMetrics().height() + 4;
    buttons->addWidget(new widgets::LayoutShield(Label_ChartCursor, lineHeight, this), 1);

    Label_ChartPeaks = new QLabel(this);
    Label_ChartPeaks->setObjectName(QStringLiteral("Label_ChartPeaks"));

    ChartView = new QCustomPlot(this);
    ChartView->setObjectName(QStringLiteral("ChartView"));
    // The plot paints all of itself, so that a frame does not repaint the tab page and its frame below it.
    ChartView->setAttribute(Qt::WA_OpaquePaintEvent);
    ChartView->setMouseTracking(true);
    ChartView->installEventFilter(this);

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
    connect(Button_ChartOpenLog, &QPushButton::clicked, this, [this] {
        const QString path = context_.dialogs.openFileName(this, text(FilterCsvKey));
        if (!path.isEmpty()) {
            Q_EMIT openLogRequested(path);
        }
    });
}

void ChartPage::buildChart() {
    QCustomPlot* const plot = ChartView;
    // Value labels in the user's decimal separator, without grouping, which would not fit the axis.
    QLocale numbers = QLocale::system();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    plot->setLocale(numbers);
    plot->setBackground(Qt::white);
    const QFont labels = font();
    QFont titles = labels;
    titles.setBold(true);
    clock_ = QSharedPointer<ClockTicker>::create();
    plot->xAxis->setTicker(clock_);
    // Value ticks at the round steps of the scale, at every multiple of the step within it.
    auto steps = QSharedPointer<QCPAxisTickerFixed>::create();
    steps->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    plot->yAxis->setTicker(steps);
    plot->yAxis->setNumberFormat(QStringLiteral("f"));
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setTickLabelFont(labels);
        axis->setLabelFont(titles);
        axis->setSubTicks(false);
        axis->setBasePen(QPen(rgb(AxisColour), 0));
        axis->setTickPen(QPen(rgb(AxisColour), 0));
        axis->grid()->setPen(QPen(rgb(GridColour), 0));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    // Room on the right for half of the last time label, which stands on the plot's right edge.
    const int overhang = QFontMetrics(labels).horizontalAdvance(QStringLiteral("00:00:00")) / 2 + LabelGap;
    plot->axisRect()->setMinimumMargins(QMargins(LabelGap, LabelGap, overhang, LabelGap));

    // The legend in a row of its own above the plot, its entries side by side.
    plot->legend->setVisible(true);
    plot->legend->setFont(labels);
    plot->legend->setBorderPen(Qt::NoPen);
    plot->legend->setBrush(Qt::NoBrush);
    plot->legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot->legend->setIconSize(20, 10);
    plot->legend->setMargins(QMargins(4, 4, 4, 0));
    // Centred: empty places on both sides take what the legend leaves.
    auto* legendRow = new QCPLayoutGrid;
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, legendRow);
    plot->plotLayout()->setRowStretchFactor(0, 0.001);
    legendRow->addElement(0, 0, new QCPLayoutElement(plot));
    legendRow->addElement(0, 1, plot->legend);
    legendRow->addElement(0, 2, new QCPLayoutElement(plot));
    legendRow->setColumnStretchFactors({1.0, 0.001, 1.0});
    title_ = new QCPTextElement(plot, QString(), titles);

    // The bands lie over the grid and under the lines; the curve over the thresholds, the markers over it.
    const unsigned thresholdColours[] = {P1Colour, P2Colour};
    for (std::size_t k = 0; k < bands_.size(); ++k) {
        bands_[k] = new QCPItemRect(plot);
        bands_[k]->setLayer(QStringLiteral("grid"));
        // The band's ends follow the plot's; only its levels are values.
        bands_[k]->topLeft->setTypeX(QCPItemPosition::ptAxisRectRatio);
        bands_[k]->bottomRight->setTypeX(QCPItemPosition::ptAxisRectRatio);
        bands_[k]->setPen(Qt::NoPen);
        bands_[k]->setBrush(colour(thresholdColours[k], BandAlpha));
        thresholdLines_[k] = plot->addGraph();
        thresholdLines_[k]->setName(k == 0 ? QStringLiteral("P1") : QStringLiteral("P2"));
        thresholdLines_[k]->setPen(QPen(colour(thresholdColours[k]), 0, Qt::DashLine));
        thresholdLines_[k]->setAntialiased(false);
    }
    curveGraph_ = plot->addGraph();
    // A cosmetic pen of one pixel takes the rasteriser's fast path; wider pens go through the stroker.
    curveGraph_->setPen(QPen(colour(CurveColour), 0));

    const auto marker = [plot](QCPScatterStyle::ScatterShape shape, QColor border, QColor fill) {
        QCPGraph* graph = plot->addGraph();
        graph->setLineStyle(QCPGraph::lsNone);
        graph->setScatterStyle(QCPScatterStyle(shape, border, fill, MarkerSize));
        graph->removeFromLegend();
        return graph;
    };
    runMarkers_[0] = marker(QCPScatterStyle::ssSquare, Qt::black, colour(RunPassedColour));
    runMarkers_[1] = marker(QCPScatterStyle::ssSquare, Qt::black, colour(RunFailedColour));
    // The peaks' markers are items, which may stand out of the plot by half their size at its edge.
    const auto peakMarker = [plot](unsigned c) {
        auto* tracer = new QCPItemTracer(plot);
        tracer->setStyle(QCPItemTracer::tsCircle);
        tracer->setSize(MarkerSize);
        tracer->setPen(QPen(Qt::white, 0));
        tracer->setBrush(colour(c));
        tracer->setVisible(false);
        return tracer;
    };
    highestMarker_ = peakMarker(HighestColour);
    lowestMarker_ = peakMarker(LowestColour);
    const auto label = [plot, &labels](unsigned c) {
        auto* text = new QCPItemText(plot);
        text->setFont(labels);
        text->setColor(colour(c));
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        // On a light ground of its own, so that it stays readable over a dense curve.
        text->setPadding(QMargins(LabelPadding, 0, LabelPadding, 0));
        text->setBrush(QColor(255, 255, 255, LabelGroundAlpha));
        text->position->setType(QCPItemPosition::ptAbsolute);
        text->setClipToAxisRect(false);
        text->setVisible(false);
        return text;
    };
    highestLabel_ = label(HighestColour);
    lowestLabel_ = label(LowestColour);
    // The texts stand beside their markers, inside the plot: placed once the layout of the frame is known.
    connect(plot, &QCustomPlot::afterLayout, this, &ChartPage::placePeakLabels);

    setThresholds(std::nullopt);
}

QRect ChartPage::plotArea() const {
    return ChartView->axisRect()->rect();
}

QString ChartPage::plotTitle() const {
    return ChartView->plotLayout()->hasElement(0, 0) && ChartView->plotLayout()->element(0, 0) == title_
               ? title_->text()
               : QString();
}

void ChartPage::updateLegend() {
    // Entries for the curve and the thresholds that are drawn, in that order on every change.
    QCPLegend* legend = ChartView->legend;
    legend->clearItems();
    for (QCPGraph* line : thresholdLines_) {
        if (line->visible()) {
            line->addToLegend();
        }
    }
    curveGraph_->addToLegend();
}

QString ChartPage::text(const char* key) const {
    return context_.translator.GetTextOrDefault(QString::fromLatin1(key));
}

void ChartPage::retranslate() {
    curveGraph_->setName(text(SeriesKey));
    ChartView->xAxis->setLabel(text(TimeAxisKey));
    updateUnit();
    // The peaks' texts follow at the next frame; a hidden page draws one when it is shown.
    if (isVisible()) {
        drawPeaks();
        drawRunMarks();
    }
    ChartView->replot(QCustomPlot::rpQueuedReplot);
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
    if (unit != unit_ || ChartView->yAxis->label() != title) {
        unit_ = unit;
        ChartView->yAxis->setLabel(title);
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
        axis->setNumberPrecision(decimalsForInterval(valueStep_));
    }
    if (axis->range() != QCPRange(scale.low, scale.high)) {
        axis->setRange(scale.low, scale.high);
    }
}

NiceScale AutoValueScale(double lowest, double highest) {
    if (!std::isfinite(lowest) || !std::isfinite(highest)) {
        return {-1.0, 1.0, 3};
    }
    // A flat line stands in the middle of a small scale around it.
    if (!(highest > lowest)) {
        const double margin = std::max(1.0, std::abs(highest) * 0.05);
        return NiceScaleFor(lowest - margin, highest + margin, AutoValueTicks);
    }
    return NiceScaleFor(lowest, highest, AutoValueTicks);
}

NiceScale NiceScaleFor(double low, double high, int ticks) {
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high)) {
        return {low, high, ticks};
    }
    const double rough = (high - low) / std::max(1, ticks - 1);
    // The power of ten is made of exact tens: pow() may miss 10^-3 by a hair (MinGW's does), and a step a
    // hair too large would put the round ends one step off.
    const int exponent = static_cast<int>(std::floor(std::log10(rough)));
    double tens = 1.0;
    for (int k = 0; k < std::abs(exponent); ++k) {
        tens *= 10.0;
    }
    const double magnitude = exponent >= 0 ? tens : 1.0 / tens;
    double step = magnitude * 10.0;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (rough <= factor * magnitude) {
            step = factor * magnitude;
            break;
        }
    }
    // An end that lies on a step within rounding stays on it.
    constexpr double Slack = 1e-9;
    const double niceLow = std::floor(low / step + Slack) * step;
    const double niceHigh = std::ceil(high / step - Slack) * step;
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
    if (watched == ChartView) {
        if (event->type() == QEvent::MouseMove) {
            showCursorAt(static_cast<QMouseEvent*>(event)->position());
        } else if (event->type() == QEvent::Leave) {
            Label_ChartCursor->clear();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChartPage::showCursorAt(QPointF viewPos) {
    if (!QRectF(plotArea()).contains(viewPos) || curve_.sampleCount == 0) {
        Label_ChartCursor->clear();
        return;
    }
    // The measurement nearest in time to the point under the mouse.
    const std::int64_t t = spanEndMs_ + std::llround(ChartView->xAxis->pixelToCoord(viewPos.x()));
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
    const QString answer = context_.dialogs.saveFileName(this, text(filterKey));
    if (answer.isEmpty()) {
        return;
    }
    const QString path = WithSuffix(answer, QString::fromLatin1(extension));
    if (!MayReplace(context_.dialogs, this, context_.translator, path)) {
        return;
    }
    (this->*write)(path);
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
    return WriteWholeFile(context_.dialogs, this, context_.translator, path, bytes);
}

}  // namespace tz::app
