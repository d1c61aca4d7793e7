#pragma once

#include <QString>
#include <QStringList>

namespace tz::app {

class TForm1;

struct ProgramOptions {
    bool simulate = false;   // talk to the built-in simulated meter instead of the system's HID devices
    QString screenshotDir;   // save a picture of each page there once the window is up, then quit
};

[[nodiscard]] ProgramOptions ParseProgramOptions(const QStringList& arguments);

// Saves measurements.png, settings.png and info.png of the window into `dir` after a short while (so that
// the first device pass and a few display ticks have run), then quits the application.
void ScheduleScreenshots(TForm1& form, const QString& dir);

}  // namespace tz::app
