#include "app/testing/tests_binding.h"

#include "app/chart/page_chart.h"
#include "app/window/dialogs.h"
#include "app/window/user_file_save.h"
#include "app/window/window_layout.h"
#include "inifile/ini_file.h"
#include "lang/translator.h"
#include "runs/histogram.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

constexpr char RunsSection[] = "Runs";
constexpr unsigned PassColour = 0x9ACD32;
constexpr unsigned FailColour = 0xFD7C66;
constexpr unsigned RunningColour = 0xC8C8C8;
constexpr std::uintmax_t MaxRunsFileBytes = 64ull * 1024 * 1024;
// The curve of a run kept for the report; a run of 10 minutes at 100 measurements a second fits.
constexpr std::size_t MaxCurvePoints = 60'000;

// The verdict's box is at least this big, and this much wider than its longest text.
constexpr int VerdictMinWidth = 170;
constexpr int VerdictMaxWidth = 200;
constexpr qreal VerdictPoints = 22;  // as the page is built
constexpr qreal VerdictMinPoints = 11;
constexpr int VerdictHeight = 62;
constexpr int VerdictPadding = 16;

void Paint(QWidget* widget, unsigned colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, rgb(colour));
    palette.setColor(QPalette::Base, rgb(colour));
    widget->setPalette(palette);
}

void SetRefused(QLineEdit* box, bool refused) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base,
                     refused ? rgb(NotConnectedColour) : QApplication::palette(box).color(QPalette::Base));
    box->setPalette(palette);
}

}  // namespace

// ---------------------------------------------------------------- table model

RunsTableModel::RunsTableModel(const runs::Batch& batch, Texts texts, QObject* parent)
    : QAbstractTableModel(parent), batch_(batch), texts_(std::move(texts)) {}

int RunsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(batch_.runs().size());
}

int RunsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RunsTableModel::data(const QModelIndex& index, int role) const {
    const auto& runs = batch_.runs();
    if (!index.isValid() || index.row() >= static_cast<int>(runs.size())) {
        return {};
    }
    const runs::RunRecord& r = runs[runs.size() - 1 - static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        return texts_.cell(r, index.column());
    }
    if (role == Qt::BackgroundRole && (r.verdict == runs::Verdict::FailLow || r.verdict == runs::Verdict::FailHigh)) {
        return QBrush(rgb(FailColour));
    }
    if (role == Qt::TextAlignmentRole && index.column() != VerdictColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant RunsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return texts_.header(section);
    }
    return {};
}

void RunsTableModel::refresh() {
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------- binding

TestsBinding::TestsBinding(TestsPage page, Context context, QObject* parent)
    : QObject(parent), page_(page), context_(std::move(context)) {
    model_ = new RunsTableModel(batch_,
                                {[this](const runs::RunRecord& r, int column) { return cellText(r, column); },
                                 [this](int column) { return RunsTableHeader(column, context_.translator); }},
                                this);
    page_.Table_Runs->setModel(model_);
    // Times and verdicts are read whole; the numbers share what is left.
    page_.Table_Runs->horizontalHeader()->setSectionResizeMode(StartColumn, QHeaderView::ResizeToContents);
    page_.Table_Runs->horizontalHeader()->setSectionResizeMode(VerdictColumn, QHeaderView::ResizeToContents);

    detector_.reset(runs::DefaultSettings(std::nullopt));
    page_.ComboBox_RunMode->setCurrentIndex(0);
    page_.Edit_RunHold->setText(number(0.2, 2));
    page_.Edit_RunMinDuration->setText(number(0.05, 2));
    page_.Edit_RunStart->setText(
        QString::fromStdString(numtext::GeneralText(detector_.settings().start, 15, context_.separators)));
    page_.Edit_RunEnd->setText(
        QString::fromStdString(numtext::GeneralText(detector_.settings().end, 15, context_.separators)));
    connectControls();
    retranslate();
}

TestsBinding::~TestsBinding() = default;

void TestsBinding::connectControls() {
    for (QLineEdit* box : {page_.Edit_RunStart, page_.Edit_RunEnd, page_.Edit_RunHold, page_.Edit_RunMinDuration,
                           page_.Edit_RunLow, page_.Edit_RunHigh}) {
        connect(box, &QLineEdit::editingFinished, this, &TestsBinding::applySettings);
    }
    connect(page_.Edit_RunStart, &QLineEdit::textEdited, this, [this] { thresholdsTyped_ = true; });
    connect(page_.Edit_RunEnd, &QLineEdit::textEdited, this, [this] { thresholdsTyped_ = true; });
    connect(page_.ComboBox_RunMode, &QComboBox::activated, this, [this] {
        // Pushes go below zero: the thresholds change side with the direction.
        const bool down = page_.ComboBox_RunMode->currentIndex() == 1;
        std::optional<double> s;
        std::optional<double> e;
        if (readBox(page_.Edit_RunStart, false, s) && readBox(page_.Edit_RunEnd, false, e) && (*s < 0) != down) {
            page_.Edit_RunStart->setText(number(-*s, 6));
            page_.Edit_RunEnd->setText(number(-*e, 6));
        }
        applySettings();
    });
    connect(page_.Button_NewBatch, &QPushButton::clicked, this, &TestsBinding::newBatch);
    connect(page_.Button_RunsExport, &QPushButton::clicked, this, [this] {
        const QString path = context_.dialogs.saveFileName(page_.TabSheet_Tests, text("IDS_132"));
        if (!path.isEmpty()) {
            exportCsv(WithSuffix(path, QStringLiteral(".csv")));
        }
    });
    connect(page_.Button_RunsReport, &QPushButton::clicked, this, [this] {
        const QString path = context_.dialogs.saveFileName(page_.TabSheet_Tests, text("IDS_155"));
        if (!path.isEmpty()) {
            saveReport(WithSuffix(path, QStringLiteral(".pdf")));
        }
    });
    connect(page_.Button_RunsFile, &QPushButton::clicked, this, &TestsBinding::chooseRunsFile);
    if (context_.unitList) {
        connect(context_.unitList, &QComboBox::currentIndexChanged, this, [this] {
            updateUnits();
            showVerdict();
            updateHistogram();
        });
    }
    // The number of value labels that fit follows the histogram's width.
    page_.Chart_RunHistogram->installEventFilter(this);
}

bool TestsBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_.Chart_RunHistogram && event->type() == QEvent::Resize) {
        updateHistogram();
    }
    return QObject::eventFilter(watched, event);
}

QString TestsBinding::text(const char* key) const {
    return context_.translator.GetTextOrDefault(QString::fromLatin1(key));
}

QString TestsBinding::number(double x, int decimals) const {
    return QString::fromStdString(numtext::FixedText(x, 15, decimals, context_.separators));
}

QString TestsBinding::unit() const {
    return context_.unitList ? UnitSymbol(context_.unitList->currentText()) : QString();
}

// ---------------------------------------------------------------- settings

bool TestsBinding::readBox(QLineEdit* box, bool mayBeEmpty, std::optional<double>& value) {
    const QString typed = box->text().trimmed();
    if (typed.isEmpty() && mayBeEmpty) {
        value.reset();
        return true;
    }
    const auto read = numtext::ReadDecimal(typed.toStdString(), context_.separators);
    if (!read || !std::isfinite(static_cast<double>(*read))) {
        return false;
    }
    value = static_cast<double>(*read);
    return true;
}

void TestsBinding::applySettings() {
    static bool warning = false;  // the box takes the focus, and the edit finishes once more under it
    if (warning) {
        return;
    }
    runs::DetectorSettings s = detector_.settings();
    const int mode = page_.ComboBox_RunMode->currentIndex();
    s.direction = mode == 1 ? runs::Direction::Down : runs::Direction::Up;
    s.trigger = mode == 2;
    std::optional<double> start, end, hold, minimum, low, high;
    QLineEdit* refused = nullptr;
    const std::pair<QLineEdit*, std::optional<double>*> boxes[] = {
        {page_.Edit_RunStart, &start},         {page_.Edit_RunEnd, &end}, {page_.Edit_RunHold, &hold},
        {page_.Edit_RunMinDuration, &minimum}, {page_.Edit_RunLow, &low}, {page_.Edit_RunHigh, &high}};
    for (const auto& [box, value] : boxes) {
        const bool mayBeEmpty = box == page_.Edit_RunLow || box == page_.Edit_RunHigh;
        const bool ok = readBox(box, mayBeEmpty, *value);
        SetRefused(box, !ok && !refused);
        if (!ok && !refused) {
            refused = box;
        }
    }
    if (!refused) {
        s.start = *start;
        s.end = *end;
        s.hold = *hold;
        s.minDuration = *minimum;
        if (!runs::Valid(s)) {
            refused = s.hold < 0          ? page_.Edit_RunHold
                      : s.minDuration < 0 ? page_.Edit_RunMinDuration
                                          : page_.Edit_RunEnd;
        } else if (low && high && *low > *high) {
            refused = page_.Edit_RunLow;
        }
        if (refused) {
            SetRefused(refused, true);
        }
    }
    if (refused) {
        warning = true;
        context_.dialogs.messageBox(page_.TabSheet_Tests, text("IDS_56"), text("IDS_57"), QMessageBox::Ok,
                                    QMessageBox::Warning);
        warning = false;
        return;
    }
    const runs::DetectorSettings& was = detector_.settings();
    if (s.direction != was.direction || s.trigger != was.trigger || s.start != was.start || s.end != was.end ||
        s.hold != was.hold || s.minDuration != was.minDuration) {
        detector_.reset(s);
        openCurve_.clear();
    }
    setLimits({low, high});
}

void TestsBinding::setLimits(const runs::Limits& limits) {
    if (limits == batch_.limits()) {
        return;
    }
    // The limits belong to the batch: its runs are judged again at once, so that verdicts, counts,
    // statistics and histogram never show two sets of limits side by side.
    const int changed = batch_.setLimits(limits);
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
    if (!batch_.runs().empty()) {
        context_.showStatus(text("IDS_170").arg(batch_.number()) + QStringLiteral("; ") +
                            context_.translator.GetPluralText(QStringLiteral("IDS_171"), changed));
    }
}

void TestsBinding::setRatedCapacity(double capacity) {
    ratedCapacity_ = capacity;
    if (thresholdsTyped_) {
        return;
    }
    runs::DetectorSettings s = runs::DefaultSettings(capacity);
    if (page_.ComboBox_RunMode->currentIndex() == 1) {
        s.start = -s.start;
        s.end = -s.end;
    }
    if (s.start == detector_.settings().start && s.end == detector_.settings().end) {
        return;
    }
    page_.Edit_RunStart->setText(QString::fromStdString(numtext::GeneralText(s.start, 15, context_.separators)));
    page_.Edit_RunEnd->setText(QString::fromStdString(numtext::GeneralText(s.end, 15, context_.separators)));
    applySettings();
}

void TestsBinding::load(const inifile::IniFile& ini) {
    const auto numberAt = [&ini](const char* key) -> std::optional<double> {
        return runs::ReadEitherDecimal(ini.ReadString(RunsSection, key, ""));
    };
    const int mode = ini.ReadInteger(RunsSection, "Mode", 0);
    page_.ComboBox_RunMode->setCurrentIndex(mode >= 0 && mode <= 2 ? mode : 0);
    if (const auto s = numberAt("Start")) {
        page_.Edit_RunStart->setText(number(*s, 6));
        thresholdsTyped_ = true;
    }
    if (const auto e = numberAt("End")) {
        page_.Edit_RunEnd->setText(number(*e, 6));
    }
    const auto setIf = [this](QLineEdit* box, std::optional<double> v) {
        if (v) {
            box->setText(number(*v, 6));
        }
    };
    setIf(page_.Edit_RunHold, numberAt("Hold"));
    setIf(page_.Edit_RunMinDuration, numberAt("MinDuration"));
    setIf(page_.Edit_RunLow, numberAt("Low"));
    setIf(page_.Edit_RunHigh, numberAt("High"));
    // Trailing zeros of the six significant digits say nothing.
    for (QLineEdit* box : {page_.Edit_RunStart, page_.Edit_RunEnd, page_.Edit_RunHold, page_.Edit_RunMinDuration,
                           page_.Edit_RunLow, page_.Edit_RunHigh}) {
        if (const auto v = numtext::ReadDecimal(box->text().toStdString(), context_.separators)) {
            box->setText(QString::fromStdString(numtext::GeneralText(*v, 15, context_.separators)));
        }
    }
    page_.Edit_RunsFile->setText(QString::fromStdString(ini.ReadString(RunsSection, "FileName", "")));
    applySettings();
    reloadRunsFile();
}

void TestsBinding::save(inifile::IniFile& ini) const {
    const runs::DetectorSettings& s = detector_.settings();
    // A window whose Tests page was never set up leaves config.ini as it has always been: [Options] alone.
    const runs::DetectorSettings defaults;
    const bool untouched = page_.ComboBox_RunMode->currentIndex() == 0 && !thresholdsTyped_ &&
                           s.hold == defaults.hold && s.minDuration == defaults.minDuration && !batch_.limits().low &&
                           !batch_.limits().high && page_.Edit_RunsFile->text().isEmpty();
    if (untouched && ini.ReadString(RunsSection, "Mode", "-").compare("-") == 0) {
        return;
    }
    ini.WriteInteger(RunsSection, "Mode", page_.ComboBox_RunMode->currentIndex());
    const auto write = [&ini](const char* key, std::optional<double> v) {
        ini.WriteString(RunsSection, key, v ? QString::number(*v, 'g', 15).toStdString() : std::string());
    };
    write("Start", thresholdsTyped_ ? std::optional<double>(s.start) : std::nullopt);
    write("End", thresholdsTyped_ ? std::optional<double>(s.end) : std::nullopt);
    write("Hold", s.hold);
    write("MinDuration", s.minDuration);
    write("Low", batch_.limits().low);
    write("High", batch_.limits().high);
    ini.WriteString(RunsSection, "FileName", page_.Edit_RunsFile->text().toStdString());
}

// ---------------------------------------------------------------- runs

void TestsBinding::takeMeasurement(float value, std::uint8_t status, std::int64_t timeMs) {
    const double t = static_cast<double>(timeMs) / 1000.0;
    const bool wasInRun = detector_.inRun();
    const auto result = detector_.feed({value, status, t});
    if (detector_.inRun()) {
        if (!wasInRun || result) {
            openCurve_.clear();
            openStart_ = t;
        }
        if (openCurve_.size() < MaxCurvePoints) {
            openCurve_.emplace_back(t - openStart_, value);
        }
    }
    if (result) {
        finished(*result);
    }
}

void TestsBinding::endOfStream() {
    if (const auto result = detector_.finish()) {
        finished(*result);
    }
}

void TestsBinding::finished(const runs::RunResult& result) {
    // The curve up to the end sample; what the hold added after it is not part of the run.
    lastCurve_.clear();
    for (const QPointF& p : openCurve_) {
        if (p.x() <= result.duration + 1e-9) {
            lastCurve_.push_back(p);
        }
    }
    if (!detector_.inRun()) {
        openCurve_.clear();
    }
    const runs::RunRecord& record =
        batch_.add(runs::AsShown(result, context_.decimalPlaces), runs::LocalTimestamp(result.start));
    appendToRunsFile(record);
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
    if (context_.markPeak && record.verdict != runs::Verdict::Incomplete) {
        context_.markPeak(std::llround((result.start + result.peakTime) * 1000.0), static_cast<float>(result.peak),
                          record.verdict == runs::Verdict::Pass);
    }
}

void TestsBinding::DisplayTick() {
    if (detector_.inRun()) {
        if (!inRunShown_) {
            inRunShown_ = true;
            Paint(page_.Label_Verdict, RunningColour);
            page_.Label_Verdict->setText(text("IDS_143"));
        }
        const QString peak = number(detector_.runningPeak(), context_.decimalPlaces) + QLatin1Char(' ') + unit();
        if (page_.Label_VerdictPeak->text() != peak) {
            page_.Label_VerdictPeak->setText(peak);
        }
    } else if (inRunShown_) {
        inRunShown_ = false;
        showVerdict();
    }
}

void TestsBinding::showVerdict() {
    const auto& runs = batch_.runs();
    if (runs.empty()) {
        Paint(page_.Label_Verdict, RunningColour);
        page_.Label_Verdict->setText(QStringLiteral("---"));
        page_.Label_VerdictPeak->clear();
        return;
    }
    const runs::RunRecord& last = runs.back();
    static const char* const keys[] = {"IDS_140", "IDS_141", "IDS_142", "IDS_149"};
    page_.Label_Verdict->setText(text(keys[static_cast<int>(last.verdict)]));
    Paint(page_.Label_Verdict, last.verdict == runs::Verdict::Pass         ? PassColour
                               : last.verdict == runs::Verdict::Incomplete ? RunningColour
                                                                           : FailColour);
    page_.Label_VerdictPeak->setText(number(last.result.peak, context_.decimalPlaces) + QLatin1Char(' ') + unit());
}

QString TestsBinding::cellText(const runs::RunRecord& r, int column) const {
    return RunCellText(r, column, context_.decimalPlaces, context_.separators, context_.translator);
}

QString TestsBinding::statisticsText() const {
    return BatchStatisticsText(batch_, context_.decimalPlaces, context_.separators, context_.translator);
}

void TestsBinding::updateStatistics() {
    // An empty batch has nothing to say, in any language.
    page_.Label_RunStats->setText(batch_.runs().empty() ? QString() : statisticsText());
}

HistogramLook TestsBinding::histogramLook() const {
    const std::vector<double> peaks = batch_.judgedPeaks();
    const QString u = unit();
    return {runs::MakeHistogram(peaks), batch_.limits(),
            u.isEmpty() ? text("IDS_147") : text("IDS_147") + QStringLiteral(" [") + u + QLatin1Char(']'),
            text("IDS_169")};
}

void TestsBinding::updateHistogram() {
    QCustomPlot& plot = *page_.Chart_RunHistogram;
    ShowHistogram(plot, histogramLook(), plot.font());
    plot.replot();
}

void TestsBinding::updateUnits() {
    const QString u = unit();
    for (QLabel* label :
         {page_.Label_RunStartUnit, page_.Label_RunEndUnit, page_.Label_RunLowUnit, page_.Label_RunHighUnit}) {
        label->setText(u);
    }
}

void TestsBinding::fitVerdict() {
    // One size for every text the verdict shows in the language: a label whose size follows its text lays the
    // window out again, and repaints all of it, at every tick of a run.
    // The panel grows with the language's longest verdict up to a width that leaves the settings beside it
    // their room; a longer one is written smaller.
    QFont font = page_.Label_Verdict->font();
    font.setPointSizeF(VerdictPoints);
    const auto longest = [this](const QFont& f) {
        const QFontMetrics verdict(f);
        int widest = 0;
        for (const char* key : {"IDS_140", "IDS_141", "IDS_142", "IDS_143", "IDS_149"}) {
            widest = std::max(widest, verdict.horizontalAdvance(text(key)));
        }
        return widest;
    };
    while (longest(font) + VerdictPadding > VerdictMaxWidth && font.pointSizeF() > VerdictMinPoints) {
        font.setPointSizeF(font.pointSizeF() - 1);
    }
    page_.Label_Verdict->setFont(font);
    const int width = std::clamp(longest(font) + VerdictPadding, VerdictMinWidth, VerdictMaxWidth);
    page_.Label_Verdict->setFixedSize(width, VerdictHeight);
    page_.Label_VerdictPeak->setFixedSize(width, QFontMetrics(page_.Label_VerdictPeak->font()).height() + 4);
}

void TestsBinding::retranslate() {
    fitVerdict();
    updateUnits();
    model_->refresh();
    updateStatistics();
    showVerdict();
    updateHistogram();
}

// ---------------------------------------------------------------- files

QString TestsBinding::runsFilePath() const {
    const QString chosen = page_.Edit_RunsFile->text();
    if (!chosen.isEmpty()) {
        return chosen;
    }
    const QString log = context_.logFileName ? context_.logFileName() : QString();
    const QString folder = QFileInfo(log).path();
    return folder == QLatin1String(".") ? QStringLiteral("runs.csv")
                                        : QDir(folder).filePath(QStringLiteral("runs.csv"));
}

void TestsBinding::reloadRunsFile() {
    const QString path = runsFilePath();
    const runs::FileText file = runs::ReadUserFile(path.toStdString(), MaxRunsFileBytes);
    if (!file.ok()) {
        if (!file.missing) {
            context_.showStatus(text("IDS_154").arg(path, QString::fromStdString(file.error)));
        }
        return;
    }
    const runs::LoadedBatch loaded = runs::ReadLastBatch(file.text);
    const runs::Limits limits = batch_.limits();
    batch_ = runs::Batch(loaded.batch);
    batch_.setLimits(limits);  // the page's limits judge the reloaded runs
    for (const runs::RunRecord& r : loaded.runs) {
        batch_.restore(r);
    }
    if (loaded.skippedLines > 0) {
        context_.showStatus(
            context_.translator.GetPluralText(QStringLiteral("IDS_168"), loaded.skippedLines).arg(path));
    }
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
}

void TestsBinding::appendToRunsFile(const runs::RunRecord& record) {
    const QString path = runsFilePath();
    const std::string error =
        runs::AppendUserFile(path.toStdString(), runs::RunsFileHeader,
                             runs::RunsFileLine(record, context_.decimalPlaces, context_.separators));
    if (!error.empty()) {
        runsFileFailing_ = true;
        context_.showStatus(text("IDS_153").arg(path, QString::fromStdString(error)));
    } else if (runsFileFailing_) {
        runsFileFailing_ = false;
        context_.showStatus(QString());
    }
}

void TestsBinding::chooseRunsFile() {
    const QString path = context_.dialogs.saveFileName(page_.TabSheet_Tests, text("IDS_132"));
    if (path.isEmpty()) {
        return;
    }
    page_.Edit_RunsFile->setText(WithSuffix(path, QStringLiteral(".csv")));
}

void TestsBinding::newBatch() {
    if (context_.dialogs.messageBox(page_.TabSheet_Tests, text("IDS_151"), text("IDS_152"),
                                    QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question) != QMessageBox::Ok) {
        return;
    }
    batch_.startNew();
    lastCurve_.clear();
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
}

bool TestsBinding::mayWrite(const QString& path) {
    return !IsRunsFileInUse(context_.dialogs, page_.TabSheet_Tests, context_.translator, path, runsFilePath()) &&
           MayReplace(context_.dialogs, page_.TabSheet_Tests, context_.translator, path);
}

bool TestsBinding::exportCsv(const QString& path) {
    if (!mayWrite(path)) {
        return false;
    }
    std::string content = runs::RunsFileHeader;
    for (const runs::RunRecord& r : batch_.runs()) {
        content += runs::RunsFileLine(r, context_.decimalPlaces, context_.separators);
    }
    return writeWhole(path, content);
}

bool TestsBinding::writeWhole(const QString& path, std::string_view bytes) {
    return WriteWholeFile(context_.dialogs, page_.TabSheet_Tests, context_.translator, path, bytes);
}

}  // namespace tz::app
