#include "app/acquisition_binding.h"

#include "acquisition/local_clock.h"
#include "acquisition/log_line.h"
#include "acquisition/scheduler.h"
#include "app/dialogs.h"
#include "app/status_bar.h"
#include "app/tform1.h"
#include "inifile/ini_file.h"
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

AcquisitionBinding::AcquisitionBinding(TForm1& form, Dialogs& dialogs)
    : form_(form), dialogs_(dialogs), appender_(form.AcquisitionState) {}

AcquisitionBinding::~AcquisitionBinding() {
    // At the end of the program the buffered records are written and the file is closed; nobody is left
    // to tell about a failure here (the window reports it when it closes).
    (void)appender_.close();
}

void AcquisitionBinding::AcquisitionTick() {
    const bool on = form_.Checkbox_Acquistion->isChecked();
    const acquisition::TickInput input{on, form_.ComboBox_AcquistionTime->currentIndex(),
                                       form_.Checkbox_DIN->isChecked(), form_.LiveMeasurement.StatusBits};
    if (acquisition::ScheduleRecord(form_.AcquisitionState, input) != acquisition::RecordKind::None) {
        writeRecord();
    }
    form_.LED_acq_active->setLit(on && form_.LiveMeasurement.DataLive == 1);
}

void AcquisitionBinding::writeRecord() {
    const acquisition::LogRecord record{acquisition::ReadLocalClock(), form_.AcquisitionState.RecordCounter,
                                        form_.LiveMeasurement.CurrentValue, form_.LiveMeasurement.StatusBits,
                                        form_.DecimalPlaces};
    const acquisition::LogFields fields{
        form_.Checkbox_SaveDate->isChecked(), form_.Checkbox_SaveTime->isChecked(),
        form_.Checkbox_SaveDataCnt->isChecked(), form_.Checkbox_SaveOutput->isChecked()};
    acquisition::BuildLogLine(form_.AcquisitionState.LogLine, record, fields, form_.Separators);
    if (AppendLogLine(form_.Edit_FileName->text(), form_.AcquisitionState.LogLine)) {
        form_.LED_data_save->setLit(true);
    }
}

bool AcquisitionBinding::AppendLogLine(const QString& path, const std::string& line) {
    if (!form_.Checkbox_Acquistion->isChecked()) {
        return false;
    }
    const bool opens = form_.AcquisitionState.LogFileOpen == 0;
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
    const QString path = form_.Edit_FileName->text();
    if (form_.AcquisitionState.LogFileOpen == 0 && appender_.buffered() > 0) {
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
        failureText_ = form_.GetTextOrDefault(QStringLiteral("IDS_72"));
    } else if (result.fault == Fault::Open) {
        failureText_ = form_.GetTextOrDefault(QStringLiteral("IDS_70")).arg(path, reason);
    } else if (result.fault == Fault::Removed) {
        failureText_ = form_.GetTextOrDefault(QStringLiteral("IDS_73")).arg(path);
    } else {
        failureText_ = form_.GetTextOrDefault(QStringLiteral("IDS_71")).arg(path, reason);
    }
    form_.StatusBar->setPanelText(MessagePanel, failureText_);
}

void AcquisitionBinding::reportSuccess() {
    if (failureText_.isEmpty()) {
        return;
    }
    // Clear only our own message: a status text written since then stays.
    if (form_.StatusBar->panelText(MessagePanel) == failureText_) {
        form_.StatusBar->setPanelText(MessagePanel, QString());
    }
    failureText_.clear();
}

void AcquisitionBinding::Checkbox_AcquistionClick() {
    if (!form_.Checkbox_Acquistion->isChecked() && form_.AcquisitionState.LogFileOpen == 1) {
        (void)closeLogFile();
    }
}

void AcquisitionBinding::Checkbox_DINClick() {
    form_.ComboBox_AcquistionTime->setEnabled(!form_.Checkbox_DIN->isChecked());
}

void AcquisitionBinding::Button_SaveFilePathClick() {
    const QString chosen = dialogs_.saveFileName(&form_, QString::fromLatin1(CsvFilter));
    if (chosen.isEmpty()) {
        return;
    }
    form_.Edit_FileName->setText(QString::fromStdString(acquisition::WithCsvExtension(chosen.toStdString())));
    try {
        inifile::IniFile ini(form_.ConfigPath.toStdString());
        ini.WriteString("Options", "FileName", form_.Edit_FileName->text().toStdString());
    } catch (const std::exception&) {
        // The new path is used until the program ends, only not remembered; closing the window, which
        // writes the same file, tells the user that the folder refuses writes.
    }
}

}  // namespace tz::app
