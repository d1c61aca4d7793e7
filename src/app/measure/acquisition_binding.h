#pragma once

#include "acquisition/acquisition_state.h"
#include "acquisition/log_writer.h"
#include "app/window/files_in_use.h"
#include "device/protocol.h"
#include "device/report_reader.h"
#include "numtext/number_text.h"

#include <QString>

#include <cstdint>
#include <string>

class QWidget;

namespace tz::lang {
class Translator;
}

namespace tz::app {

struct AcquisitionControls;
class Dialogs;
class PanelStatusBar;

// What the acquisition works with; the state lives in the window, which outlives the binding.
struct AcquisitionParts {
    AcquisitionControls& controls;
    acquisition::AcquisitionState& state;
    const device::LiveMeasurement& live;
    // When the message being handled came in; its record carries this time.
    const device::ReportArrival& arrival;
    const std::uint8_t& decimalPlaces;
    const numtext::Separators& separators;
    // The settings file, where a newly chosen log file name is remembered.
    const QString& configPath;
    PanelStatusBar& statusBar;
    const lang::Translator& texts;
    Dialogs& dialogs;
    QWidget* dialogParent;
    // The file calls of the log file (a test puts a slow medium here).
    acquisition::FileLayer& files;
};

// Binds the data acquisition to the window: the decision at every measurement message, the CSV record and
// its file, the acquisition controls and lamps, and the user's messages about a log file that cannot be
// written. The window's handlers of these controls call in here.
//
// The file itself is written by a LogWriter on a thread of its own: the window hands each record over and
// goes on, and learns at each display tick what reached the file (the record lamp) and what failed (the
// message in the first status panel).
class AcquisitionBinding {
public:
    explicit AcquisitionBinding(AcquisitionParts parts);
    ~AcquisitionBinding();
    AcquisitionBinding(const AcquisitionBinding&) = delete;
    AcquisitionBinding& operator=(const AcquisitionBinding&) = delete;

    // Once per measurement message, after LiveMeasurement has been updated.
    void AcquisitionTick();
    // Hands `line` to the log file at `path`, which is opened and closed as needed. Returns whether the
    // record was taken (false while acquisition is off); whether it reached the file is told later, by
    // takeWriterNews.
    bool AppendLogLine(const QString& path, const std::string& line);
    // Closes the log file after the records taken (acquisition switched off), without waiting for it.
    void closeLogFile();
    // At the end of the program: records that still wait for a file get one more chance at the file named
    // now, then the file is closed; waits for all of it. False when records could not be written
    // (failureText() says why).
    bool finishAtExit();
    // Shows what the log file's writer has done since the last look: lights LED_data_save for records that
    // reached the file, shows or clears the failure message.
    void takeWriterNews();
    // Waits for the writer to hand every record taken to the file, then shows the outcome.
    void waitForLogFile();

    void Checkbox_AcquistionClick();
    void Checkbox_DINClick();
    void Button_SaveFilePathClick();

    // The text of the current failure, empty while the log file works.
    [[nodiscard]] const QString& failureText() const { return failureText_; }

private:
    void writeRecord();
    void reportFailure(const acquisition::LogFileResult& result, const QString& path);
    void reportSuccess();

    void sendPath(const QString& path);

    AcquisitionParts parts_;
    acquisition::LogWriter writer_;
    QString pathSent_;  // the path last handed to the writer
    bool pathKnown_ = false;
    // A failure is shown once, in the first status panel, until a record reaches the file again.
    QString failureText_;
    // The log while recording, which no export may replace.
    FilesInUse::Entry logInUse_;
};

}  // namespace tz::app
