// The batch's files: the runs file it is appended to and reloaded from, a new batch, and the export.
#include "app/testing/tests_binding.h"

#include "app/chart/page_chart.h"
#include "app/window/dialogs.h"
#include "app/window/files_in_use.h"
#include "app/window/user_file_save.h"
#include "inifile/ini_file.h"
#include "lang/translator.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"
#include "widgets/alert_strip.h"

#include <qcustomplot.h>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

constexpr std::uintmax_t MaxRunsFileBytes = 64ull * 1024 * 1024;

}  // namespace

QString TestsBinding::nextRunsFilePath() const {
    QString path = page_.Edit_RunsFile->text();
    if (path.isEmpty()) {
        const QString log = context_.logFileName ? context_.logFileName() : QString();
        const QString folder = QFileInfo(log).path();
        path = folder == QLatin1String(".") ? QStringLiteral("runs.csv")
                                            : QDir(folder).filePath(QStringLiteral("runs.csv"));
    }
    if (simulated_) {
        // Beside the real file: "runs.csv" gives "runs-simulated.csv".
        const QFileInfo real(path);
        const QString suffix = real.suffix().isEmpty() ? QString() : QStringLiteral(".") + real.suffix();
        path.insert(path.size() - suffix.size(), QStringLiteral("-simulated"));
    }
    return path;
}

QString TestsBinding::runsFilePath() const {
    return batchFile_.isEmpty() ? nextRunsFilePath() : batchFile_;
}

void TestsBinding::useSimulatedRunsFile() {
    if (simulated_) {
        return;
    }
    // Runs of the real batch still waiting for their file keep their own path in the queue.
    simulated_ = true;
    batchFile_.clear();
    const runs::Limits limits = batch_.limits();
    batch_ = runs::Batch(1);
    batch_.setLimits(limits);
    lastCurve_.clear();
    reloadRunsFile();
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
}

void TestsBinding::reloadRunsFile() {
    const QString path = runsFilePath();
    const runs::FileText file = runs::ReadUserFile(path.toStdString(), MaxRunsFileBytes);
    if (!file.ok()) {
        if (!file.missing) {
            context_.showStatus(text("IDS_154").arg(path, QString::fromStdString(file.error)));
        } else {
            batchFile_.clear();  // gone: the next batch follows the runs file chosen, or the log
        }
        missingRunsText_.clear();
        showRunsFileState();
        return;
    }
    const runs::LoadedBatch loaded = runs::ReadLastBatch(file.text);
    const runs::Limits limits = batch_.limits();
    batch_ = runs::Batch(loaded.batch);
    batch_.setLimits(limits);  // the page's limits judge the reloaded runs
    std::vector<runs::RunRecord> judgedAgain;
    for (const runs::RunRecord& r : loaded.runs) {
        batch_.restore(r);
        const runs::RunRecord& kept = batch_.runs().back();
        if (kept.verdict != r.verdict || kept.limits != r.limits) {
            judgedAgain.push_back(kept);
        }
    }
    // The batch goes on where it was recorded; a file without runs holds no batch to go on with.
    batchFile_ = loaded.runs.empty() ? QString() : path;
    // Runs that never reached the file: said for as long as the batch lasts.
    QStringList ranges;
    long long missing = 0;
    for (const runs::RunRange& range : runs::MissingRuns(loaded.runs)) {
        ranges << (range.first == range.last ? QString::number(range.first)
                                             : QStringLiteral("%1-%2").arg(range.first).arg(range.last));
        missing += range.last - range.first + 1;
    }
    missingRunsText_ = ranges.isEmpty()
                           ? QString()
                           : context_.translator.GetPluralText(QStringLiteral("IDS_432"), missing)
                                 .arg(ranges.join(QStringLiteral(", ")), QString::number(loaded.batch), path);
    writeJudgedAgain(judgedAgain);
    if (loaded.skippedLines > 0) {
        context_.showStatus(
            context_.translator.GetPluralText(QStringLiteral("IDS_168"), loaded.skippedLines).arg(path));
    }
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
    showRunsFileState();
}

void TestsBinding::appendToRunsFile(const runs::RunRecord& record) {
    if (batchFile_.isEmpty()) {
        batchFile_ = nextRunsFilePath();
    }
    waitingRuns_.add(batchFile_.toStdString(), runs::RunsFileLine(record, record.result.decimals, context_.separators));
    flushRunsFile();
}

void TestsBinding::writeJudgedAgain(const std::vector<runs::RunRecord>& judged) {
    bool any = false;
    for (const runs::RunRecord& r : judged) {
        if (r.verdict == runs::Verdict::Incomplete || r.batch != batch_.number()) {
            continue;
        }
        if (batchFile_.isEmpty()) {
            batchFile_ = nextRunsFilePath();
        }
        waitingRuns_.add(batchFile_.toStdString(), runs::RunsFileLine(r, r.result.decimals, context_.separators));
        any = true;
    }
    if (any) {
        flushRunsFile();
    }
}

void TestsBinding::flushRunsFile() {
    const long long waiting = static_cast<long long>(waitingRuns_.waiting());
    if (waiting == 0) {
        return;
    }
    const QString path = QString::fromStdString(waitingRuns_.firstPath());
    const std::string reason = waitingRuns_.flush();
    if (reason.empty()) {
        if (!runsFileFailure_.isEmpty()) {
            runsFileFailure_.clear();
            context_.showStatus(context_.translator.GetPluralText(QStringLiteral("IDS_431"), waiting).arg(path));
        }
    } else {
        const bool first = runsFileFailure_.isEmpty();
        runsFileFailure_ =
            context_.translator.GetPluralText(QStringLiteral("IDS_430"), static_cast<long long>(waitingRuns_.waiting()))
                .arg(path, QString::fromStdString(reason));
        if (first) {
            context_.showStatus(runsFileFailure_);
        }
    }
    showRunsFileState();
}

void TestsBinding::retryRunsFile() {
    constexpr int RetryTicks = 10;  // once a second at the display's 100 ms
    if (waitingRuns_.waiting() == 0) {
        retryTicks_ = 0;
    } else if (++retryTicks_ >= RetryTicks) {
        retryTicks_ = 0;
        flushRunsFile();
    }
}

bool TestsBinding::finishAtExit() {
    flushRunsFile();
    if (waitingRuns_.waiting() == 0) {
        return true;
    }
    // The program ends: what still waits is not written, and the box says so, with the runs' count.
    runsFileFailure_ =
        context_.translator.GetPluralText(QStringLiteral("IDS_435"), static_cast<long long>(waitingRuns_.waiting()))
            .arg(QString::fromStdString(waitingRuns_.firstPath()));
    return false;
}

void TestsBinding::showRunsFileState() {
    using Kind = widgets::AlertStrip::Kind;
    if (context_.showAlert) {
        context_.showAlert(runsFileFailure_);
    }
    if (!runsFileFailure_.isEmpty()) {
        page_.Strip_RunsFile->setAlert(runsFileFailure_, Kind::Failure);
    } else if (!missingRunsText_.isEmpty()) {
        page_.Strip_RunsFile->setAlert(missingRunsText_, Kind::Note);
    } else if (simulated_) {
        page_.Strip_RunsFile->setAlert(text("IDS_434").arg(runsFilePath()), Kind::Note);
    } else {
        page_.Strip_RunsFile->setAlert(QString());
    }
}

void TestsBinding::chooseRunsFile() {
    const QString path = context_.dialogs.saveFileName(page_.TabSheet_Tests, text("IDS_132"));
    if (path.isEmpty()) {
        return;
    }
    const QString chosen = WithSuffix(path, QStringLiteral(".csv"));
    // Runs appended to the log being recorded or to a log in a review would spoil it.
    if (RefuseFileInUse(context_.dialogs, page_.TabSheet_Tests, context_.translator, chosen, {FileUse::RunsFile})) {
        return;
    }
    page_.Edit_RunsFile->setText(chosen);
    if (!batchFile_.isEmpty() && nextRunsFilePath() != batchFile_) {
        // A batch stays in one file: the chosen one takes the next batch.
        context_.showStatus(text("IDS_433").arg(QString::number(batch_.number()), batchFile_));
    }
}

void TestsBinding::newBatch() {
    if (context_.dialogs.messageBox(page_.TabSheet_Tests, text("IDS_151"), text("IDS_152"),
                                    QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question) != QMessageBox::Ok) {
        return;
    }
    batch_.startNew();
    batchFile_.clear();  // the new batch follows the runs file chosen, or the log's folder, as they are now
    missingRunsText_.clear();
    lastCurve_.clear();
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
    showRunsFileState();
}

bool TestsBinding::mayWrite(const QString& path) {
    return !RefuseFileInUse(context_.dialogs, page_.TabSheet_Tests, context_.translator, path) &&
           MayReplace(context_.dialogs, page_.TabSheet_Tests, context_.translator, path);
}

bool TestsBinding::exportCsv(const QString& path) {
    if (!mayWrite(path)) {
        return false;
    }
    std::string content = runs::RunsFileHeader;
    for (const runs::RunRecord& r : batch_.runs()) {
        content += runs::RunsFileLine(r, r.result.decimals, context_.separators);
    }
    return writeWhole(path, content);
}

bool TestsBinding::writeWhole(const QString& path, std::string_view bytes) {
    return WriteWholeFile(context_.dialogs, page_.TabSheet_Tests, context_.translator, path, bytes);
}

}  // namespace tz::app
