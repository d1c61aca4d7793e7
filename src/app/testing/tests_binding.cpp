/*
 * Turns a stream of measurements into judged runs and keeps the Tests page in step with them. Each
 * measurement goes through the detector; when that returns a result, finished() adds it to the
 * batch, passes the record on to the runs file and renews the table, the statistics, the chart and
 * the verdict. The state of a run still open is shown by DisplayTick() instead, apart from the
 * measurements. The detector and the batch are the shared state that the page's texts are made
 * from, so they must be up to date before any of the update methods is called.
 */
#include "app/testing/tests_binding.h"

#include "app/chart/page_chart.h"
#include "app/testing/verdict_colours.h"
#include "app/window/dialogs.h"
#include "app/window/user_file_save.h"
#include "app/window/window_layout.h"
#include "inifile/ini_file.h"
#include "lang/translator.h"
#include "runs/log_reader.h"

#include <qcustomplot.h>
#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

// The curve of a run kept for the report; a run of 10 minutes at 100 measurements a second fits.
constexpr std::size_t MaxCurvePoints = 60'000;

// The verdict's box is at least this big, and this much wider than its longest text.
constexpr int VerdictMinWidth = 170;
constexpr int VerdictMaxWidth = 200;
constexpr qreal VerdictPoints = 22;  // as the page is built
// fitVerdict() goes down from 22 points in steps of 1 and stops at this size at the latest.
constexpr qreal VerdictMinPoints = 11;
constexpr int VerdictHeight = 62;
constexpr int VerdictPadding = 16;

// Changes a copy of the widget's own palette, so that its other colours, such as the text's, stay.
// Both background roles are set because widgets differ in which one they fill themselves with:
// labels use Window, entry fields Base.
void Paint(QWidget* widget, unsigned colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, rgb(colour));
    palette.setColor(QPalette::Base, rgb(colour));
    widget->setPalette(palette);
}

}  // namespace

// The start is in seconds on the stream's clock and the peak's time counts from it: 12.5 s and
// 0.25 s give 12750 ms. Rounding rather than cutting off matters, as a product that falls just
// below a whole number would otherwise lose a millisecond.
std::int64_t PeakTimeMs(const runs::RunRecord& record) {
    return std::llround((record.result.start + record.result.peakTime) * 1000.0);
}

// The order matters: the model must exist and the boxes be filled before retranslate(), which
// refreshes the one and reads the others.
TestsBinding::TestsBinding(TestsPage page, Context context, QObject* parent)
    : QObject(parent), page_(page), context_(std::move(context)) {
    // The callbacks look at the binding each time they are called, so a change of settings, unit
    // or language needs no more than a refresh of the model. As its parent, the binding owns the
    // model.
    model_ = new RunsTableModel(batch_,
                                {[this](const runs::RunRecord& r, int column) { return cellText(r, column); },
                                 [this](int column) { return headerText(column); },
                                 [this] { return ColumnCount + static_cast<int>(shownResults().size()); }},
                                this);
    page_.Table_Runs->setModel(model_);
    // Times and verdicts are read whole; the numbers share what is left.
    page_.Table_Runs->horizontalHeader()->setSectionResizeMode(StartColumn, QHeaderView::ResizeToContents);
    page_.Table_Runs->horizontalHeader()->setSectionResizeMode(VerdictColumn, QHeaderView::ResizeToContents);

    // Comes before the boxes are filled: the start and end thresholds below are read back from the
    // detector, so that page and detector begin with the same numbers.
    detector_.reset(runs::DefaultSettings(std::nullopt));
    page_.ComboBox_RunMode->setCurrentIndex(0);
    page_.Edit_RunHold->setText(number(0.2, 2));
    page_.Edit_RunMinDuration->setText(number(0.05, 2));
    page_.Edit_RunStart->setText(
        QString::fromStdString(numtext::GeneralText(detector_.settings().start, 15, context_.separators)));
    page_.Edit_RunEnd->setText(
        QString::fromStdString(numtext::GeneralText(detector_.settings().end, 15, context_.separators)));
    page_.Edit_RunStation->setText(QSysInfo::machineHostName());
    fillStatisticsResults();
    connectControls();
    retranslate();
}

TestsBinding::~TestsBinding() = default;

// The entry fields report on editingFinished, so a half-typed number is not applied. Most lists
// report on activated, which Qt sends only for a user's choice; indexes set by the code, as in
// fillStatisticsResults(), do not come back here.
void TestsBinding::connectControls() {
    for (QLineEdit* box : {page_.Edit_RunStart, page_.Edit_RunEnd, page_.Edit_RunHold, page_.Edit_RunMinDuration,
                           page_.Edit_RunLow, page_.Edit_RunHigh}) {
        connect(box, &QLineEdit::editingFinished, this, &TestsBinding::applySettings);
    }
    for (QLineEdit* box :
         {page_.Edit_RunBreakPercent, page_.Edit_RunBreakWindow, page_.Edit_RunActivate, page_.Edit_RunResultLimits}) {
        connect(box, &QLineEdit::editingFinished, this, &TestsBinding::applySettings);
    }
    connect(page_.ComboBox_RunBreak, &QComboBox::activated, this, [this](int mode) {
        // Switched on with empty boxes, break detection starts from what gauges are usually set to.
        if (mode != 0 && page_.Edit_RunBreakPercent->text().trimmed().isEmpty()) {
            // Mode 1 starts from 30 and any other mode from 50. A box that already has a text
            // keeps it.
            page_.Edit_RunBreakPercent->setText(number(mode == 1 ? 30.0 : 50.0, 0));
        }
        if (mode == 1 && page_.Edit_RunBreakWindow->text().trimmed().isEmpty()) {
            page_.Edit_RunBreakWindow->setText(number(50.0, 0));
        }
        applySettings();
    });
    // Item 0 stands for no setup and is passed on as an empty name, whatever its text says in the
    // current language.
    connect(page_.ComboBox_RunSetup, &QComboBox::activated, this,
            [this](int index) { chooseSetup(index > 0 ? page_.ComboBox_RunSetup->itemText(index) : QString()); });
    connect(page_.Button_SetupSave, &QPushButton::clicked, this, &TestsBinding::saveSetup);
    connect(page_.Button_SetupSaveAs, &QPushButton::clicked, this, [this] {
        const std::optional<QString> name =
            context_.dialogs.askText(page_.TabSheet_Tests, text("IDS_609"), text("IDS_608"), chosenSetup_);
        if (name) {
            saveSetupAs(*name);
        }
    });
    connect(page_.Action_SetupDelete, &QAction::triggered, this, &TestsBinding::deleteSetup);
    // An empty path ends the action with nothing done; the export, CSV and report actions below
    // keep the same rule.
    connect(page_.Action_SetupImport, &QAction::triggered, this, [this] {
        const QString path = context_.dialogs.openFileName(page_.TabSheet_Tests, text("IDS_614"));
        if (!path.isEmpty()) {
            importSetups(path);
        }
    });
    connect(page_.Action_SetupExport, &QAction::triggered, this, [this] {
        const QString path = context_.dialogs.saveFileName(page_.TabSheet_Tests, text("IDS_614"));
        if (!path.isEmpty()) {
            exportSetup(WithSuffix(path, QStringLiteral(".ini")));
        }
    });
    connect(page_.ComboBox_RunStatsResult, &QComboBox::activated, this, [this] {
        updateStatistics();
        updateHistogram();
    });
    connect(page_.ComboBox_RunChartKind, &QComboBox::activated, this, &TestsBinding::updateHistogram);
    // textEdited is sent for the user's typing but not for setText(), so thresholds written by the
    // code, such as the defaults or a changed sign, do not count as typed.
    connect(page_.Edit_RunStart, &QLineEdit::textEdited, this, [this] { thresholdsTyped_ = true; });
    connect(page_.Edit_RunEnd, &QLineEdit::textEdited, this, [this] { thresholdsTyped_ = true; });
    connect(page_.ComboBox_RunMode, &QComboBox::activated, this, [this] {
        // Pushes go below zero: the thresholds change side with the direction.
        const bool down = page_.ComboBox_RunMode->currentIndex() == 1;
        std::optional<double> s;
        std::optional<double> e;
        // The sign of the start threshold alone decides, and both change together: 5 and 3 become
        // -5 and -3 on a switch to index 1, while -5 and -3 stay as they are. If either box can't
        // be read, both are left alone.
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
    // The list of units is optional; without it unit() is empty. Here currentIndexChanged is used,
    // so that a unit set by the code is followed as well as one the user picks.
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

// The resize is only watched: the base class's answer lets the event go on to the plot itself.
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

// Empty without a list of units; the titles of the charts and columns test for that and leave out
// their brackets.
QString TestsBinding::unit() const {
    return context_.unitList ? UnitSymbol(context_.unitList->currentText()) : QString();
}

// ---------------------------------------------------------------- runs

void TestsBinding::takeMeasurement(float value, std::uint8_t status, std::int64_t timeMs) {
    const double t = static_cast<double>(timeMs) / 1000.0;
    // Must be read before feed(), which can open or close a run: false here and true afterwards
    // means that this measurement began one.
    const bool wasInRun = detector_.inRun();
    // The value as the meter shows it and the log records it, so that a run judged from the log agrees.
    const auto result = detector_.feed({runs::AsShown(value, context_.decimalPlaces), status, t});
    if (detector_.inRun()) {
        if (!wasInRun || result) {
            openCurve_.clear();
            openSamples_ = 0;
        }
        // On the meter's clock, as the detector measures the run.
        if (openCurve_.size() < MaxCurvePoints) {
            // The time is the number of measurements since the start times the period, not the
            // arrival time: at a period of 0.01 s, the one counted 50 lies at 0.5 s. Past
            // MaxCurvePoints the curve stops growing, while the detector goes on judging the run.
            openCurve_.emplace_back(static_cast<double>(openSamples_) * detector_.settings().period, value);
        }
        ++openSamples_;
    }
    if (result) {
        finished(*result);
    }
}

void TestsBinding::endOfStream() {
    // A run still open when the stream ends may yield a result here; it is then handled like any
    // other.
    if (const auto result = detector_.finish()) {
        finished(*result);
    }
}

void TestsBinding::finished(const runs::RunResult& result) {
    // The curve up to the end sample; what the hold added after it is not part of the run.
    lastCurve_.clear();
    for (const QPointF& p : openCurve_) {
        // The tolerance keeps the end sample in spite of rounding: 3 * 0.1 comes out slightly
        // above 0.3 and would fail a plain comparison with a duration of 0.3.
        if (p.x() <= result.duration + 1e-9) {
            lastCurve_.push_back(p);
        }
    }
    // When the detector is already in the next run, the open curve belongs to that run and must
    // stay.
    if (!detector_.inRun()) {
        openCurve_.clear();
    }
    // Counted before the run is added: with detection off, the batch's first break load brings in
    // the break column, and the choice of results and the column widths must then be set again.
    const std::size_t columnsWere = shownResults().size();
    const runs::RunRecord& record =
        batch_.add(runs::AsShown(result, context_.decimalPlaces), runs::LocalTimestamp(result.start), runInfo());
    appendToRunsFile(record);
    if (shownResults().size() != columnsWere) {
        fillStatisticsResults();
    }
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
    // The callback may be unset. Incomplete runs get no mark; for the others the last argument
    // tells a pass from a failure.
    if (context_.markPeak && record.verdict != runs::Verdict::Incomplete) {
        context_.markPeak(PeakTimeMs(record), static_cast<float>(result.peak), record.verdict == runs::Verdict::Pass);
    }
}

// Called at the display's pace, however fast measurements come. `inRunShown_` remembers that the
// running state is on the label, so that it is painted once and not at every tick, and the verdict
// returns at the first tick that finds no run open.
void TestsBinding::DisplayTick() {
    retryRunsFile();
    if (detector_.inRun()) {
        if (!inRunShown_) {
            inRunShown_ = true;
            Paint(page_.Label_Verdict, RunningColour);
            page_.Label_Verdict->setText(text("IDS_143"));
        }
        const QString peak = number(detector_.runningPeak(), context_.decimalPlaces) + QLatin1Char(' ') + unit();
        // The text is compared as shown: at two decimals, a peak going from 12.341 to 12.342
        // leaves the label untouched.
        if (page_.Label_VerdictPeak->text() != peak) {
            page_.Label_VerdictPeak->setText(peak);
        }
    } else if (inRunShown_) {
        inRunShown_ = false;
        showVerdict();
    }
}

// Shows the last run of the batch, or dashes and no peak when the batch is empty.
void TestsBinding::showVerdict() {
    const auto& runs = batch_.runs();
    if (runs.empty()) {
        Paint(page_.Label_Verdict, RunningColour);
        page_.Label_Verdict->setText(QStringLiteral("---"));
        page_.Label_VerdictPeak->clear();
        return;
    }
    const runs::RunRecord& last = runs.back();
    // Indexed by the verdict's enum value, so the keys must stand in the order of runs::Verdict,
    // and a new verdict needs its key here.
    static const char* const keys[] = {"IDS_140", "IDS_141", "IDS_142", "IDS_149"};
    page_.Label_Verdict->setText(text(keys[static_cast<int>(last.verdict)]));
    Paint(page_.Label_Verdict, last.verdict == runs::Verdict::Pass         ? PassColour
                               : last.verdict == runs::Verdict::Incomplete ? RunningColour
                                                                           : FailColour);
    // A run failed on another result than its peak shows that result and its value.
    if (last.failedOn && *last.failedOn != runs::Result::Peak) {
        const QString u = *last.failedOn == runs::Result::Duration  ? QStringLiteral("s")
                          : *last.failedOn == runs::Result::Impulse ? unit() + QStringLiteral("·s")
                                                                    : unit();
        // The window and the time in the title come from the record, not from the detector's
        // settings, which may have changed since the run was judged.
        page_.Label_VerdictPeak->setText(ResultTitle(*last.failedOn, last.result.window, last.result.atTime,
                                                     context_.separators, context_.translator) +
                                         QLatin1Char(' ') + ResultCellText(last, *last.failedOn, context_.separators) +
                                         QLatin1Char(' ') + u);
        return;
    }
    page_.Label_VerdictPeak->setText(number(last.result.peak, last.result.decimals) + QLatin1Char(' ') + unit());
}

void TestsBinding::fitVerdict() {
    // One size for every text the verdict shows in the language: a label whose size follows its text lays the
    // window out again, and repaints all of it, at every tick of a run.
    // The panel grows with the language's longest verdict up to a width that leaves the settings beside it
    // their room; a longer one is written smaller.
    QFont font = page_.Label_Verdict->font();
    // Starts from the full size each time, not from the label's present one; otherwise a language
    // with short texts would keep the small font of the one before.
    font.setPointSizeF(VerdictPoints);
    const auto longest = [this](const QFont& f) {
        const QFontMetrics verdict(f);
        int widest = 0;
        for (const char* key : {"IDS_140", "IDS_141", "IDS_142", "IDS_143", "IDS_149"}) {
            widest = std::max(widest, verdict.horizontalAdvance(text(key)));
        }
        return widest;
    };
    // The longest text has to come down to 184 pixels, the greatest width of 200 less the padding
    // of 16.
    while (longest(font) + VerdictPadding > VerdictMaxWidth && font.pointSizeF() > VerdictMinPoints) {
        font.setPointSizeF(font.pointSizeF() - 1);
    }
    page_.Label_Verdict->setFont(font);
    // A longest text of 130 pixels makes 146 with padding and is raised to 170; one of 160 gives
    // 176 and is taken as it is.
    const int width = std::clamp(longest(font) + VerdictPadding, VerdictMinWidth, VerdictMaxWidth);
    page_.Label_Verdict->setFixedSize(width, VerdictHeight);
    page_.Label_VerdictPeak->setFixedSize(width, QFontMetrics(page_.Label_VerdictPeak->font()).height() + 4);
}

// Also writes the first texts, at the end of the constructor. The list of results is filled again
// before the statistics and the chart, because they read the chosen result from it.
void TestsBinding::retranslate() {
    page_.Action_SetupDelete->setText(text("IDS_632"));
    page_.Action_SetupImport->setText(text("IDS_633"));
    page_.Action_SetupExport->setText(text("IDS_634"));
    fitVerdict();
    fillStatisticsResults();
    updateUnits();
    model_->refresh();
    updateStatistics();
    showVerdict();
    updateHistogram();
}

}  // namespace tz::app
