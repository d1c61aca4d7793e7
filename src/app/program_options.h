#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTabWidget;
class QWidget;

namespace tz::app {

class ChartPage;
class ReviewWindow;
class TestsBinding;

struct ProgramOptions {
    bool simulate = false;       // talk to the built-in simulated meter instead of the system's HID devices
    QString screenshotDir;       // save a picture of each page there once the window is up, then quit
    QString startPage;           // object name of the page shown first; empty for the Measurements page
    int fillHistorySeconds = 0;  // with --simulate: seconds of the simulated force the chart starts with
    bool pulls = false;          // with --simulate: the meter measures pulls of a test stand (--profile pulls)
    QString openLog{};           // a recorded log to open in a review window (--open FILE, or FILE alone)
    bool showHelp = false;
    bool showVersion = false;
};

// Throws std::invalid_argument, with the message for the user, for an option it does not know, a missing
// value, a page name or a number of seconds it does not take. Qt's own options (-platform, -style, ...)
// are left to QApplication. Needs no application object, so that a wrong command line is answered before
// any platform plugin is loaded.
[[nodiscard]] ProgramOptions ParseProgramOptions(const QStringList& arguments);

// What --help prints.
[[nodiscard]] QString ProgramHelpText();

// Makes the screenshot folder when it is missing and checks that files can be made in it; the reason
// when they cannot.
[[nodiscard]] QString PrepareScreenshotDir(const QString& dir);

// Shows the page the options ask for and fills the chart's history (and with the pulls, the Tests page's
// batch); for benchmarks and demonstrations.
void ApplyStartOptions(QTabWidget& pages, ChartPage& chart, TestsBinding& tests, const ProgramOptions& options);

// Saves measurements.png, chart.png, tests.png, settings.png and info.png of the window into `dir` after a
// short while (so that the first device pass and a few display ticks have run), then quits the application: with exit
// code 0, or 1 after saying on standard error which picture could not be saved. `drawNow` brings the
// displays up to date before each picture. With a review window, also review.png of it once its file is in,
// review_zoomed.png at the first failed run and review_overlay.png with every run overlaid.
void ScheduleScreenshots(QWidget& window, QTabWidget& pages, std::function<void()> drawNow, const QString& dir,
                         ReviewWindow* review = nullptr);

}  // namespace tz::app
