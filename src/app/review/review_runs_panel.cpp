/*
 * Turns the settings in the boxes, or those of a chosen setup, into judged runs and shows them as
 * a list, statistics and an overlay. `context_` holds the settings and limits in force;
 * `takeSettings` and `chooseSetup` replace them only after checking, then call `judge`, which
 * refills `found_`, rebuilds the list and emits the signals. List row, `found_.spans` and
 * `found_.batch.runs()` share one index, which clicks and the overlay rely on. The series is kept
 * as a pointer, so it must outlive its use here; until the first `judge` there is none, and
 * changed settings are merely stored.
 */
#include "app/review/review_runs_panel.h"

#include "runs/setups.h"

#include "app/review/review_look.h"
#include "app/testing/limit_boxes.h"
#include "app/testing/tests_report.h"
#include "lang/translator.h"
#include "runs/log_reader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tz::app {

namespace {

constexpr char DirectionKey[] = "IDS_315";
constexpr char UpKey[] = "IDS_316";
constexpr char DownKey[] = "IDS_317";
constexpr char StartKey[] = "IDS_318";
constexpr char EndKey[] = "IDS_319";
constexpr char HoldKey[] = "IDS_320";
constexpr char MinDurationKey[] = "IDS_321";
constexpr char LowKey[] = "IDS_322";
constexpr char HighKey[] = "IDS_323";
constexpr char OverlayKey[] = "IDS_324";
constexpr char AlignStartKey[] = "IDS_325";
constexpr char AlignPeakKey[] = "IDS_326";
constexpr char SetupKey[] = "IDS_329";
constexpr char PageSettingsKey[] = "IDS_330";
constexpr char FailedOnKey[] = "IDS_331";
constexpr char OtherLimitsKey[] = "IDS_332";
// Indexed by the number of the verdict in `fillList`, so the order here has to follow the order of
// `runs::Verdict`.
constexpr const char* VerdictKeys[] = {"IDS_140", "IDS_141", "IDS_142", "IDS_149"};

constexpr double OverlayMarginSeconds = 0.2;  // of the curve around each run

// Used by both the list and the overlay, so a run has the same colour in each. Incomplete runs
// leave the switch and get the grey at the end.
QColor VerdictColour(runs::Verdict v) {
    switch (v) {
        case runs::Verdict::Pass:
            return {30, 150, 60};
        case runs::Verdict::FailLow:
        case runs::Verdict::FailHigh:
            return {215, 30, 30};
        case runs::Verdict::Incomplete:
            break;
    }
    return {150, 150, 150};
}

// Whether a result is judged at all: limits with at least one end.
bool Judged(const std::optional<runs::Limits>& limits) {
    return limits && (limits->low || limits->high);
}

}  // namespace

// The page's copies are taken from `context_`, not from the parameter, which has been moved from
// by then. This depends on `context_` being declared before them in the class.
ReviewRunsPanel::ReviewRunsPanel(Context context, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      pageSettings_(context_.settings),
      pageLimits_(context_.limits),
      pageResultLimits_(context_.resultLimits) {
    auto* page = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ComboBox_ReviewSetup = new QComboBox(this);
    // A long name is cut short in the box, not the panel widened: the list shows it whole.
    ComboBox_ReviewSetup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox_ReviewSetup->setMinimumContentsLength(12);
    // Item 0 stands for the page's settings and gets its words in `retranslate`. Setup i is
    // therefore item i + 1.
    ComboBox_ReviewSetup->addItem(QString());
    for (const runs::Setup& setup : context_.setups) {
        ComboBox_ReviewSetup->addItem(QString::fromStdString(setup.name));
    }
    setupCaption_ = new QLabel(this);
    form->addRow(setupCaption_, ComboBox_ReviewSetup);
    ComboBox_ReviewDirection = new QComboBox(this);
    // The blanks are filled by `retranslate`; the positions carry the meaning, 0 for up and 1 for
    // down.
    ComboBox_ReviewDirection->addItems({QString(), QString()});
    ComboBox_ReviewDirection->setCurrentIndex(context_.settings.direction == runs::Direction::Up ? 0 : 1);
    // `editingFinished` comes from the user's Enter or loss of focus and not from `setText`, so
    // filling the boxes from code does not start a judging.
    const auto edit = [this](const QString& shown) {
        auto* box = new QLineEdit(shown, this);
        connect(box, &QLineEdit::editingFinished, this, &ReviewRunsPanel::takeSettings);
        return box;
    };
    Edit_ReviewStart = edit(editText(context_.settings.start));
    Edit_ReviewEnd = edit(editText(context_.settings.end));
    Edit_ReviewHold = edit(editText(context_.settings.hold));
    Edit_ReviewMinDuration = edit(editText(context_.settings.minDuration));
    Edit_ReviewLow = edit(LimitText(context_.limits.low, context_.separators));
    Edit_ReviewHigh = edit(LimitText(context_.limits.high, context_.separators));
    // This order is shared by `captions_`, the keys in `retranslate` and the values in
    // `settingsShown`. A field added or moved here has to be added or moved there too.
    for (QWidget* field :
         std::initializer_list<QWidget*>{ComboBox_ReviewDirection, Edit_ReviewStart, Edit_ReviewEnd, Edit_ReviewHold,
                                         Edit_ReviewMinDuration, Edit_ReviewLow, Edit_ReviewHigh}) {
        auto* caption = new QLabel(this);
        captions_.push_back(caption);
        form->addRow(caption, field);
    }
    page->addLayout(form);
    List_ReviewRuns = new QListWidget(this);
    List_ReviewRuns->setSelectionMode(QAbstractItemView::ExtendedSelection);
    page->addWidget(List_ReviewRuns, 1);
    Label_ReviewStats = new QLabel(this);
    Label_ReviewStats->setWordWrap(true);
    // Room for five lines is kept from the start, so the list above does not change its height as
    // shorter statistics come and go.
    Label_ReviewStats->setMinimumHeight(Label_ReviewStats->fontMetrics().lineSpacing() * 5);
    Label_ReviewStats->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    page->addWidget(Label_ReviewStats);
    CheckBox_ReviewOverlay = new QCheckBox(this);
    ComboBox_ReviewAlign = new QComboBox(this);
    ComboBox_ReviewAlign->addItems({QString(), QString()});
    page->addWidget(CheckBox_ReviewOverlay);
    page->addWidget(ComboBox_ReviewAlign);
    setFixedWidth(300);
    // Called once all widgets exist, since it writes to each caption and box and also refills the
    // list.
    retranslate();

    // `activated` is sent for the user's choice only; `setCurrentIndex` in `showInBoxes` does not
    // lead back into these slots.
    connect(ComboBox_ReviewDirection, qOverload<int>(&QComboBox::activated), this, &ReviewRunsPanel::takeSettings);
    connect(ComboBox_ReviewSetup, qOverload<int>(&QComboBox::activated), this, &ReviewRunsPanel::chooseSetup);
    connect(List_ReviewRuns, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = List_ReviewRuns->row(item);
        // The row is checked against the spans before it is used as an index, and `showRun` may be
        // left empty by the owner.
        if (row >= 0 && static_cast<std::size_t>(row) < found_.spans.size() && context_.showRun) {
            context_.showRun(found_.spans[static_cast<std::size_t>(row)]);
        }
    });
    connect(List_ReviewRuns, &QListWidget::itemSelectionChanged, this, &ReviewRunsPanel::overlayChanged);
    connect(CheckBox_ReviewOverlay, &QCheckBox::toggled, this, &ReviewRunsPanel::overlayChanged);
    connect(ComboBox_ReviewAlign, qOverload<int>(&QComboBox::activated), this, &ReviewRunsPanel::overlayChanged);
}

QString ReviewRunsPanel::text(const char* key) const {
    return context_.translator.GetTextOrDefault(QString::fromLatin1(key));
}

QString ReviewRunsPanel::editText(double x) const {
    return QString::fromStdString(numtext::GeneralText(x, 10, context_.separators));
}

QString ReviewRunsPanel::number(double x, int decimals) const {
    return QString::fromStdString(numtext::FixedText(x, 15, decimals, context_.separators));
}

void ReviewRunsPanel::retranslate() {
    // One key per caption, in the order the constructor pushed them.
    const char* keys[] = {DirectionKey, StartKey, EndKey, HoldKey, MinDurationKey, LowKey, HighKey};
    for (std::size_t i = 0; i < captions_.size(); ++i) {
        captions_[i]->setText(text(keys[i]));
    }
    setupCaption_->setText(text(SetupKey));
    ComboBox_ReviewSetup->setItemText(0, text(PageSettingsKey));
    ComboBox_ReviewDirection->setItemText(0, text(UpKey));
    ComboBox_ReviewDirection->setItemText(1, text(DownKey));
    CheckBox_ReviewOverlay->setText(text(OverlayKey));
    ComboBox_ReviewAlign->setItemText(0, text(AlignStartKey));
    ComboBox_ReviewAlign->setItemText(1, text(AlignPeakKey));
    // The lines hold translated verdicts, so they are built again from `found_`; nothing is judged
    // anew.
    fillList();
}

// Works on copies of the settings and limits, and puts them in force together only when both are
// accepted. A refusal at any step leaves `context_` and the runs shown as they were.
void ReviewRunsPanel::takeSettings() {
    if (warning_) {
        return;
    }
    // Starting from the settings in force keeps the ones that have no box, such as the window of
    // the mean.
    runs::DetectorSettings s = context_.settings;
    s.direction = ComboBox_ReviewDirection->currentIndex() == 1 ? runs::Direction::Down : runs::Direction::Up;
    // Text that does not read as a number leaves the value already in `into`.
    const auto read = [](QLineEdit* box, double& into) {
        if (const auto v = runs::ReadEitherDecimal(box->text().trimmed().toStdString())) {
            into = *v;
        }
    };
    read(Edit_ReviewStart, s.start);
    read(Edit_ReviewEnd, s.end);
    read(Edit_ReviewHold, s.hold);
    read(Edit_ReviewMinDuration, s.minDuration);
    // The one check of every pair of limit boxes: refused limits judge nothing, and the boxes are set back.
    warning_ = true;
    const auto limits = TakeLimitBoxes(Edit_ReviewLow, Edit_ReviewHigh, context_.limits, context_.separators,
                                       context_.translator, context_.dialogs, this);
    warning_ = false;
    // Refused limits also hold back the detector settings read above; they are read from their
    // boxes again on the next edit.
    if (!limits) {
        return;
    }
    if (!runs::Valid(s)) {
        return;  // E beyond S: the runs stay as they were judged until the settings make sense
    }
    // Leaving a box without changing it also ends up here. Judging again would rebuild the list
    // and lose the selection for nothing.
    if (s.direction == context_.settings.direction && s.start == context_.settings.start &&
        s.end == context_.settings.end && s.hold == context_.settings.hold &&
        s.minDuration == context_.settings.minDuration && *limits == context_.limits) {
        return;
    }
    context_.settings = s;
    context_.limits = *limits;
    if (series_ != nullptr) {
        judge(*series_);
    }
}

void ReviewRunsPanel::chooseSetup(int index) {
    // The box has one item more than there are setups, so an index equal to their number is still
    // valid: with 3 setups, item 3 is `setups[2]`.
    if (index < 0 || static_cast<std::size_t>(index) > context_.setups.size()) {
        return;
    }
    // Built from the page's copies and not from the settings in force, so nothing of an earlier
    // setup or of an edit in the boxes carries over.
    runs::DetectorSettings settings = pageSettings_;
    runs::Limits limits = pageLimits_;
    runs::ResultLimits others = pageResultLimits_;
    if (index > 0) {
        const runs::Setup& setup = context_.setups[static_cast<std::size_t>(index - 1)];
        settings = runs::SettingsOf(setup, pageSettings_);
        limits = setup.peak;
        others = setup.results;
    }
    if (!runs::Valid(settings)) {
        // A setup that cannot tell runs judges nothing: the choice goes back to the one in force.
        const QSignalBlocker quiet(ComboBox_ReviewSetup);
        ComboBox_ReviewSetup->setCurrentIndex(chosen_);
        return;
    }
    chosen_ = index;
    context_.settings = settings;
    context_.limits = limits;
    context_.resultLimits = others;
    // The boxes have to follow, because `takeSettings` reads all of them at the next edit and
    // would otherwise put the old values back in force.
    showInBoxes();
    if (series_ != nullptr) {
        judge(*series_);
    }
}

void ReviewRunsPanel::showInBoxes() {
    const runs::DetectorSettings& s = context_.settings;
    ComboBox_ReviewDirection->setCurrentIndex(s.direction == runs::Direction::Up ? 0 : 1);
    Edit_ReviewStart->setText(editText(s.start));
    Edit_ReviewEnd->setText(editText(s.end));
    Edit_ReviewHold->setText(editText(s.hold));
    Edit_ReviewMinDuration->setText(editText(s.minDuration));
    Edit_ReviewLow->setText(LimitText(context_.limits.low, context_.separators));
    Edit_ReviewHigh->setText(LimitText(context_.limits.high, context_.separators));
    // The limits now shown are the ones in force, so a mark left by an earlier refusal is taken
    // off.
    for (QLineEdit* box : {Edit_ReviewLow, Edit_ReviewHigh}) {
        PaintRefused(box, false);
    }
}

void ReviewRunsPanel::setSetups(std::vector<runs::Setup> setups) {
    // A copy, because the assignment below replaces the vector the chosen setup lives in. It stays
    // empty when the page's settings are in force.
    std::optional<runs::Setup> before;
    if (chosen_ > 0) {
        before = context_.setups[static_cast<std::size_t>(chosen_ - 1)];
    }
    context_.setups = std::move(setups);
    int index = 0;
    {
        // Clearing and refilling changes the current index several times; the box stays quiet
        // until the right item is set.
        const QSignalBlocker quiet(ComboBox_ReviewSetup);
        ComboBox_ReviewSetup->clear();
        ComboBox_ReviewSetup->addItem(text(PageSettingsKey));
        for (std::size_t i = 0; i < context_.setups.size(); ++i) {
            ComboBox_ReviewSetup->addItem(QString::fromStdString(context_.setups[i].name));
            // Found by name, as the position may have changed: "B" chosen as item 2 becomes item 3
            // in a new list A, C, B. If a name occurs twice, the later one is taken.
            if (before && context_.setups[i].name == before->name) {
                index = static_cast<int>(i) + 1;
            }
        }
        ComboBox_ReviewSetup->setCurrentIndex(index);
    }
    // An `index` of 0 is tested first, which keeps `index - 1` from being used when the setup is
    // gone. A setup that only moved is not judged again; just its new index is noted.
    if (before && (index == 0 || context_.setups[static_cast<std::size_t>(index - 1)] != *before)) {
        chooseSetup(index);  // gone or changed: judged again with what the choice is now
    } else {
        chosen_ = index;
    }
}

// `found_` is filled before the list and the signals, so whoever answers them with `found()` or
// `drawOverlay` gets the new runs. The pointer kept here lets later changes of settings judge the
// same series again.
void ReviewRunsPanel::judge(const review::SampleSeries& series) {
    series_ = &series;
    found_ = review::FindRuns(series, context_.settings, context_.limits, context_.resultLimits);
    fillList();
    Q_EMIT overlayChanged();
    Q_EMIT judged();
}

int ReviewRunsPanel::shownDecimals() const {
    return series_ != nullptr ? series_->shownDecimals() : 3;
}

QString ReviewRunsPanel::statisticsText() const {
    QString shown = BatchStatisticsText(found_.batch, context_.separators, context_.translator);
    if (!context_.resultLimits.any()) {
        return shown;
    }
    // With results beside the peak judged: how many runs each judged result failed, named as tz480k names them.
    QStringList counts;
    for (const runs::Result result : runs::AllResults) {
        // The peak's limits are kept apart from the other results', so the peak is looked up
        // separately here.
        const std::optional<runs::Limits> limits =
            result == runs::Result::Peak ? std::optional<runs::Limits>(context_.limits) : context_.resultLimits[result];
        if (!Judged(limits)) {
            continue;
        }
        // A run holds at most one failed result, so it is counted under one name only. A judged
        // result that no run failed is still listed, with 0.
        const auto failed = std::count_if(found_.batch.runs().begin(), found_.batch.runs().end(),
                                          [result](const runs::RunRecord& r) { return r.failedOn == result; });
        counts << QStringLiteral("%1 %2").arg(
            QString::fromStdString(runs::ResultName(result, context_.settings.meanWindow, context_.settings.atTime)),
            QString::number(failed));
    }
    return shown + QLatin1Char('\n') + text(FailedOnKey).arg(counts.join(QStringLiteral(", ")));
}

std::vector<std::pair<QString, QString>> ReviewRunsPanel::settingsShown(const QString& unit) const {
    const QString u = unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
    std::vector<std::pair<QString, QString>> shown;
    // The setup's name is listed only when one is chosen; with the page's settings the list starts
    // at the direction.
    if (chosen_ > 0) {
        shown.emplace_back(setupCaption_->text(), ComboBox_ReviewSetup->currentText());
    }
    shown.emplace_back(captions_[0]->text(), ComboBox_ReviewDirection->currentText());
    // The settings and limits the runs were judged with, whatever a box holds while it is being typed into.
    const runs::DetectorSettings& s = context_.settings;
    // The flag says whether the unit follows the value: with the unit N, the start and the limits
    // get " N" while the hold and the shortest duration do not.
    const std::pair<std::optional<double>, bool> inForce[] = {{s.start, true},
                                                              {s.end, true},
                                                              {s.hold, false},
                                                              {s.minDuration, false},
                                                              {context_.limits.low, true},
                                                              {context_.limits.high, true}};
    for (std::size_t i = 0; i < std::size(inForce); ++i) {
        const QString value = LimitText(inForce[i].first, context_.separators);
        // Caption 0 is the direction, added above, hence i + 1. A limit that is not set gives an
        // empty value without a unit.
        shown.emplace_back(captions_[i + 1]->text(),
                           value.isEmpty() ? QString() : value + (inForce[i].second ? u : QString()));
    }
    // The other results' limits as tz480k takes them ("break=400..500 mean[0.5..1]=..12").
    if (context_.resultLimits.any()) {
        shown.emplace_back(text(OtherLimitsKey),
                           QString::fromStdString(runs::ResultLimitsText(
                               context_.resultLimits, context_.settings.meanWindow, context_.settings.atTime)));
    }
    return shown;
}

// Adds one item per run in the order of the batch. Sorting or leaving out runs here would break
// the use of the row as an index into `found_`.
void ReviewRunsPanel::fillList() {
    List_ReviewRuns->clear();
    for (const runs::RunRecord& r : found_.batch.runs()) {
        QString start;
        // A run without a start time keeps its line, with this place left empty.
        if (r.start) {
            start = QStringLiteral("%1:%2:%3")
                        .arg(r.start->hour, 2, 10, QLatin1Char('0'))
                        .arg(r.start->minute, 2, 10, QLatin1Char('0'))
                        .arg(r.start->second, 2, 10, QLatin1Char('0'));
        }
        // The last three texts go in with a single `arg` call, so a percent sign in a translated
        // word is not taken for a place to fill.
        QString line =
            QStringLiteral("%1  %2  %3  %4")
                .arg(r.run)
                .arg(start, number(r.result.peak, r.result.decimals), text(VerdictKeys[static_cast<int>(r.verdict)]));
        // The peak is on the line already; another result that failed is named with its value, as tz480k runs
        // names it.
        if (r.failedOn && *r.failedOn != runs::Result::Peak) {
            const std::optional<double> value = runs::ValueOf(r.result, *r.failedOn);
            // A duration is shown with 3 decimals, the other results with the run's own; a result
            // without a value shows a dash.
            line += QStringLiteral("  ") + QString::fromStdString(runs::ResultName(*r.failedOn, r.result)) +
                    QLatin1Char(' ') +
                    (value ? number(*value, *r.failedOn == runs::Result::Duration ? 3 : r.result.decimals)
                           : QStringLiteral("-"));
        }
        auto* item = new QListWidgetItem(line, List_ReviewRuns);
        item->setToolTip(line);  // whole, where the panel is too narrow for the words of the language
        item->setForeground(VerdictColour(r.verdict));
    }
    Label_ReviewStats->setText(found_.batch.runs().empty() ? QString() : statisticsText());
}

// Draws the plot anew from `found_` and the list's selection. The plot owns the curves and lines
// made here, and the two clearing calls delete those of the previous drawing.
void ReviewRunsPanel::drawOverlay(QCustomPlot& plot) const {
    plot.clearPlottables();
    plot.clearItems();
    if (series_ == nullptr) {
        plot.replot();
        return;
    }
    std::vector<int> rows;
    for (const QListWidgetItem* item : List_ReviewRuns->selectedItems()) {
        rows.push_back(List_ReviewRuns->row(item));
    }
    // A single selected row counts as no choice, since there is nothing to lay it over: all runs
    // are drawn until two or more are selected.
    if (rows.size() < 2) {
        rows.clear();
        for (std::size_t i = 0; i < found_.spans.size(); ++i) {
            rows.push_back(static_cast<int>(i));
        }
    }
    const bool atPeak = ComboBox_ReviewAlign->currentIndex() == 1;
    // One curve per verdict, runs parted by a gap: thousands of runs stay one plottable each. The failed
    // ones are drawn last, over the good ones.
    const runs::Verdict drawOrder[] = {runs::Verdict::Incomplete, runs::Verdict::Pass, runs::Verdict::FailLow,
                                       runs::Verdict::FailHigh};
    std::vector<review::CurvePoint> run;
    // The frame shown when there are no points. `any` makes the first point replace these numbers
    // instead of being merged with them, so values from 50 to 80 do not pull 0 into the range.
    double left = 0.0;
    double right = 1.0;
    double bottom = 0.0;
    double top = 1.0;
    bool any = false;
    for (const runs::Verdict verdict : drawOrder) {
        // `order` is the curve's own parameter, a running number. Aligned runs overlap in time, so
        // sorting by time would mix their points. Runs of 3 and 2 points get 0, 1, 2, a gap at 3,
        // then 4, 5 and a gap at 6.
        QVector<double> order;
        QVector<double> keys;
        QVector<double> values;
        for (const int row : rows) {
            const auto i = static_cast<std::size_t>(row);
            if (found_.batch.runs()[i].verdict != verdict) {
                continue;
            }
            review::RunCurve(*series_, found_.spans[i], atPeak, OverlayMarginSeconds, OverlayMarginSeconds, run);
            for (const review::CurvePoint& p : run) {
                order.append(static_cast<double>(order.size()));
                keys.append(p.time);
                values.append(p.value);
                left = any ? std::min(left, p.time) : p.time;
                right = any ? std::max(right, p.time) : p.time;
                bottom = any ? std::min(bottom, p.value) : p.value;
                top = any ? std::max(top, p.value) : p.value;
                any = true;
            }
            // The gap takes a number of its own in `order`; the NaN makes the plot lift the pen,
            // so the end of one run is not joined to the start of the next.
            order.append(static_cast<double>(order.size()));
            keys.append(std::numeric_limits<double>::quiet_NaN());
            values.append(std::numeric_limits<double>::quiet_NaN());
        }
        if (keys.isEmpty()) {
            continue;
        }
        auto* curve = new QCPCurve(plot.xAxis, plot.yAxis);
        curve->setPen(QPen(VerdictColour(verdict), verdict == runs::Verdict::Pass ? 1.0 : 2.0));
        // `true` tells the plot that the data is sorted already, which holds because `order` only
        // counts up.
        curve->setData(order, keys, values, true);
    }
    // Only the peak's limits are drawn. Two points at the same height define a line that runs
    // across the whole plot, whatever the time range.
    for (const auto& limit : {context_.limits.low, context_.limits.high}) {
        if (limit) {
            auto* line = new QCPItemStraightLine(&plot);
            line->point1->setCoords(0.0, *limit);
            line->point2->setCoords(1.0, *limit);
            line->setPen(QPen(QColor(review_look::LimitColour), 1.0, Qt::DashDotLine));  // as over the curve
            // The range grows to take in the limit, so it is visible even where no run comes near
            // it.
            bottom = std::min(bottom, *limit);
            top = std::max(top, *limit);
        }
    }
    // Curves from 0 to 80 with a limit at 100 give a margin of 5 and an axis from -5 to 105. The
    // lower bound of 0.001 keeps the axis from collapsing when all values are equal.
    const double margin = std::max((top - bottom) * 0.05, 1e-3);
    // If all points lie at one time, the axis is made one second long instead of having no length.
    plot.xAxis->setRange(left, right > left ? right : left + 1.0);
    plot.yAxis->setRange(bottom - margin, top + margin);
    plot.replot();
}

}  // namespace tz::app
