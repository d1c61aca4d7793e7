// The picture, the samples and the report of what the window shows, each written only where it may be.
#include "app/review/review_window.h"

#include "acquisition/log_line.h"
#include "app/review/review_look.h"
#include "app/review/review_runs_panel.h"
#include "app/testing/report_pictures.h"
#include "app/testing/tests_report.h"
#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/files_in_use.h"
#include "app/window/user_file_save.h"
#include "review/review_runs.h"
#include "runs/histogram.h"
#include "userfile/user_file.h"

#include <QBuffer>
#include <QGuiApplication>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace tz::app {

using namespace review_look;

void ReviewWindow::saveWithDialog(const char* filterKey, const char* extension,
                                  bool (ReviewWindow::*write)(const QString&)) {
    const QString answer = context_.dialogs.saveFileName(this, text(filterKey));
    if (!answer.isEmpty()) {
        (void)(this->*write)(WithSuffix(answer, QString::fromLatin1(extension)));
    }
}

bool ReviewWindow::mayWrite(const QString& path) {
    // Neither the log this window shows (a span exported onto it would take the rest away) nor any other file
    // the program writes or shows.
    return !RefuseFileInUse(context_.dialogs, this, context_.translator, path) &&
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
    for (const runs::RunRecord& r : found.batch.runs()) {
        QStringList cells;
        for (int c = 0; c < ColumnCount; ++c) {
            cells << RunCellText(r, c, context_.separators, context_.translator);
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
