#pragma once

#include "acquisition/log_writer.h"

#include <QString>

#include <string>

namespace tz::app {

class Dialogs;
class TForm1;

// Binds the data acquisition to the window: the decision at every measurement message, the CSV record and
// its file, the acquisition controls and lamps, and the user's messages about a log file that cannot be
// written. The window's handlers of these controls call in here.
//
// The file itself is written by a LogWriter on a thread of its own: the window hands each record over and
// goes on, and learns at each display tick what reached the file (the record lamp) and what failed (the
// message in the first status panel).
class AcquisitionBinding {
public:
    AcquisitionBinding(TForm1& form, Dialogs& dialogs, acquisition::FileLayer& files);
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

    TForm1& form_;
    Dialogs& dialogs_;
    acquisition::LogWriter writer_;
    QString pathSent_;  // the path last handed to the writer
    bool pathKnown_ = false;
    // A failure is shown once, in the first status panel, until a record reaches the file again.
    QString failureText_;
};

}  // namespace tz::app
