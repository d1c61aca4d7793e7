#include "app/acquisition_binding.h"

#include "acquisition/local_clock.h"
#include "acquisition/log_line.h"
#include "acquisition/scheduler.h"
#include "app/dialogs.h"
#include "app/options_keys.h"
#include "app/status_bar.h"
#include "app/page_measure.h"
#include "inifile/ini_file.h"
#include "lang/translator.h"
#include "widgets/led.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <exception>

namespace tz::app {

namespace {
constexpr char CsvFilter[] = "CSV files (*.csv)";
constexpr int MessagePanel = 0;
}  // namespace

AcquisitionBinding::AcquisitionBinding(AcquisitionParts parts) : parts_(parts), appender_(parts.state) {}

AcquisitionBinding::~AcquisitionBinding() {
    // At the end of the program the buffered records are written and the file is closed; nobody is left
    // to tell about a failure here (the window reports it when it closes).
    (void)appender_.close();
}

void AcquisitionBinding::AcquisitionTick() {
    const bool on = parts_.controls.Checkbox_Acquistion->isChecked();
    const acquisition::TickInput input{on, parts_.controls.ComboBox_AcquistionTime->currentIndex(),
                                       parts_.controls.Checkbox_DIN->isChecked(), parts_.live.StatusBits};
    if (acquisition::ScheduleRecord(parts_.state, input) != acquisition::RecordKind::None) {
        writeRecord();
    }
    parts_.controls.LED_acq_active->setLit(on && parts_.live.DataLive == 1);
}

void AcquisitionBinding::writeRecord() {
    const acquisition::LogRecord record{acquisition::ReadLocalClock(), parts_.state.RecordCounter,
                                        parts_.live.CurrentValue, parts_.live.StatusBits,
                                        parts_.decimalPlaces};
    const acquisition::LogFields fields{
        parts_.controls.Checkbox_SaveDate->isChecked(), parts_.controls.Checkbox_SaveTime->isChecked(),
        parts_.controls.Checkbox_SaveDataCnt->isChecked(), parts_.controls.Checkbox_SaveOutput->isChecked()};
    acquisition::BuildLogLine(parts_.state.LogLine, record, fields, parts_.separators);
    if (AppendLogLine(parts_.controls.Edit_FileName->text(), parts_.state.LogLine)) {
        parts_.controls.LED_data_save->setLit(true);
    }
}

bool AcquisitionBinding::AppendLogLine(const QString& path, const std::string& line) {
    if (!parts_.controls.Checkbox_Acquistion->isChecked()) {
        return false;
    }
    const bool opens = parts_.state.LogFileOpen == 0;
    const auto result = appender_.append(path.toStdString(), line);
    if (opens && result.fault != acquisition::LogFileResult::Fault::Open) {
        openPath_ = path;
    }
    if (!result.ok()) {
        // The record waits for the next file that takes records; the next record tries again.
        reportFailure(result, result.fault == acquisition::LogFileResult::Fault::Open ? path : openPath_);
        return false;
    }
    if (appender_.buffered() == 0) {
        reportSuccess();  // records have just reached the file
    }
    return true;
}

bool AcquisitionBinding::closeLogFile() {
    const auto closed = appender_.close();
    if (!closed.ok()) {
        reportFailure(closed, openPath_);
        return false;
    }
    reportSuccess();
    return true;
}

bool AcquisitionBinding::finishAtExit() {
    const QString path = parts_.controls.Edit_FileName->text();
    if (parts_.state.LogFileOpen == 0 && appender_.buffered() > 0) {
        openPath_ = path;  // the waiting records get one more try there
    }
    const auto finished = appender_.finish(path.toStdString());
    if (!finished.ok()) {
        reportFailure(finished, openPath_);
        return false;
    }
    reportSuccess();
    return true;
}

void AcquisitionBinding::reportFailure(const acquisition::LogFileResult& result, const QString& path) {
    if (!failureText_.isEmpty()) {
        return;  // shown once for the whole run of failures
    }
    using Fault = acquisition::LogFileResult::Fault;
    const QString reason = QString::fromStdString(acquisition::SystemErrorText(result.error));
    if (path.isEmpty()) {
        failureText_ = parts_.texts.GetTextOrDefault(QStringLiteral("IDS_72"));
    } else if (result.fault == Fault::Open) {
        failureText_ = parts_.texts.GetTextOrDefault(QStringLiteral("IDS_70")).arg(path, reason);
    } else if (result.fault == Fault::Removed) {
        failureText_ = parts_.texts.GetTextOrDefault(QStringLiteral("IDS_73")).arg(path);
    } else {
        failureText_ = parts_.texts.GetTextOrDefault(QStringLiteral("IDS_71")).arg(path, reason);
    }
    parts_.statusBar.setPanelText(MessagePanel, failureText_);
}

void AcquisitionBinding::reportSuccess() {
    if (failureText_.isEmpty()) {
        return;
    }
    // Clear only our own message: a status text written since then stays.
    if (parts_.statusBar.panelText(MessagePanel) == failureText_) {
        parts_.statusBar.setPanelText(MessagePanel, QString());
    }
    failureText_.clear();
}

void AcquisitionBinding::Checkbox_AcquistionClick() {
    if (!parts_.controls.Checkbox_Acquistion->isChecked() && parts_.state.LogFileOpen == 1) {
        (void)closeLogFile();
    }
}

void AcquisitionBinding::Checkbox_DINClick() {
    parts_.controls.ComboBox_AcquistionTime->setEnabled(!parts_.controls.Checkbox_DIN->isChecked());
}

void AcquisitionBinding::Button_SaveFilePathClick() {
    const QString chosen = parts_.dialogs.saveFileName(parts_.dialogParent, QString::fromLatin1(CsvFilter));
    if (chosen.isEmpty()) {
        return;
    }
    parts_.controls.Edit_FileName->setText(QString::fromStdString(acquisition::WithCsvExtension(chosen.toStdString())));
    try {
        inifile::IniFile ini(parts_.configPath.toStdString());
        ini.WriteString(options::Section, options::FileName, parts_.controls.Edit_FileName->text().toStdString());
    } catch (const std::exception&) {
        // The new path is used until the program ends, only not remembered; closing the window, which
        // writes the same file, tells the user that the folder refuses writes.
    }
}

}  // namespace tz::app
