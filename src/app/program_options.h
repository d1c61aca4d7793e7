#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTabWidget;
class QWidget;

namespace tz::app {

class ChartPage;

struct ProgramOptions {
    bool simulate = false;       // talk to the built-in simulated meter instead of the system's HID devices
    QString screenshotDir;       // save a picture of each page there once the window is up, then quit
    QString startPage;           // object name of the page shown first; empty for the Measurements page
    int fillHistorySeconds = 0;  // with --simulate: seconds of the simulated force the chart starts with
};

// Throws std::invalid_argument for a page name or a number of seconds it does not know.
[[nodiscard]] ProgramOptions ParseProgramOptions(const QStringList& arguments);

// Shows the page the options ask for and fills the chart's history; for benchmarks and demonstrations.
void ApplyStartOptions(QTabWidget& pages, ChartPage& chart, const ProgramOptions& options);

// Saves measurements.png, chart.png, settings.png and info.png of the window into `dir` after a short while
// (so that the first device pass and a few display ticks have run), then quits the application. `drawNow`
// brings the displays up to date before each picture.
void ScheduleScreenshots(QWidget& window, QTabWidget& pages, std::function<void()> drawNow, const QString& dir);

}  // namespace tz::app
