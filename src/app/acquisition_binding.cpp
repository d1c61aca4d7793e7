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

#include <chrono>
#include <exception>

namespace tz::app {

namespace {
constexpr char CsvFilter[] = "CSV files (*.csv)";
constexpr int MessagePanel = 0;
}  // namespace

AcquisitionBinding::AcquisitionBinding(TForm1& form, Dialogs& dialogs, acquisition::FileLayer& files)
    : form_(form), dialogs_(dialogs), writer_(files) {}

// At the end of the program the writer writes what is queued and closes the file; nobody is left to tell
// about a failure here (the window reports it when it closes).
AcquisitionBinding::~AcquisitionBinding() = default;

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
    // The message's arrival, which is when it was measured; a message handed in without one (no reader
    // brought it) is taken as arriving now.
    const auto arrival = form_.MessageArrival.wall;
    const acquisition::ClockReading clock = arrival == std::chrono::system_clock::time_point{}
                                                ? acquisition::ReadLocalClock()
                                                : acquisition::LocalClockAt(arrival);
    const acquisition::LogRecord record{clock, form_.AcquisitionState.RecordCounter,
                                        form_.LiveMeasurement.CurrentValue, form_.LiveMeasurement.StatusBits,
                                        form_.DecimalPlaces};
    const acquisition::LogFields fields{
        form_.Checkbox_SaveDate->isChecked(), form_.Checkbox_SaveTime->isChecked(),
        form_.Checkbox_SaveDataCnt->isChecked(), form_.Checkbox_SaveOutput->isChecked()};
    acquisition::BuildLogLine(form_.AcquisitionState.LogLine, record, fields, form_.Separators);
    (void)AppendLogLine(form_.Edit_FileName->text(), form_.AcquisitionState.LogLine);
}

bool AcquisitionBinding::AppendLogLine(const QString& path, const std::string& line) {
    if (!form_.Checkbox_Acquistion->isChecked()) {
        return false;
    }
    if (!pathKnown_ || path != pathSent_) {
        pathSent_ = path;
        pathKnown_ = true;
        writer_.setPath(path.toStdString());
    }
    auto& state = form_.AcquisitionState;
    const bool closeAfter = state.LogCloseRequest == 1;
    writer_.append(line, closeAfter);
    // The flags follow the file rules as the records are taken; the writer carries them out in the same order.
    state.LogFileOpen = closeAfter ? 0 : 1;
    state.LogCloseRequest = 0;
    return true;
}

void AcquisitionBinding::closeLogFile() {
    writer_.close();
    form_.AcquisitionState.LogFileOpen = 0;
    form_.AcquisitionState.LogCloseRequest = 0;
}

bool AcquisitionBinding::finishAtExit() {
    const QString path = form_.Edit_FileName->text();
    if (!pathKnown_ || path != pathSent_) {
        pathSent_ = path;  // records still waiting for a file get one more try there
        pathKnown_ = true;
        writer_.setPath(path.toStdString());
    }
    const auto finished = writer_.finish();
    form_.AcquisitionState.LogFileOpen = 0;
    form_.AcquisitionState.LogCloseRequest = 0;
    takeWriterNews();
    if (!finished.ok()) {
        return false;
    }
    reportSuccess();
    return true;
}

void AcquisitionBinding::takeWriterNews() {
    const acquisition::LogWriterNews news = writer_.takeNews();
    if (news.recordsWritten > 0) {
        form_.LED_data_save->setLit(true);
    }
    if (news.failing) {
        // The lamp says that records reach the file; while they do not, it is out, at any speed.
        form_.LED_data_save->setLit(false);
        reportFailure(news.failure, QString::fromStdString(news.failurePath));
    } else if (news.recovered) {
        reportSuccess();
    }
    if (news.settled) {
        form_.AcquisitionState.LogFileOpen = news.fileOpen ? 1 : 0;
    }
}

void AcquisitionBinding::waitForLogFile() {
    writer_.waitIdle();
    takeWriterNews();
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
    // Closed whatever the flag says: the writer may still hold a file that a record queued just now opens.
    if (!form_.Checkbox_Acquistion->isChecked()) {
        closeLogFile();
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
