#pragma once

#include "app/testing/report_pictures.h"
#include "numtext/number_text.h"
#include "runs/batch.h"

#include <QByteArray>
#include <QPicture>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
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
// A result's name for a person, in the active language: "break", "mean 0.5..1 s", "force at 2 s".
[[nodiscard]] QString ResultTitle(runs::Result result, const std::optional<runs::TimeWindow>& window,
                                  const std::optional<double>& at, const numtext::Separators& separators,
                                  const lang::Translator& translator);
// A run's value of a result as the table shows it (forces with the run's decimals, times to the millisecond),
// "-" when the run did not give it.
[[nodiscard]] QString ResultCellText(const runs::RunRecord& record, runs::Result result,
                                     const numtext::Separators& separators);
// The batch's statistics of one result in one line, as BatchStatisticsText for the peak.
[[nodiscard]] QString ResultStatisticsText(const runs::Batch& batch, runs::Result result, const QString& title,
                                           const numtext::Separators& separators, const lang::Translator& translator);
// The values of a result of the batch's judged runs that gave it, oldest first, with their run numbers.
struct ResultSeries {
    std::vector<double> runs;
    std::vector<double> values;
};
[[nodiscard]] ResultSeries JudgedValues(const runs::Batch& batch, runs::Result result);
// The batch's statistics in one line: count, passed, failed, mean, s, min, max, range, Cp, Cpk; with the
// batch's decimals, as its table.
[[nodiscard]] QString BatchStatisticsText(const runs::Batch& batch, const numtext::Separators& separators,
                                          const lang::Translator& translator);

// A run's start with its date, as the report writes it: "2026-03-05 23:59:42.010" ("-": none).
[[nodiscard]] QString RunStartWithDate(const runs::RunRecord& record);
// "1 run", "2 runs" in the active language.
[[nodiscard]] QString RunsCountText(long long count, const lang::Translator& translator);

// The batch's statistics as the report's table: a caption, the value and its unit for each row (count,
// passed, failed, mean, s, min, max, range, Cp, Cpk, the first and the last run's start).
struct StatisticsRow {
    QString caption;
    QString value;
    QString unit;
};
[[nodiscard]] std::vector<StatisticsRow> BatchStatisticsTable(const runs::Batch& batch, int decimals,
                                                              const numtext::Separators& separators,
                                                              const lang::Translator& translator, const QString& unit,
                                                              runs::Result result = runs::Result::Peak);
// The same of another result of the batch (without the first and last run).
[[nodiscard]] std::vector<StatisticsRow> ResultStatisticsTable(const runs::Batch& batch, runs::Result result,
                                                               int decimals, const numtext::Separators& separators,
                                                               const lang::Translator& translator, const QString& unit);

// A row of the report's runs table: a cell per RunsTableColumn (the start with its date), and whether the run
// failed its limits (marked in the report).
struct ReportRow {
    QStringList cells;
    bool failed = false;
};
// The batch's runs as the report's rows, each cell as `cell` writes it but the start, with its date.
[[nodiscard]] std::vector<ReportRow> ReportRows(const runs::Batch& batch,
                                                const std::function<QString(const runs::RunRecord&, int)>& cell,
                                                int columns = ColumnCount);

// What a report of runs tells, whoever made the runs: the Tests page from the meter, or a review from a log.
// Empty texts are printed as "none".
struct RunsReport {
    int batch = 1;
    QString firmware;  // as the connection strip shows it
    QString unit;
    QString logFile;
    QString runsFile;
    // Who tested what: the setup, operator, lot, station and the batch's comment, each with its caption (none:
    // not printed).
    std::vector<std::pair<QString, QString>> identity;
    std::vector<std::pair<QString, QString>> settings;  // each caption with its value as shown
    std::vector<StatisticsRow> statistics;
    // The statistics of each other result judged or shown, under its title.
    std::vector<std::pair<QString, std::vector<StatisticsRow>>> resultStatistics;
    HistogramLook histogram;
    // The control chart of the result the page has chosen, with its title (none: not printed).
    std::optional<ControlChartLook> controlChart;
    QString controlChartTitle;
    QPicture controlChartPicture;
    // The runs table's columns beyond the runs table's own (the results beside the peak), their headers.
    QStringList resultHeaders;
    // The picture under the histogram: its title and how it is recorded for a box of the page, in device
    // pixels at the page's resolution (none: the box says "none").
    QString curveTitle;
    std::function<QPicture(QSize box, int dpi)> recordCurve;
    std::vector<ReportRow> rows;
    // The pictures as recorded by PrepareReportPictures (on the UI thread), drawn as they are.
    QPicture histogramPicture;
    QPicture curvePicture;
    bool prepared = false;
};

// Records the report's pictures, which only the UI thread can draw; the report may then be drawn on any
// thread.
void PrepareReportPictures(RunsReport& report);

// Told how far the drawing is (done of total steps); false stops it.
using ReportProgress = std::function<bool(int done, int total)>;

// The report as a PDF on A4, in the active language of `translator`, its pages numbered "page / pages";
// empty when `progress` stopped it. Pictures not yet prepared are recorded first (UI thread only).
[[nodiscard]] QByteArray RunsReportPdf(RunsReport report, const lang::Translator& translator,
                                       const ReportProgress& progress = {});

// A translator of its own in the same language, for a report drawn off the UI thread (where the window's may
// change language meanwhile).
[[nodiscard]] std::unique_ptr<lang::Translator> ReportTranslator(const lang::Translator& translator);

}  // namespace tz::app
