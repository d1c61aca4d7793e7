/*
 * Builds the window around one recorded log, connects its controls and puts its state into words.
 * Open makes the window and starts the load, and drops the window again if the file is refused.
 * The constructor creates the controls first and connects their signals afterwards. From then on a
 * moved time axis leads to redraw, a run picked in the panel to showRun and a new judgement to
 * showLimits. What the load has read and how it ended are kept in load_ and outcome_, from which
 * showStatus forms the status line.
 */
#include "app/review/review_window.h"

#include "app/review/review_look.h"
#include "app/review/review_runs_panel.h"
#include "app/testing/report_pictures.h"
#include "app/testing/tests_report.h"
#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/user_file_save.h"
#include "lang/translator.h"
#include "review/review_runs.h"
#include "userfile/user_file.h"
#include "widgets/screen_fit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace tz::app {

using namespace review_look;

namespace {

// Scrolls by its bars and the wheel only: the keys (arrows, Home) are the window's, for the span shown.
class ReviewScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // An ignored key event goes on to the parent widget, and so up to ReviewWindow::keyPressEvent.
    // The base class would use the arrows to scroll, and they would not arrive there.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

}  // namespace

ReviewWindow* ReviewWindow::Open(Context context, const QString& path, QWidget* parent) {
    // The window deletes itself when it is closed, so a caller must not use the returned pointer
    // after that.
    auto* window = new ReviewWindow(std::move(context), path, parent);
    const userfile::FileResult opened = window->startLoad();
    if (!opened.ok()) {
        // The box belongs to `parent`, as the new window is about to go; its text is fetched from
        // the window before the delete.
        window->context_.dialogs.messageBox(
            parent, window->text(CannotOpenKey).arg(path, QString::fromStdString(opened.reason)),
            QString::fromLatin1(ApplicationTitle), QMessageBox::Ok, QMessageBox::Warning);
        // Deleted by hand, because deletion on close needs a close, which this window never gets.
        delete window;
        return nullptr;
    }
    return window;
}

ReviewWindow::ReviewWindow(Context context, QString path, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(std::move(context)), path_(std::move(path)) {
    setAttribute(Qt::WA_DeleteOnClose);
    shownInUse_ = FilesInUse::program().add(FileUse::ShownLog, [this] { return QStringList{path_}; });
    // Esc and Ctrl+W close the window, as they close a document window elsewhere.
    auto* closing = new QShortcut(this);
    closing->setKeys({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(closing, &QShortcut::activated, this, &QWidget::close);
    // The content scrolls where the window, kept inside its screen, is smaller than the content's least size
    // (a desktop scaled to 200 % on a small screen), so that the panel and the buttons can always be reached.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Scroll_Review = new ReviewScrollArea(this);
    Scroll_Review->setFrameShape(QFrame::NoFrame);
    // Lets the content grow with the window; otherwise it would keep its own size and leave the
    // rest blank.
    Scroll_Review->setWidgetResizable(true);
    auto* content = new QWidget(Scroll_Review);
    Scroll_Review->setWidget(content);
    outer->addWidget(Scroll_Review);
    new widgets::AreaFit(*this, QSize(DesignWidth, DesignHeight));

    auto* page = new QVBoxLayout(content);
    auto* top = new QHBoxLayout;
    // The parent given here is for the start only: once the layouts are in `page`, Qt moves their
    // widgets under `content`, and so they scroll with it.
    Button_ReviewPng = new QPushButton(this);
    Button_ReviewCsv = new QPushButton(this);
    Button_ReviewReport = new QPushButton(this);
    Button_ReviewReport->setEnabled(false);  // until the runs of the whole file are judged
    CheckBox_ReviewFollow = new QCheckBox(this);
    Label_ReviewRate = new QLabel(this);
    Edit_ReviewRate = new QDoubleSpinBox(this);
    // The lower bound keeps the rate above zero.
    Edit_ReviewRate->setRange(0.001, 100000.0);
    Edit_ReviewRate->setDecimals(3);
    Edit_ReviewRate->setValue(100.0);
    ProgressBar_Review = new QProgressBar(this);
    ProgressBar_Review->setRange(0, 1000);
    Button_ReviewCancel = new QPushButton(this);
    top->addWidget(Button_ReviewPng);
    top->addWidget(Button_ReviewCsv);
    top->addWidget(Button_ReviewReport);
    top->addSpacing(12);
    top->addWidget(CheckBox_ReviewFollow);
    top->addSpacing(12);
    top->addWidget(Label_ReviewRate);
    top->addWidget(Edit_ReviewRate);
    top->addStretch(1);
    top->addWidget(ProgressBar_Review, 1);
    top->addWidget(Button_ReviewCancel);
    page->addLayout(top);

    Plot = new QCustomPlot(this);
    // The plot takes the focus by a click or Tab, and the keys it has no use for climb to the
    // window's keyPressEvent.
    Plot->setFocusPolicy(Qt::StrongFocus);
    Plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Dragging and the wheel act on time alone, because redraw fits the value axis to the samples
    // shown each time.
    Plot->axisRect()->setRangeDrag(Qt::Horizontal);
    Plot->axisRect()->setRangeZoom(Qt::Horizontal);
    // Graphs are addressed by their number elsewhere: 0 is the curve for redraw, 1 the peak for
    // showRun, and the limits start at LowLimitGraph. The order of the addGraph calls must
    // therefore stay.
    Plot->addGraph();
    Plot->graph(0)->setPen(QPen(QColor(0, 90, 170), 1.0));
    Plot->graph(0)->setAdaptiveSampling(false);  // the curve is decimated already, with every extreme kept
    Plot->yAxis->setLabel(context_.unit.isEmpty()
                              ? text(ValueAxisKey)
                              : text(ValueAxisKey) + QStringLiteral(" [") + context_.unit + QLatin1Char(']'));
    Plot->addGraph();  // the peak of the run clicked in the list
    // No line, just a circle, since this graph holds a single point.
    Plot->graph(1)->setLineStyle(QCPGraph::lsNone);
    Plot->graph(1)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(215, 30, 30), 9));
    // The peak's lower and upper limit across the span shown, under the curve, named in a legend of their own
    // in the plot's corner while one is drawn.
    for (int k = 0; k < 2; ++k) {
        QCPGraph* line = Plot->addGraph();
        // A pen of width 0 is cosmetic in Qt: one pixel wide whatever the scale.
        line->setPen(QPen(QColor(LimitColour), 0, Qt::DashDotLine));
        line->setAntialiased(false);
        line->setVisible(false);
        line->removeFromLegend();
    }
    // QCustomPlot draws its layer "grid" before "main", where a new graph is placed, and this puts
    // the limits under the curve.
    Plot->graph(LowLimitGraph)->setLayer(QStringLiteral("grid"));
    Plot->graph(HighLimitGraph)->setLayer(QStringLiteral("grid"));
    Plot->legend->setBrush(QColor(255, 255, 255, 210));
    Plot->legend->setBorderPen(QPen(QColor(200, 200, 200), 0));
    Plot->legend->setIconSize(20, 10);
    // Inset 0 is the legend, which QCustomPlot itself puts into the axis rectangle.
    Plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    // Shares its place in the layout with Plot; showOverlay shows one of the two and hides the
    // other.
    OverlayPlot = new QCustomPlot(this);
    OverlayPlot->hide();
    Runs = new ReviewRunsPanel(
        {context_.translator, context_.separators, context_.settings, context_.limits, context_.resultLimits,
         context_.setups, [this](const review::RunSpan& span) { showRun(span); }, &context_.dialogs},
        this);
    auto* middle = new QHBoxLayout;
    auto* charts = new QVBoxLayout;
    charts->addWidget(Plot, 1);
    charts->addWidget(OverlayPlot, 1);
    middle->addLayout(charts, 1);
    middle->addWidget(Runs);
    page->addLayout(middle, 1);

    Label_ReviewCursor = new QLabel(this);
    Label_ReviewSpan = new QLabel(this);
    Label_ReviewStatus = new QLabel(this);
    Label_ReviewStatus->setWordWrap(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label_ReviewCursor, 1);
    bottom->addWidget(Label_ReviewSpan, 1);
    page->addLayout(bottom);
    page->addWidget(Label_ReviewStatus);

    // Has to come after all the controls are made, because it writes to them, most without a check
    // for null. No log is read at this point, so it leaves out the status and the curve.
    retranslate();
    connect(&context_.translator, &lang::Translator::activeLanguageChanged, this, &ReviewWindow::retranslate);

    followTimer_ = new QTimer(this);
    followTimer_->setInterval(FollowIntervalMs);

    // The three exports share saveWithDialog, which asks for the path and then calls the member
    // function handed to it.
    connect(Button_ReviewPng, &QPushButton::clicked, this,
            [this] { saveWithDialog(FilterPngKey, ".png", &ReviewWindow::exportPng); });
    connect(Button_ReviewCsv, &QPushButton::clicked, this,
            [this] { saveWithDialog(FilterCsvKey, ".csv", &ReviewWindow::exportCsv); });
    connect(Button_ReviewReport, &QPushButton::clicked, this,
            [this] { saveWithDialog(FilterPdfKey, ".pdf", &ReviewWindow::saveReport); });
    // Raises the flag and returns at once; it is atomic because the load runs on a thread of its
    // own.
    connect(Button_ReviewCancel, &QPushButton::clicked, this, [this] { cancel_ = true; });
    connect(CheckBox_ReviewFollow, &QCheckBox::toggled, this, &ReviewWindow::setFollow);
    connect(followTimer_, &QTimer::timeout, this, &ReviewWindow::followTick);
    connect(Edit_ReviewRate, &QDoubleSpinBox::editingFinished, this, [this] {
        // The rate gives the times of a log without a time field: read the file again at the new one.
        if (series_.timeSource() == review::TimeSource::Counted && loaded_) {
            // The old load is ended before a new one begins: a std::thread that is still joinable
            // ends the program when another is assigned to it.
            stopLoad();
            if (const auto opened = startLoad(); !opened.ok()) {
                // The window is open already, so a refusal is told in its status line and not in a
                // box as in Open.
                status_ = text(CannotOpenKey).arg(path_, QString::fromStdString(opened.reason));
                Label_ReviewStatus->setText(status_);
            }
        }
    });
    connect(Plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        // showSpan changes the range with the flag up and draws by itself. A drag, the wheel or
        // the rubber band comes here with the flag down and counts as the user's move.
        if (!redrawing_) {
            userMoved_ = true;
            redraw();
        }
    });
    connect(Plot, &QCustomPlot::mouseMove, this, &ReviewWindow::cursorAt);
    connect(Plot, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
        // Shift and drag draws a rubber band to zoom to; a plain drag pans.
        Plot->setSelectionRectMode((event->modifiers() & Qt::ShiftModifier) != 0 ? QCP::srmZoom : QCP::srmNone);
    });
    connect(Plot, &QCustomPlot::mouseDoubleClick, this, [this] { showAll(); });
    connect(Runs, &ReviewRunsPanel::overlayChanged, this, &ReviewWindow::showOverlay);
    connect(Runs, &ReviewRunsPanel::judged, this, &ReviewWindow::showLimits);
    showLimits();
}

void ReviewWindow::setSetups(std::vector<runs::Setup> setups) {
    Runs->setSetups(std::move(setups));
}

ReviewWindow::~ReviewWindow() {
    // The thread must be finished before the members go: destroying a std::thread that is still
    // joinable ends the program.
    stopLoad();
}

void ReviewWindow::closeEvent(QCloseEvent* event) {
    // The report under way holds the window's runs; it is stopped by its own dialog.
    if (reporting_) {
        // An accepted close would delete the window, by WA_DeleteOnClose, while the report is
        // still using it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void ReviewWindow::retranslate() {
    setWindowTitle(QFileInfo(path_).fileName() + QStringLiteral(" - ") + text(TitleKey));
    Button_ReviewPng->setText(text(PngKey));
    Button_ReviewCsv->setText(text(CsvKey));
    Button_ReviewReport->setText(text(ReportKey));
    CheckBox_ReviewFollow->setText(text(FollowKey));
    Label_ReviewRate->setText(text(RateKey));
    Button_ReviewCancel->setText(text(CancelKey));
    Plot->yAxis->setLabel(context_.unit.isEmpty()
                              ? text(ValueAxisKey)
                              : text(ValueAxisKey) + QStringLiteral(" [") + context_.unit + QLatin1Char(']'));
    // The status tells how a load ended, so there is nothing to put into the new language before
    // that.
    if (loaded_) {
        showStatus();
    }
    if (Runs != nullptr) {
        Runs->retranslate();
        // The names in the legend are translated texts too, and showLimits sets them.
        showLimits();
    }
    if (!series_.empty()) {
        // Writes the read-out of the span again, whose wording comes from the translator.
        redraw();
    }
}

QString ReviewWindow::text(const char* key) const {
    return context_.translator.GetTextOrDefault(QString::fromLatin1(key));
}

void ReviewWindow::showStatus() {
    // Without a load the reading is an empty one, with zero records, and no pointer is followed.
    const runs::LogReading reading = load_ ? load_->reading() : runs::LogReading{};
    QString status = context_.translator.GetPluralText(QString::fromLatin1(RecordsKey), reading.records);
    // The wording follows the number of damaged lines, while the number filled in is that of the
    // first of them.
    if (reading.firstDamagedLine) {
        status += context_.translator.GetPluralText(QString::fromLatin1(SkippedKey), reading.damagedLines)
                      .arg(*reading.firstDamagedLine);
    }
    // Each later case goes in front of the text so far, so a read error comes first, then the
    // cancel, then the counts of what was read until then.
    if (outcome_.cancelled) {
        status = text(CancelledKey) + QStringLiteral("; ") + status;
    }
    if (!outcome_.file.ok()) {
        status = text(ReadErrorKey).arg(QString::fromStdString(outcome_.file.message)) + QStringLiteral("; ") + status;
    }
    // Replaces the whole text, but only after a load without error or cancel; otherwise it would
    // hide the reason why no record came in.
    if (reading.records == 0 && outcome_.file.ok() && !outcome_.cancelled) {
        status = text(NoRecordsKey).arg(QFileInfo(path_).fileName());
    }
    status_ = status;
    Label_ReviewStatus->setText(status_);
}

void ReviewWindow::showRun(const review::RunSpan& span) {
    // Only the last index is checked, which relies on `first` and `peak` not lying beyond it.
    if (span.last >= series_.size()) {
        return;
    }
    const double start = series_.times()[span.first];
    const double end = series_.times()[span.last];
    // A quarter of the run's length on each side, at least 0.1 s: a run of 8 s is shown in 12 s,
    // and one of a single sample still gets 0.2 s.
    const double margin = std::max((end - start) * 0.25, 0.1);
    // Set before showSpan, whose redraw then paints the circle together with the new span.
    Plot->graph(1)->setData({series_.times()[span.peak]}, {series_.values()[span.peak]});
    // The run is marked in Plot, which showOverlay keeps hidden while this box is checked.
    if (Runs->CheckBox_ReviewOverlay->isChecked()) {
        Runs->CheckBox_ReviewOverlay->setChecked(false);
    }
    showSpan(start - margin, end + margin);
}

void ReviewWindow::showOverlay() {
    const bool on = Runs->CheckBox_ReviewOverlay->isChecked();
    Plot->setVisible(!on);
    OverlayPlot->setVisible(on);
    if (on) {
        // Taken from the main plot each time the overlay is switched on, so it has the unit and
        // the language in use.
        OverlayPlot->yAxis->setLabel(Plot->yAxis->label());
        Runs->drawOverlay(*OverlayPlot);
    }
}

QString ReviewWindow::readOut() const {
    return Label_ReviewCursor->text() + QStringLiteral(" | ") + Label_ReviewSpan->text();
}

QString ReviewWindow::statusText() const {
    return status_;
}

// `withMs` matters for clock times only; a counted time has its milliseconds either way, and
// 3725.25 s reads 1:02:05.250.
QString ReviewWindow::timeText(double t, bool withMs) const {
    if (series_.timeSource() == review::TimeSource::Counted) {
        const auto whole = static_cast<long long>(std::floor(t));
        return QStringLiteral("%1:%2:%3.%4")
            .arg(whole / 3600)
            .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(whole % 60, 2, 10, QLatin1Char('0'))
            .arg(static_cast<int>(std::lround((t - std::floor(t)) * 1000.0)) % 1000, 3, 10, QLatin1Char('0'));
    }
    // Read in UTC, so the time zone and the summer time of the computer do not shift the clock the
    // log was written with.
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(t * 1000.0)), QTimeZone::utc());
    const QString time = at.toString(withMs ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    // The date is put in front only when the log's time source carries one.
    return series_.timeSource() == review::TimeSource::DateAndTime ? at.toString(QStringLiteral("dd.MM.yyyy ")) + time
                                                                   : time;
}

// Uses the decimals of the series, so the read-outs of the cursor and the span agree; without a
// unit the blank before it is left out too.
QString ReviewWindow::valueText(double v) const {
    const std::string shown = numtext::FixedText(v, 15, series_.shownDecimals(), context_.separators);
    return QString::fromStdString(shown) + (context_.unit.isEmpty() ? QString() : QStringLiteral(" ") + context_.unit);
}

// Short spans are written in seconds, 0.25 as 0.250 s and 12.5 as 12.50 s. From 60 on they are
// rounded to whole seconds and split, so 75.6 reads 0:01:16.
QString ReviewWindow::spanText(double seconds) const {
    if (seconds < 60.0) {
        return QString::number(seconds, 'f', seconds < 1.0 ? 3 : 2) + QStringLiteral(" s");
    }
    const auto whole = static_cast<long long>(std::llround(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace tz::app
