#include "app/review/review_window.h"

#include "acquisition/log_line.h"
#include "app/review/review_runs_panel.h"
#include "app/testing/report_pictures.h"
#include "app/testing/tests_report.h"
#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/user_file_save.h"
#include "lang/translator.h"
#include "review/review_runs.h"
#include "runs/histogram.h"
#include "userfile/user_file.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

constexpr char TitleKey[] = "IDS_301";
constexpr char PngKey[] = "IDS_302";
constexpr char CsvKey[] = "IDS_303";
constexpr char FollowKey[] = "IDS_304";
constexpr char CancelKey[] = "IDS_305";
constexpr char RateKey[] = "IDS_306";
constexpr char RecordsKey[] = "IDS_307";
constexpr char SkippedKey[] = "IDS_308";
constexpr char CannotOpenKey[] = "IDS_309";
constexpr char NoRecordsKey[] = "IDS_310";
constexpr char CancelledKey[] = "IDS_311";
constexpr char CursorKey[] = "IDS_312";
constexpr char ShownKey[] = "IDS_313";
constexpr char ReadErrorKey[] = "IDS_314";
constexpr char ValueAxisKey[] = "IDS_124";
constexpr char FilterPngKey[] = "IDS_131";
constexpr char FilterCsvKey[] = "IDS_132";
constexpr char FilterPdfKey[] = "IDS_155";
constexpr char ReportKey[] = "IDS_327";
constexpr char TimeAxisKey[] = "IDS_123";
constexpr char PeakKey[] = "IDS_147";
constexpr char CountKey[] = "IDS_169";
constexpr char OverlayKey[] = "IDS_324";
constexpr char ShownLogKey[] = "IDS_328";

constexpr int FollowIntervalMs = 500;
constexpr double SmallestSpanSeconds = 0.02;
constexpr double KeyZoomFactor = 0.5;
constexpr double KeyPanShare = 0.2;

}  // namespace

ReviewWindow* ReviewWindow::Open(Context context, const QString& path, QWidget* parent) {
    auto* window = new ReviewWindow(std::move(context), path, parent);
    const userfile::FileResult opened = window->startLoad();
    if (!opened.ok()) {
        window->context_.dialogs.messageBox(
            parent, window->text(CannotOpenKey).arg(path, QString::fromStdString(opened.reason)),
            QString::fromLatin1(ApplicationTitle), QMessageBox::Ok, QMessageBox::Warning);
        delete window;
        return nullptr;
    }
    return window;
}

ReviewWindow::ReviewWindow(Context context, QString path, QWidget* parent)
    : QWidget(parent, Qt::Window), context_(std::move(context)), path_(std::move(path)) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 600);

    auto* page = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Button_ReviewPng = new QPushButton(this);
    Button_ReviewCsv = new QPushButton(this);
    Button_ReviewReport = new QPushButton(this);
    Button_ReviewReport->setEnabled(false);  // until the runs of the whole file are judged
    CheckBox_ReviewFollow = new QCheckBox(this);
    Label_ReviewRate = new QLabel(this);
    Edit_ReviewRate = new QDoubleSpinBox(this);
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
    Plot->setFocusPolicy(Qt::StrongFocus);
    Plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    Plot->axisRect()->setRangeDrag(Qt::Horizontal);
    Plot->axisRect()->setRangeZoom(Qt::Horizontal);
    Plot->addGraph();
    Plot->graph(0)->setPen(QPen(QColor(0, 90, 170), 1.0));
    Plot->graph(0)->setAdaptiveSampling(false);  // the curve is decimated already, with every extreme kept
    Plot->yAxis->setLabel(context_.unit.isEmpty()
                              ? text(ValueAxisKey)
                              : text(ValueAxisKey) + QStringLiteral(" [") + context_.unit + QLatin1Char(']'));
    Plot->addGraph();  // the peak of the run clicked in the list
    Plot->graph(1)->setLineStyle(QCPGraph::lsNone);
    Plot->graph(1)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(215, 30, 30), 9));
    OverlayPlot = new QCustomPlot(this);
    OverlayPlot->hide();
    Runs = new ReviewRunsPanel({context_.translator, context_.separators, context_.settings, context_.limits,
                                [this](const review::RunSpan& span) { showRun(span); }},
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

    retranslate();
    connect(&context_.translator, &lang::Translator::activeLanguageChanged, this, &ReviewWindow::retranslate);

    followTimer_ = new QTimer(this);
    followTimer_->setInterval(FollowIntervalMs);

    connect(Button_ReviewPng, &QPushButton::clicked, this,
            [this] { saveWithDialog(FilterPngKey, ".png", &ReviewWindow::exportPng); });
    connect(Button_ReviewCsv, &QPushButton::clicked, this,
            [this] { saveWithDialog(FilterCsvKey, ".csv", &ReviewWindow::exportCsv); });
    connect(Button_ReviewReport, &QPushButton::clicked, this,
            [this] { saveWithDialog(FilterPdfKey, ".pdf", &ReviewWindow::saveReport); });
    connect(Button_ReviewCancel, &QPushButton::clicked, this, [this] { cancel_ = true; });
    connect(CheckBox_ReviewFollow, &QCheckBox::toggled, this, &ReviewWindow::setFollow);
    connect(followTimer_, &QTimer::timeout, this, &ReviewWindow::followTick);
    connect(Edit_ReviewRate, &QDoubleSpinBox::editingFinished, this, [this] {
        // The rate gives the times of a log without a time field: read the file again at the new one.
        if (series_.timeSource() == review::TimeSource::Counted && loaded_) {
            stopLoad();
            if (const auto opened = startLoad(); !opened.ok()) {
                status_ = text(CannotOpenKey).arg(path_, QString::fromStdString(opened.reason));
                Label_ReviewStatus->setText(status_);
            }
        }
    });
    connect(Plot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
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
}

ReviewWindow::~ReviewWindow() {
    stopLoad();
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
    if (loaded_) {
        showStatus();
    }
    if (Runs != nullptr) {
        Runs->retranslate();
    }
    if (!series_.empty()) {
        redraw();
    }
}

QString ReviewWindow::text(const char* key) const {
    return context_.translator.GetTextOrDefault(QString::fromLatin1(key));
}

userfile::FileResult ReviewWindow::startLoad() {
    cancel_ = false;
    loaded_ = false;
    Button_ReviewReport->setEnabled(false);
    userMoved_ = false;
    series_.clear();
    load_ = std::make_shared<review::LogLoad>(Edit_ReviewRate->value());
    userfile::FileResult opened = load_->open(path_.toStdString());
    if (!opened.ok()) {
        load_.reset();
        return opened;
    }
    ProgressBar_Review->setValue(0);
    ProgressBar_Review->show();
    Button_ReviewCancel->show();
    status_.clear();
    outcome_ = {};
    worker_ = std::thread([this, load = load_] {
        review::SampleBlock block;
        bool first = true;
        review::LoadOutcome outcome;
        while (load->readPiece(block)) {
            const double size = static_cast<double>(load->fileSize());
            const double read = static_cast<double>(load->bytesRead());
            std::size_t room = 0;
            if (first && block.size() > 0) {
                // Room for the whole file at the density of its first piece: the samples are not copied
                // again and again as they grow.
                room = static_cast<std::size_t>(static_cast<double>(block.size()) / read * size * 1.02) + 1024;
                first = false;
            }
            auto taken = std::make_shared<review::SampleBlock>(std::move(block));
            block = {};
            const double progress = size > 0 ? std::min(1.0, read / size) : 1.0;
            QMetaObject::invokeMethod(
                this,
                [this, taken, progress, room] {
                    if (room > 0) {
                        series_.reserve(room);
                    }
                    takeBlock(taken, progress);
                },
                Qt::QueuedConnection);
            if (cancel_.load()) {
                outcome.cancelled = true;
                break;
            }
        }
        outcome.file = load->error();
        QMetaObject::invokeMethod(
            this, [this, outcome] { takeEnd(outcome); }, Qt::QueuedConnection);
    });
    return opened;
}

void ReviewWindow::stopLoad() {
    cancel_ = true;
    followTimer_->stop();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void ReviewWindow::takeBlock(const std::shared_ptr<review::SampleBlock>& block, double progress) {
    const bool firstSamples = series_.empty();
    series_.append(*block);
    if (firstSamples && !series_.empty() && load_) {
        series_.setTimeSource(load_->timeSource());
        placeTimeAxis();
    }
    ProgressBar_Review->setValue(static_cast<int>(progress * 1000.0));
    if (!userMoved_) {
        showAll();
        userMoved_ = false;
    }
}

void ReviewWindow::takeEnd(const review::LoadOutcome& outcome) {
    if (worker_.joinable()) {
        worker_.join();
    }
    loaded_ = true;
    ProgressBar_Review->hide();
    Button_ReviewCancel->hide();
    if (!outcome.cancelled && !CheckBox_ReviewFollow->isChecked() && load_) {
        // The end for good: a last line without its line end is read (or counted as cut).
        review::SampleBlock last;
        load_->finish(last);
        series_.append(last);
    }
    if (load_ && series_.empty() && load_->sawSample()) {
        series_.setTimeSource(load_->timeSource());
    }
    outcome_ = outcome;
    showStatus();
    if (!userMoved_) {
        showAll();
        userMoved_ = false;
    } else {
        redraw();
    }
    Runs->judge(series_);
    Button_ReviewReport->setEnabled(true);
    if (CheckBox_ReviewFollow->isChecked()) {
        followTimer_->start();
    }
    Q_EMIT loadFinished();
}

void ReviewWindow::showStatus() {
    const runs::LogReading reading = load_ ? load_->reading() : runs::LogReading{};
    QString status = context_.translator.GetPluralText(QString::fromLatin1(RecordsKey), reading.records);
    if (reading.firstDamagedLine) {
        status += context_.translator.GetPluralText(QString::fromLatin1(SkippedKey), reading.damagedLines)
                      .arg(*reading.firstDamagedLine);
    }
    if (outcome_.cancelled) {
        status = text(CancelledKey) + QStringLiteral("; ") + status;
    }
    if (!outcome_.file.ok()) {
        status = text(ReadErrorKey).arg(QString::fromStdString(outcome_.file.message)) + QStringLiteral("; ") + status;
    }
    if (reading.records == 0 && outcome_.file.ok() && !outcome_.cancelled) {
        status = text(NoRecordsKey).arg(QFileInfo(path_).fileName());
    }
    status_ = status;
    Label_ReviewStatus->setText(status_);
}

void ReviewWindow::showRun(const review::RunSpan& span) {
    if (span.last >= series_.size()) {
        return;
    }
    const double start = series_.times()[span.first];
    const double end = series_.times()[span.last];
    const double margin = std::max((end - start) * 0.25, 0.1);
    Plot->graph(1)->setData({series_.times()[span.peak]}, {series_.values()[span.peak]});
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
        OverlayPlot->yAxis->setLabel(Plot->yAxis->label());
        Runs->drawOverlay(*OverlayPlot);
    }
}

void ReviewWindow::setFollow(bool on) {
    if (CheckBox_ReviewFollow->isChecked() != on) {
        CheckBox_ReviewFollow->setChecked(on);
        return;
    }
    // Only a followed file has a timer; an idle review costs nothing.
    if (on && loaded_ && load_) {
        followTimer_->start();
    } else {
        followTimer_->stop();
    }
}

void ReviewWindow::followTick() {
    if (!load_ || !loaded_) {
        return;
    }
    const bool atEnd = series_.empty() || shownTo() >= series_.times().back();
    const std::size_t before = series_.size();
    review::SampleBlock block;
    while (load_->readPiece(block)) {
        if (series_.empty() && block.size() > 0) {
            series_.setTimeSource(load_->timeSource());
            placeTimeAxis();
        }
        series_.append(block);
    }
    if (series_.size() == before) {
        return;
    }
    Runs->judge(series_);
    showStatus();
    if (!userMoved_) {
        showAll();
        userMoved_ = false;
    } else if (atEnd) {
        // The span shown keeps its length and moves on with the newest sample.
        const double length = shownTo() - shownFrom();
        const double end = series_.times().back();
        showSpan(end - length, end);
    } else {
        redraw();
    }
}

double ReviewWindow::shownFrom() const {
    return Plot->xAxis->range().lower;
}

double ReviewWindow::shownTo() const {
    return Plot->xAxis->range().upper;
}

void ReviewWindow::showSpan(double from, double to) {
    if (to - from < SmallestSpanSeconds) {
        const double middle = (from + to) / 2.0;
        from = middle - SmallestSpanSeconds / 2.0;
        to = middle + SmallestSpanSeconds / 2.0;
    }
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
    showSpan(first, last > first ? last : first + 1.0);
    userMoved_ = false;
}

void ReviewWindow::zoom(double factor, double at) {
    showSpan(at - (at - shownFrom()) * factor, at + (shownTo() - at) * factor);
}

void ReviewWindow::pan(double share) {
    const double by = (shownTo() - shownFrom()) * share;
    showSpan(shownFrom() + by, shownTo() + by);
}

void ReviewWindow::keyPressEvent(QKeyEvent* event) {
    const double middle = (shownFrom() + shownTo()) / 2.0;
    switch (event->key()) {
        case Qt::Key_Plus:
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
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void ReviewWindow::placeTimeAxis() {
    if (series_.timeSource() == review::TimeSource::Counted) {
        auto ticker = QSharedPointer<QCPAxisTickerTime>::create();
        ticker->setTimeFormat(QStringLiteral("%h:%m:%s"));
        Plot->xAxis->setTicker(ticker);
    } else {
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        // The log's own clock time, read as it stands: shown without a shift of time zone.
        ticker->setTimeZone(QTimeZone::utc());
        Plot->xAxis->setTicker(ticker);
    }
}

void ReviewWindow::redraw() {
    const double from = shownFrom();
    const double to = shownTo();
    if (auto* ticker = dynamic_cast<QCPAxisTickerDateTime*>(Plot->xAxis->ticker().data())) {
        const bool crossesMidnight = std::floor(from / 86400.0) != std::floor(to / 86400.0);
        const bool withDate = crossesMidnight && series_.timeSource() == review::TimeSource::DateAndTime;
        QString format = to - from < 10.0 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss");
        ticker->setDateTimeFormat(withDate ? QStringLiteral("dd.MM.yyyy\n") + format : format);
    }
    const int columns = std::max(1, static_cast<int>(Plot->axisRect()->width() * Plot->devicePixelRatioF()));
    series_.curve(from, to, columns, curve_);
    QVector<double> keys(static_cast<qsizetype>(curve_.size()));
    QVector<double> values(static_cast<qsizetype>(curve_.size()));
    for (std::size_t i = 0; i < curve_.size(); ++i) {
        keys[static_cast<qsizetype>(i)] = curve_[i].time;
        values[static_cast<qsizetype>(i)] = curve_[i].value;
    }
    Plot->graph(0)->setData(keys, values, true);
    const review::MinMax shown = series_.extremesIn(from, to);
    if (shown.any) {
        const double margin = std::max((shown.max - shown.min) * 0.05, 0.5 * std::pow(10.0, -series_.shownDecimals()));
        Plot->yAxis->setRange(shown.min - margin, shown.max + margin);
        Label_ReviewSpan->setText(text(ShownKey).arg(valueText(shown.min), valueText(shown.max), spanText(to - from)));
    } else {
        Label_ReviewSpan->setText(text(ShownKey).arg(QStringLiteral("-"), QStringLiteral("-"), spanText(to - from)));
    }
    Plot->replot(QCustomPlot::rpQueuedReplot);
}

void ReviewWindow::cursorAt(QMouseEvent* event) {
    if (series_.empty()) {
        return;
    }
    const double t = Plot->xAxis->pixelToCoord(event->position().x());
    const std::size_t i = series_.nearest(t);
    Label_ReviewCursor->setText(text(CursorKey) + QStringLiteral(": ") + timeText(series_.times()[i], true) +
                                QStringLiteral("   ") + valueText(series_.values()[i]));
}

QString ReviewWindow::readOut() const {
    return Label_ReviewCursor->text() + QStringLiteral(" | ") + Label_ReviewSpan->text();
}

QString ReviewWindow::statusText() const {
    return status_;
}

QString ReviewWindow::timeText(double t, bool withMs) const {
    if (series_.timeSource() == review::TimeSource::Counted) {
        const auto whole = static_cast<long long>(std::floor(t));
        return QStringLiteral("%1:%2:%3.%4")
            .arg(whole / 3600)
            .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(whole % 60, 2, 10, QLatin1Char('0'))
            .arg(static_cast<int>(std::lround((t - std::floor(t)) * 1000.0)) % 1000, 3, 10, QLatin1Char('0'));
    }
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(t * 1000.0)), QTimeZone::utc());
    const QString time = at.toString(withMs ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    return series_.timeSource() == review::TimeSource::DateAndTime ? at.toString(QStringLiteral("dd.MM.yyyy ")) + time
                                                                   : time;
}

QString ReviewWindow::valueText(double v) const {
    const std::string shown = numtext::FixedText(v, 15, series_.shownDecimals(), context_.separators);
    return QString::fromStdString(shown) + (context_.unit.isEmpty() ? QString() : QStringLiteral(" ") + context_.unit);
}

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

void ReviewWindow::saveWithDialog(const char* filterKey, const char* extension,
                                  bool (ReviewWindow::*write)(const QString&)) {
    const QString answer = context_.dialogs.saveFileName(this, text(filterKey));
    if (!answer.isEmpty()) {
        (void)(this->*write)(WithSuffix(answer, QString::fromLatin1(extension)));
    }
}

bool ReviewWindow::mayWrite(const QString& path) {
    // The log this window shows is never written over: a span exported onto it would take the rest away.
    if (IsSameFile(path, path_)) {
        context_.dialogs.messageBox(this, text(ShownLogKey).arg(path_), QString::fromLatin1(ApplicationTitle),
                                    QMessageBox::Ok, QMessageBox::Warning);
        return false;
    }
    const QString runsFile = context_.runsFile ? context_.runsFile() : QString();
    return (runsFile.isEmpty() || !IsRunsFileInUse(context_.dialogs, this, context_.translator, path, runsFile)) &&
           MayReplace(context_.dialogs, this, context_.translator, path);
}

bool ReviewWindow::writeWhole(const QString& path, std::string_view bytes) {
    // Replaced as a whole: a full disk never leaves half a file; a device, FIFO or folder is refused.
    return WriteWholeFile(context_.dialogs, this, context_.translator, path, bytes);
}

bool ReviewWindow::exportPng(const QString& path) {
    if (!mayWrite(path)) {
        return false;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Plot->toPixmap().save(&buffer, "PNG");
    return writeWhole(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

bool ReviewWindow::exportCsv(const QString& path) {
    if (!mayWrite(path)) {
        return false;
    }
    // The span's records in the log's own form, so that the export opens here again.
    acquisition::LogFields fields;
    fields.date = series_.timeSource() == review::TimeSource::DateAndTime;
    fields.time = series_.timeSource() != review::TimeSource::Counted;
    const std::size_t first = series_.indexAtOrAfter(shownFrom());
    const std::size_t last = series_.indexAtOrAfter(std::nextafter(shownTo(), INFINITY));
    std::string records;
    std::string line;
    for (std::size_t i = first; i < last; ++i) {
        acquisition::LogRecord r;
        if (const auto stamp = review::SampleStamp(series_, i)) {
            r.clock = {stamp->year,   stamp->month,  stamp->day,        stamp->hour,
                       stamp->minute, stamp->second, stamp->millisecond};
        }
        r.recordNumber = static_cast<std::int32_t>(i - first + 1);
        r.value = static_cast<float>(series_.values()[i]);
        r.statusBits = series_.status()[i];
        r.decimalPlaces = series_.decimals()[i];
        acquisition::BuildLogLine(line, r, fields, context_.separators);
        records += line;
    }
    return writeWhole(path, records);
}

bool ReviewWindow::saveReport(const QString& path) {
    if (!mayWrite(path)) {
        return false;
    }
    const QString unit = context_.unit.isEmpty() ? QString() : QStringLiteral(" [") + context_.unit + QLatin1Char(']');
    const review::ReviewRuns& found = Runs->found();
    RunsReport report;
    report.batch = found.batch.number();
    report.unit = context_.unit;
    report.logFile = path_;
    report.settings = Runs->settingsShown(context_.unit);
    report.statistics = Runs->statisticsText();
    report.histogram = {runs::MakeHistogram(found.batch.judgedPeaks()), found.batch.limits(), text(PeakKey) + unit,
                        text(CountKey)};
    report.curveTitle = text(OverlayKey);
    if (!found.spans.empty()) {
        // The overlay as the panel draws it: the runs chosen there, aligned as chosen, in their verdicts'
        // colours.
        report.drawCurve = [this, unit](QPainter& painter, const QRect& box) {
            DrawPlotPicture(painter, box, [this, unit](QCustomPlot& plot, const QFont& font) {
                QFont bold = font;
                bold.setBold(true);
                for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
                    axis->setTickLabelFont(font);
                    axis->setLabelFont(bold);
                }
                plot.xAxis->setLabel(text(TimeAxisKey) + QStringLiteral(" [s]"));
                plot.yAxis->setLabel(text(ValueAxisKey) + unit);
                Runs->drawOverlay(plot);
            });
        };
    }
    const int decimals = Runs->shownDecimals();
    for (const runs::RunRecord& r : found.batch.runs()) {
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c) {
            cells << RunCellText(r, c, decimals, context_.separators, context_.translator);
        }
        report.rows.push_back(std::move(cells));
    }
    // A day of runs makes a report of some 80 pages, a few seconds' work.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray pdf = RunsReportPdf(report, context_.translator);
    QGuiApplication::restoreOverrideCursor();
    return writeWhole(path, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
}

}  // namespace tz::app
