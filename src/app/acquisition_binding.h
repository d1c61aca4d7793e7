#pragma once

#include "acquisition/acquisition_state.h"
#include "acquisition/log_appender.h"
#include "device/protocol.h"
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
    const std::uint8_t& decimalPlaces;
    const numtext::Separators& separators;
    // The settings file, where a newly chosen log file name is remembered.
    const QString& configPath;
    PanelStatusBar& statusBar;
    const lang::Translator& texts;
    Dialogs& dialogs;
    QWidget* dialogParent;
};

// Binds the data acquisition to the window: the decision at every measurement message, the CSV record and
// its file, the acquisition controls and lamps, and the user's messages about a log file that cannot be
// written. The window's handlers of these controls call in here.
class AcquisitionBinding {
public:
    explicit AcquisitionBinding(AcquisitionParts parts);
    ~AcquisitionBinding();
    AcquisitionBinding(const AcquisitionBinding&) = delete;
    AcquisitionBinding& operator=(const AcquisitionBinding&) = delete;

    // Once per measurement message, after LiveMeasurement has been updated.
    void AcquisitionTick();
    // Appends `line` to the log file at `path`, opening and closing the file as needed. Returns whether the
    // record was taken (into the file or its buffer); a failure is shown to the user, and the message goes
    // once records reach the file again.
    bool AppendLogLine(const QString& path, const std::string& line);
    // Closes the log file at once (acquisition switched off, window closing); false when that failed.
    bool closeLogFile();
    // At the end of the program: records that still wait for a file get one more chance at the file named
    // now, then the file is closed. False when records could not be written (failureText() says why).
    bool finishAtExit();

    void Checkbox_AcquistionClick();
    void Checkbox_DINClick();
    void Button_SaveFilePathClick();

    // The text of the current failure, empty while the log file works.
    [[nodiscard]] const QString& failureText() const { return failureText_; }

private:
    void writeRecord();
    void reportFailure(const acquisition::LogFileResult& result, const QString& path);
    void reportSuccess();

    AcquisitionParts parts_;
    acquisition::LogAppender appender_;
    QString openPath_;  // the path the log file was last opened under
    // A failure is shown once, in the first status panel, until a record reaches the file again.
    QString failureText_;
};

}  // namespace tz::app
