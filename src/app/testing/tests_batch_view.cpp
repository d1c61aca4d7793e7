// What the Tests page shows of the batch: the table of runs, the statistics and the histogram.
#include "app/testing/tests_binding.h"

#include "app/chart/page_chart.h"
#include "app/testing/verdict_colours.h"
#include "app/window/window_layout.h"
#include "lang/translator.h"
#include "runs/histogram.h"
#include "runs/log_reader.h"

#include <qcustomplot.h>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace tz::app {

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

QString TestsBinding::cellText(const runs::RunRecord& r, int column) const {
    return RunCellText(r, column, context_.separators, context_.translator);
}

QString TestsBinding::statisticsText() const {
    return BatchStatisticsText(batch_, context_.separators, context_.translator);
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

}  // namespace tz::app
