#include "app/chart/page_chart.h"

#include "app/chart/chart_look.h"
#include "app/chart/clock_ticker.h"
#include "app/window/dialogs.h"
#include "lang/translator.h"
#include "widgets/layout_shield.h"

#include <qcustomplot.h>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tz::app {

using namespace chart_look;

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
    Button_ChartPause = new QPushButton(QStringLiteral("&Pauza"), this);
    Button_ChartPause->setObjectName(QStringLiteral("Button_ChartPause"));
    Button_ChartPause->setCheckable(true);
    Button_ChartPng = new QPushButton(QStringLiteral("Zapisz P&NG"), this);
    Button_ChartPng->setObjectName(QStringLiteral("Button_ChartPng"));
    Button_ChartCsv = new QPushButton(QStringLiteral("Zapisz &CSV"), this);
    Button_ChartCsv->setObjectName(QStringLiteral("Button_ChartCsv"));
    Button_ChartOpenLog = new QPushButton(QStringLiteral("Otworz &log..."), this);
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
    // The runs' limits, dash and dot, over the thresholds and under the curve.
    for (QCPGraph*& line : limitLines_) {
        line = plot->addGraph();
        line->setPen(QPen(colour(LimitColour), 0, Qt::DashDotLine));
        line->setAntialiased(false);
        line->setVisible(false);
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

void ChartPage::updateLegend() {
    // Entries for the thresholds, the limits that are drawn and the curve, in that order on every change.
    QCPLegend* legend = ChartView->legend;
    legend->clearItems();
    for (QCPGraph* line : thresholdLines_) {
        if (line->visible()) {
            line->addToLegend();
        }
    }
    for (QCPGraph* line : limitLines_) {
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
    limitLines_[0]->setName(text(LowLimitKey));
    limitLines_[1]->setName(text(HighLimitKey));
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

}  // namespace tz::app
