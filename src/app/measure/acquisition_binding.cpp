#include "app/measure/acquisition_binding.h"

#include "acquisition/local_clock.h"
#include "acquisition/log_line.h"
#include "acquisition/scheduler.h"
#include "app/measure/page_measure.h"
#include "app/options_keys.h"
#include "app/window/dialogs.h"
#include "app/window/files_in_use.h"
#include "app/window/status_bar.h"
#include "inifile/ini_file.h"
#include "lang/translator.h"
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

AcquisitionBinding::AcquisitionBinding(AcquisitionParts parts) : parts_(parts), writer_(parts.files) {
    logInUse_ = FilesInUse::program().add(FileUse::RecordedLog, [this] {
        if (!parts_.controls.Checkbox_Acquistion->isChecked()) {
            return QStringList();
        }
        return QStringList{parts_.controls.Edit_FileName->text(), pathKnown_ ? pathSent_ : QString()};
    });
}

// At the end of the program the writer writes what is queued and closes the file; nobody is left to tell
// about a failure here (the window reports it when it closes).
AcquisitionBinding::~AcquisitionBinding() = default;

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
    // The message's arrival, which is when it was measured; a message handed in without one (no reader
    // brought it) is taken as arriving now.
    const auto arrival = parts_.arrival.wall;
    const acquisition::ClockReading clock = arrival == std::chrono::system_clock::time_point{}
                                                ? acquisition::ReadLocalClock()
                                                : acquisition::LocalClockAt(arrival);
    const acquisition::LogRecord record{clock, parts_.state.RecordCounter, parts_.live.CurrentValue,
                                        parts_.live.StatusBits, parts_.decimalPlaces};
    const acquisition::LogFields fields{
        parts_.controls.Checkbox_SaveDate->isChecked(), parts_.controls.Checkbox_SaveTime->isChecked(),
        parts_.controls.Checkbox_SaveDataCnt->isChecked(), parts_.controls.Checkbox_SaveOutput->isChecked()};
    acquisition::BuildLogLine(parts_.state.LogLine, record, fields, parts_.separators);
    (void)AppendLogLine(parts_.controls.Edit_FileName->text(), parts_.state.LogLine);
}

void AcquisitionBinding::sendPath(const QString& path) {
    if (!pathKnown_ || path != pathSent_) {
        pathSent_ = path;
        pathKnown_ = true;
        writer_.setPath(path.toStdString());
    }
}

bool AcquisitionBinding::AppendLogLine(const QString& path, const std::string& line) {
    if (!parts_.controls.Checkbox_Acquistion->isChecked()) {
        return false;
    }
    sendPath(path);
    auto& state = parts_.state;
    const bool closeAfter = state.LogCloseRequest == 1;
    writer_.append(line, closeAfter);
    // The flags follow the file rules as the records are taken; the writer carries them out in the same order.
    state.LogFileOpen = closeAfter ? 0 : 1;
    state.LogCloseRequest = 0;
    return true;
}

void AcquisitionBinding::closeLogFile() {
    writer_.close();
    parts_.state.LogFileOpen = 0;
    parts_.state.LogCloseRequest = 0;
}

bool AcquisitionBinding::finishAtExit() {
    sendPath(parts_.controls.Edit_FileName->text());  // records still waiting for a file get one more try there
    const auto finished = writer_.finish();
    parts_.state.LogFileOpen = 0;
    parts_.state.LogCloseRequest = 0;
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
        parts_.controls.LED_data_save->setLit(true);
    }
    if (news.failing) {
        // The lamp says that records reach the file; while they do not, it is out, at any speed.
        parts_.controls.LED_data_save->setLit(false);
        reportFailure(news.failure, QString::fromStdString(news.failurePath));
    } else if (news.recovered) {
        reportSuccess();
    }
    if (news.settled) {
        parts_.state.LogFileOpen = news.fileOpen ? 1 : 0;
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
        failureText_ = parts_.texts.GetTextOrDefault(QStringLiteral("IDS_72"));
    } else if (result.fault == Fault::Open) {
        failureText_ = parts_.texts.GetTextOrDefault(QStringLiteral("IDS_70")).arg(path, reason);
    } else if (result.fault == Fault::Removed) {
        failureText_ = parts_.texts.GetTextOrDefault(QStringLiteral("IDS_73")).arg(path);
    } else {
        failureText_ = parts_.texts.GetTextOrDefault(QStringLiteral("IDS_71")).arg(path, reason);
    }
    parts_.statusBar.setPanelText(MessagePanel, failureText_);
    parts_.statusBar.setAlert(failureText_);  // stays in sight until records reach a file again
}

void AcquisitionBinding::reportSuccess() {
    if (failureText_.isEmpty()) {
        return;
    }
    // Clear only our own message: a status text written since then stays.
    if (parts_.statusBar.panelText(MessagePanel) == failureText_) {
        parts_.statusBar.setPanelText(MessagePanel, QString());
    }
    parts_.statusBar.setAlert(QString());
    failureText_.clear();
}

void AcquisitionBinding::Checkbox_AcquistionClick() {
    // Closed whatever the flag says: the writer may still hold a file that a record queued just now opens.
    if (!parts_.controls.Checkbox_Acquistion->isChecked()) {
        closeLogFile();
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
    const QString log = QString::fromStdString(acquisition::WithCsvExtension(chosen.toStdString()));
    // Records appended to the runs file would spoil it; a log shown in a review may go on growing.
    if (RefuseFileInUse(parts_.dialogs, parts_.dialogParent, parts_.texts, log,
                        {FileUse::RecordedLog, FileUse::ShownLog})) {
        return;
    }
    parts_.controls.Edit_FileName->setText(log);
    try {
        inifile::IniFile ini(parts_.configPath.toStdString());
        ini.WriteString(options::Section, options::FileName, parts_.controls.Edit_FileName->text().toStdString());
    } catch (const std::exception&) {
        // The new path is used until the program ends, only not remembered; closing the window, which
        // writes the same file, tells the user that the folder refuses writes.
    }
}

}  // namespace tz::app
