// The batch's files: the runs file it is appended to and reloaded from, a new batch, and the export.
#include "app/testing/tests_binding.h"

#include "app/chart/page_chart.h"
#include "app/window/dialogs.h"
#include "app/window/user_file_save.h"
#include "inifile/ini_file.h"
#include "lang/translator.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"

#include <qcustomplot.h>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

constexpr std::uintmax_t MaxRunsFileBytes = 64ull * 1024 * 1024;

}  // namespace

QString TestsBinding::runsFilePath() const {
    const QString chosen = page_.Edit_RunsFile->text();
    if (!chosen.isEmpty()) {
        return chosen;
    }
    const QString log = context_.logFileName ? context_.logFileName() : QString();
    const QString folder = QFileInfo(log).path();
    return folder == QLatin1String(".") ? QStringLiteral("runs.csv")
                                        : QDir(folder).filePath(QStringLiteral("runs.csv"));
}

void TestsBinding::reloadRunsFile() {
    const QString path = runsFilePath();
    const runs::FileText file = runs::ReadUserFile(path.toStdString(), MaxRunsFileBytes);
    if (!file.ok()) {
        if (!file.missing) {
            context_.showStatus(text("IDS_154").arg(path, QString::fromStdString(file.error)));
        }
        return;
    }
    const runs::LoadedBatch loaded = runs::ReadLastBatch(file.text);
    const runs::Limits limits = batch_.limits();
    batch_ = runs::Batch(loaded.batch);
    batch_.setLimits(limits);  // the page's limits judge the reloaded runs
    for (const runs::RunRecord& r : loaded.runs) {
        batch_.restore(r);
    }
    if (loaded.skippedLines > 0) {
        context_.showStatus(
            context_.translator.GetPluralText(QStringLiteral("IDS_168"), loaded.skippedLines).arg(path));
    }
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
}

void TestsBinding::appendToRunsFile(const runs::RunRecord& record) {
    const QString path = runsFilePath();
    const std::string error =
        runs::AppendUserFile(path.toStdString(), runs::RunsFileHeader,
                             runs::RunsFileLine(record, record.result.decimals, context_.separators));
    if (!error.empty()) {
        runsFileFailing_ = true;
        context_.showStatus(text("IDS_153").arg(path, QString::fromStdString(error)));
    } else if (runsFileFailing_) {
        runsFileFailing_ = false;
        context_.showStatus(QString());
    }
}

void TestsBinding::chooseRunsFile() {
    const QString path = context_.dialogs.saveFileName(page_.TabSheet_Tests, text("IDS_132"));
    if (path.isEmpty()) {
        return;
    }
    page_.Edit_RunsFile->setText(WithSuffix(path, QStringLiteral(".csv")));
}

void TestsBinding::newBatch() {
    if (context_.dialogs.messageBox(page_.TabSheet_Tests, text("IDS_151"), text("IDS_152"),
                                    QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question) != QMessageBox::Ok) {
        return;
    }
    batch_.startNew();
    lastCurve_.clear();
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
}

bool TestsBinding::mayWrite(const QString& path) {
    return !IsRunsFileInUse(context_.dialogs, page_.TabSheet_Tests, context_.translator, path, runsFilePath()) &&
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
