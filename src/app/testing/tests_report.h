#pragma once

#include "app/testing/report_pictures.h"
#include "numtext/number_text.h"
#include "runs/batch.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QPainter;

namespace tz::lang {
class Translator;
}

namespace tz::app {

// The columns of the runs table, on the Tests page, in a review and in the report.
enum RunsTableColumn { RunColumn, StartColumn, DurationColumn, PeakColumn, VerdictColumn, ColumnCount };

// A cell of the runs table: the peak with the decimals the run was judged with, the start as hh:mm:ss.zzz, the
// verdict's word.
[[nodiscard]] QString RunCellText(const runs::RunRecord& record, int column, const numtext::Separators& separators,
                                  const lang::Translator& translator);
[[nodiscard]] QString RunsTableHeader(int column, const lang::Translator& translator);
// The batch's statistics in one line: count, passed, failed, mean, s, min, max, range, Cp, Cpk; with the
// batch's decimals, as its table.
[[nodiscard]] QString BatchStatisticsText(const runs::Batch& batch, const numtext::Separators& separators,
                                          const lang::Translator& translator);

// What a report of runs tells, whoever made the runs: the Tests page from the meter, or a review from a log.
// Empty texts are printed as "none".
struct RunsReport {
    int batch = 1;
    QString firmware;  // as the connection strip shows it
    QString unit;
    QString logFile;
    QString runsFile;
    std::vector<std::pair<QString, QString>> settings;  // each caption with its value as shown
    QString statistics;
    HistogramLook histogram;
    // The picture under the histogram: its title and how it is drawn into a box of the page (none: the box
    // says "none").
    QString curveTitle;
    std::function<void(QPainter& painter, const QRect& box)> drawCurve;
    std::vector<QStringList> rows;  // the runs table, a cell per RunsTableColumn
};

// The report as a PDF on A4, in the active language of `translator`, its pages numbered "page / pages".
[[nodiscard]] QByteArray RunsReportPdf(const RunsReport& report, const lang::Translator& translator);

}  // namespace tz::app
