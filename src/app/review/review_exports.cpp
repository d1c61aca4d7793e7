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
#include "lang/translator.h"
#include "review/review_runs.h"
#include "runs/histogram.h"
#include "userfile/user_file.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <qcustomplot.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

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
    const review::ReviewRuns& found = Runs->found();
    // A file the program writes or shows is refused first, whatever there is to report.
    if (RefuseFileInUse(context_.dialogs, this, context_.translator, path)) {
        return false;
    }
    // A log without runs has nothing to report.
    if (found.batch.runs().empty()) {
        context_.dialogs.messageBox(this, text(NoRunsKey).arg(QFileInfo(path_).fileName()),
                                    QString::fromLatin1(ApplicationTitle), QMessageBox::Ok, QMessageBox::Information);
        return false;
    }
    if (!mayWrite(path)) {
        return false;
    }
    const QString unit = context_.unit.isEmpty() ? QString() : QStringLiteral(" [") + context_.unit + QLatin1Char(']');
    RunsReport report;
    report.batch = found.batch.number();
    report.unit = context_.unit;
    report.logFile = path_;
    report.settings = Runs->settingsShown(context_.unit);
    const int decimals = found.batch.decimals();
    report.statistics =
        BatchStatisticsTable(found.batch, decimals, context_.separators, context_.translator, context_.unit);
    report.histogram = {runs::MakeHistogram(found.batch.judgedPeaks()), found.batch.limits(), text(PeakKey) + unit,
                        text(CountKey)};
    report.curveTitle = text(OverlayKey);
    if (!found.spans.empty()) {
        // The overlay as the panel draws it: the runs chosen there, aligned as chosen, in their verdicts'
        // colours, its axes at round steps.
        report.recordCurve = [this, unit](QSize box, int dpi) {
            return RecordPlotPicture(box, dpi, [this, unit](QCustomPlot& plot, const QFont& font) {
                QFont bold = font;
                bold.setBold(true);
                for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
                    axis->setTickLabelFont(font);
                    axis->setLabelFont(bold);
                }
                plot.xAxis->setLabel(text(TimeAxisKey) + QStringLiteral(" [s]"));
                plot.yAxis->setLabel(text(ValueAxisKey) + unit);
                Runs->drawOverlay(plot);
                RoundAxisSteps(*plot.xAxis, 8);
                RoundAxisSteps(*plot.yAxis, 6);
            });
        };
    }
    const numtext::Separators separators = context_.separators;
    report.rows = ReportRows(found.batch, [&](const runs::RunRecord& r, int column) {
        return RunCellText(r, column, separators, context_.translator);
    });
    // The pictures are widgets' work, done here; the pages (a day of runs makes some 80) are drawn on a thread
    // of their own while the window goes on and a dialog tells how far they are, with a button to stop.
    PrepareReportPictures(report);
    const std::shared_ptr<lang::Translator> words = ReportTranslator(context_.translator);
    struct Job {
        std::atomic<int> done{0};
        std::atomic<int> total{1};
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        QByteArray pdf;
    };
    auto job = std::make_shared<Job>();
    std::thread drawing([job, words, report = std::move(report)]() mutable {
        job->pdf = RunsReportPdf(std::move(report), *words, [&job](int done, int total) {
            job->done = done;
            job->total = std::max(1, total);
            return !job->cancel;
        });
        job->finished = true;
    });
    QProgressDialog progress(text(DrawingReportKey), text(CancelKey), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, &wait, [&] {
        progress.setValue(static_cast<int>(1000LL * job->done / job->total));
        if (progress.wasCanceled()) {
            job->cancel = true;
        }
        if (job->finished) {
            wait.quit();
        }
    });
    reporting_ = true;
    poll.start();
    wait.exec();
    drawing.join();
    reporting_ = false;
    progress.close();
    if (job->cancel || job->pdf.isEmpty()) {
        return false;
    }
    return writeWhole(path, std::string_view(job->pdf.constData(), static_cast<std::size_t>(job->pdf.size())));
}

}  // namespace tz::app
