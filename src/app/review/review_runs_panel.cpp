#include "app/review/review_runs_panel.h"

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
#include <QVBoxLayout>

#include <qcustomplot.h>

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
constexpr const char* VerdictKeys[] = {"IDS_140", "IDS_141", "IDS_142", "IDS_149"};

constexpr double OverlayMarginSeconds = 0.2;  // of the curve around each run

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

}  // namespace

ReviewRunsPanel::ReviewRunsPanel(Context context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    auto* page = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ComboBox_ReviewDirection = new QComboBox(this);
    ComboBox_ReviewDirection->addItems({QString(), QString()});
    ComboBox_ReviewDirection->setCurrentIndex(context_.settings.direction == runs::Direction::Up ? 0 : 1);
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
    Label_ReviewStats->setMinimumHeight(Label_ReviewStats->fontMetrics().lineSpacing() * 5);
    Label_ReviewStats->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    page->addWidget(Label_ReviewStats);
    CheckBox_ReviewOverlay = new QCheckBox(this);
    ComboBox_ReviewAlign = new QComboBox(this);
    ComboBox_ReviewAlign->addItems({QString(), QString()});
    page->addWidget(CheckBox_ReviewOverlay);
    page->addWidget(ComboBox_ReviewAlign);
    setFixedWidth(300);
    retranslate();

    connect(ComboBox_ReviewDirection, qOverload<int>(&QComboBox::activated), this, &ReviewRunsPanel::takeSettings);
    connect(List_ReviewRuns, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = List_ReviewRuns->row(item);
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
    const char* keys[] = {DirectionKey, StartKey, EndKey, HoldKey, MinDurationKey, LowKey, HighKey};
    for (std::size_t i = 0; i < captions_.size(); ++i) {
        captions_[i]->setText(text(keys[i]));
    }
    ComboBox_ReviewDirection->setItemText(0, text(UpKey));
    ComboBox_ReviewDirection->setItemText(1, text(DownKey));
    CheckBox_ReviewOverlay->setText(text(OverlayKey));
    ComboBox_ReviewAlign->setItemText(0, text(AlignStartKey));
    ComboBox_ReviewAlign->setItemText(1, text(AlignPeakKey));
    fillList();
}

void ReviewRunsPanel::takeSettings() {
    if (warning_) {
        return;
    }
    runs::DetectorSettings s = context_.settings;
    s.direction = ComboBox_ReviewDirection->currentIndex() == 1 ? runs::Direction::Down : runs::Direction::Up;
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
    if (!limits) {
        return;
    }
    if (!runs::Valid(s)) {
        return;  // E beyond S: the runs stay as they were judged until the settings make sense
    }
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

void ReviewRunsPanel::judge(const review::SampleSeries& series) {
    series_ = &series;
    found_ = review::FindRuns(series, context_.settings, context_.limits);
    fillList();
    Q_EMIT overlayChanged();
}

int ReviewRunsPanel::shownDecimals() const {
    return series_ != nullptr ? series_->shownDecimals() : 3;
}

QString ReviewRunsPanel::statisticsText() const {
    return BatchStatisticsText(found_.batch, context_.separators, context_.translator);
}

std::vector<std::pair<QString, QString>> ReviewRunsPanel::settingsShown(const QString& unit) const {
    const QString u = unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
    std::vector<std::pair<QString, QString>> shown;
    shown.emplace_back(captions_[0]->text(), ComboBox_ReviewDirection->currentText());
    // The settings and limits the runs were judged with, whatever a box holds while it is being typed into.
    const runs::DetectorSettings& s = context_.settings;
    const std::pair<std::optional<double>, bool> inForce[] = {{s.start, true},
                                                              {s.end, true},
                                                              {s.hold, false},
                                                              {s.minDuration, false},
                                                              {context_.limits.low, true},
                                                              {context_.limits.high, true}};
    for (std::size_t i = 0; i < std::size(inForce); ++i) {
        const QString value = LimitText(inForce[i].first, context_.separators);
        shown.emplace_back(captions_[i + 1]->text(),
                           value.isEmpty() ? QString() : value + (inForce[i].second ? u : QString()));
    }
    return shown;
}

void ReviewRunsPanel::fillList() {
    List_ReviewRuns->clear();
    for (const runs::RunRecord& r : found_.batch.runs()) {
        QString start;
        if (r.start) {
            start = QStringLiteral("%1:%2:%3")
                        .arg(r.start->hour, 2, 10, QLatin1Char('0'))
                        .arg(r.start->minute, 2, 10, QLatin1Char('0'))
                        .arg(r.start->second, 2, 10, QLatin1Char('0'));
        }
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  %2  %3  %4")
                .arg(r.run)
                .arg(start, number(r.result.peak, r.result.decimals), text(VerdictKeys[static_cast<int>(r.verdict)])),
            List_ReviewRuns);
        item->setForeground(VerdictColour(r.verdict));
    }
    Label_ReviewStats->setText(found_.batch.runs().empty() ? QString() : statisticsText());
}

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
    double left = 0.0;
    double right = 1.0;
    double bottom = 0.0;
    double top = 1.0;
    bool any = false;
    for (const runs::Verdict verdict : drawOrder) {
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
            order.append(static_cast<double>(order.size()));
            keys.append(std::numeric_limits<double>::quiet_NaN());
            values.append(std::numeric_limits<double>::quiet_NaN());
        }
        if (keys.isEmpty()) {
            continue;
        }
        auto* curve = new QCPCurve(plot.xAxis, plot.yAxis);
        curve->setPen(QPen(VerdictColour(verdict), verdict == runs::Verdict::Pass ? 1.0 : 2.0));
        curve->setData(order, keys, values, true);
    }
    for (const auto& limit : {context_.limits.low, context_.limits.high}) {
        if (limit) {
            auto* line = new QCPItemStraightLine(&plot);
            line->point1->setCoords(0.0, *limit);
            line->point2->setCoords(1.0, *limit);
            line->setPen(QPen(QColor(215, 30, 30), 1.0, Qt::DashLine));
            bottom = std::min(bottom, *limit);
            top = std::max(top, *limit);
        }
    }
    const double margin = std::max((top - bottom) * 0.05, 1e-3);
    plot.xAxis->setRange(left, right > left ? right : left + 1.0);
    plot.yAxis->setRange(bottom - margin, top + margin);
    plot.replot();
}

}  // namespace tz::app
