// What the Tests page shows of the batch: the table of runs, the statistics and the histogram.
#include "app/testing/tests_binding.h"

#include "app/chart/page_chart.h"
#include "app/testing/verdict_colours.h"
#include "app/window/window_layout.h"
#include "lang/translator.h"
#include "runs/control_chart.h"
#include "runs/histogram.h"
#include "runs/log_reader.h"

#include <qcustomplot.h>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

// A title: its first letter capital ("break" in a sentence, "Break" over a column).
QString Capitalized(QString text) {
    // An empty QString has no character at [0] to write to, so an empty title is returned as it
    // came.
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

}  // namespace

// Cells, headers and the number of columns come from the callbacks in `texts_`, asked again at
// each call. What they answer may change with the settings or the language; refresh() makes the
// views ask again.
RunsTableModel::RunsTableModel(const runs::Batch& batch, Texts texts, QObject* parent)
    : QAbstractTableModel(parent), batch_(batch), texts_(std::move(texts)) {}

int RunsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(batch_.runs().size());
}

int RunsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : texts_.columns ? texts_.columns() : ColumnCount;
}

QVariant RunsTableModel::data(const QModelIndex& index, int role) const {
    const auto& runs = batch_.runs();
    if (!index.isValid() || index.row() >= static_cast<int>(runs.size())) {
        return {};
    }
    // The newest run stands in the top row: with 5 runs, row 0 reads runs[4] and row 4 reads
    // runs[0]. The check of the row above keeps this unsigned subtraction from wrapping round.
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

// A full reset, since a new run moves every row down by one and the number of columns may change
// too. To be called after the batch or the settings have changed.
void RunsTableModel::refresh() {
    beginResetModel();
    endResetModel();
}

// Columns from ColumnCount on belong to shownResults(), in its order: column ColumnCount + 1 shows
// results[1]. headerText() counts the same way, so a header and its cells agree.
QString TestsBinding::cellText(const runs::RunRecord& r, int column) const {
    if (column >= ColumnCount) {
        const std::vector<runs::Result> results = shownResults();
        const auto k = static_cast<std::size_t>(column - ColumnCount);
        // The list is made anew at each call and can be shorter than when the view last counted
        // the columns; a column past its end stays blank.
        return k < results.size() ? ResultCellText(r, results[k], context_.separators) : QString();
    }
    return RunCellText(r, column, context_.separators, context_.translator);
}

QString TestsBinding::headerText(int column) const {
    if (column >= ColumnCount) {
        const std::vector<runs::Result> results = shownResults();
        const auto k = static_cast<std::size_t>(column - ColumnCount);
        if (k >= results.size()) {
            return {};
        }
        const runs::DetectorSettings& s = detector_.settings();
        // An impulse is force times time: N gives N·s. Without a unit only "·s" is left over,
        // which the return below treats as no unit.
        const QString u = results[k] == runs::Result::Duration  ? QStringLiteral("s")
                          : results[k] == runs::Result::Impulse ? unit() + QStringLiteral("·s")
                                                                : unit();
        const QString title =
            Capitalized(ResultTitle(results[k], s.meanWindow, s.atTime, context_.separators, context_.translator));
        return u.isEmpty() || u == QStringLiteral("·s") ? title : title + QStringLiteral(" [") + u + QLatin1Char(']');
    }
    return RunsTableHeader(column, context_.translator);
}

// Decides which results get a column beside the fixed ones: those with a limit, and the break. The
// cells, the headers, the column count and the choice for the statistics all follow this list, in
// the order of AllResults.
std::vector<runs::Result> TestsBinding::shownResults() const {
    std::vector<runs::Result> shown;
    const runs::ResultLimits& limits = batch_.resultLimits();
    // The break keeps its column after detection is switched off as long as a run of the batch has
    // a break load; the runs are searched only when the mode is Off.
    const bool breaking = detector_.settings().breaking.mode != runs::BreakMode::Off ||
                          std::any_of(batch_.runs().begin(), batch_.runs().end(),
                                      [](const runs::RunRecord& r) { return r.result.breakLoad.has_value(); });
    for (const runs::Result r : runs::AllResults) {
        // The peak and the duration have their columns already.
        if (r != runs::Result::Peak && r != runs::Result::Duration &&
            (limits[r] || (r == runs::Result::Break && breaking))) {
            shown.push_back(r);
        }
    }
    return shown;
}

// Each item of the box carries its result's enum value as data. With no current item the QVariant
// is invalid and the peak is taken, so this works before the box is first filled.
runs::Result TestsBinding::statisticsResult() const {
    const QVariant chosen = page_.ComboBox_RunStatsResult->currentData();
    return chosen.isValid() ? static_cast<runs::Result>(chosen.toInt()) : runs::Result::Peak;
}

void TestsBinding::fillStatisticsResults() {
    QComboBox* box = page_.ComboBox_RunStatsResult;
    // Read before clear() loses it. If this result is no longer offered, no item matches below and
    // the choice falls back to the peak.
    const runs::Result was = statisticsResult();
    std::vector<runs::Result> offered{runs::Result::Peak};
    for (const runs::Result r : shownResults()) {
        offered.push_back(r);
    }
    // shownResults() leaves the duration out, so it is offered here once it has a limit.
    if (batch_.resultLimits()[runs::Result::Duration]) {
        offered.push_back(runs::Result::Duration);
    }
    const QSignalBlocker quiet(box);
    box->clear();
    const runs::DetectorSettings& s = detector_.settings();
    for (const runs::Result r : offered) {
        box->addItem(ResultTitle(r, s.meanWindow, s.atTime, context_.separators, context_.translator),
                     static_cast<int>(r));
        if (r == was) {
            box->setCurrentIndex(box->count() - 1);
        }
    }
    // Beside the peak alone there is nothing to choose.
    box->setEnabled(offered.size() > 1);
    // Columns of results beside the peak: each as wide as its numbers, the table scrolled when they do not fit;
    // without them, the numbers share the width.
    QHeaderView* header = page_.Table_Runs->horizontalHeader();
    const bool results = offered.size() > 1 || !shownResults().empty();
    // This overload sets the mode of every section, so the two columns that fit their contents in
    // either case must be set after it.
    header->setSectionResizeMode(results ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
    header->setSectionResizeMode(StartColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(VerdictColumn, QHeaderView::ResizeToContents);
    header->setStretchLastSection(results);
}

QString TestsBinding::statisticsText() const {
    const runs::Result r = statisticsResult();
    const runs::DetectorSettings& s = detector_.settings();
    return ResultStatisticsText(batch_, r,
                                ResultTitle(r, s.meanWindow, s.atTime, context_.separators, context_.translator),
                                context_.separators, context_.translator);
}

ControlChartLook TestsBinding::controlChartLook() const {
    const runs::Result r = statisticsResult();
    const ResultSeries series = JudgedValues(batch_, r);
    ControlChartLook look;
    look.runs = series.runs;
    look.values = series.values;
    look.chart = runs::IndividualsChart(series.values);
    // The peak's limits are kept apart from those of the other results, which may be absent; an
    // absent one becomes a default Limits. The explicit optional gives both arms the same type.
    const std::optional<runs::Limits> limits =
        r == runs::Result::Peak ? std::optional<runs::Limits>(batch_.limits()) : batch_.resultLimits()[r];
    look.limits = limits.value_or(runs::Limits{});
    const runs::DetectorSettings& s = detector_.settings();
    const QString title =
        r == runs::Result::Peak
            ? text("IDS_147")
            : Capitalized(ResultTitle(r, s.meanWindow, s.atTime, context_.separators, context_.translator));
    const QString u = r == runs::Result::Duration  ? QStringLiteral("s")
                      : r == runs::Result::Impulse ? unit() + QStringLiteral("·s")
                                                   : unit();
    look.valueTitle = u.isEmpty() ? title : title + QStringLiteral(" [") + u + QLatin1Char(']');
    look.runTitle = text("IDS_629");
    return look;
}

void TestsBinding::updateStatistics() {
    // An empty batch has nothing to say, in any language.
    page_.Label_RunStats->setText(batch_.runs().empty() ? QString() : statisticsText());
}

// Results other than the peak take their values, limits and title from controlChartLook(), so that
// both charts of a result agree.
HistogramLook TestsBinding::histogramLook() const {
    const runs::Result r = statisticsResult();
    if (r != runs::Result::Peak) {
        const ControlChartLook chart = controlChartLook();
        return {runs::MakeHistogram(chart.values), chart.limits, chart.valueTitle, text("IDS_169")};
    }
    const std::vector<double> peaks = batch_.judgedPeaks();
    const QString u = unit();
    return {runs::MakeHistogram(peaks), batch_.limits(),
            u.isEmpty() ? text("IDS_147") : text("IDS_147") + QStringLiteral(" [") + u + QLatin1Char(']'),
            text("IDS_169")};
}

// One plot widget serves both charts: index 1 of the kind box is the control chart, any other
// index the histogram.
void TestsBinding::updateHistogram() {
    QCustomPlot& plot = *page_.Chart_RunHistogram;
    if (page_.ComboBox_RunChartKind->currentIndex() == 1) {
        ShowControlChart(plot, controlChartLook(), plot.font());
    } else {
        ShowHistogram(plot, histogramLook(), plot.font());
    }
    plot.replot();
}

// Only the labels beside the boxes change; the numbers typed there are not converted.
void TestsBinding::updateUnits() {
    const QString u = unit();
    for (QLabel* label : {page_.Label_RunStartUnit, page_.Label_RunEndUnit, page_.Label_RunLowUnit,
                          page_.Label_RunHighUnit, page_.Label_RunActivateUnit}) {
        label->setText(u);
    }
}

}  // namespace tz::app
