/*
 * Turns the command line into a checked ProgramOptions and acts on the parts that concern the main
 * window. ParseProgramOptions strips Qt's own options, parses the rest through the shared
 * OptionSet and throws on the first value it refuses. ApplyStartOptions then takes the result to
 * fill the history and choose the first page. ScheduleScreenshots makes no folder itself, so
 * PrepareScreenshotDir belongs before it; it works from a one-shot timer, takes the pages and then
 * the review window, and ends the application with an exit code that tells whether a picture
 * failed.
 */
#include "app/program_options.h"

#include "app/chart/page_chart.h"
#include "app/review/review_runs_panel.h"
#include "app/review/review_window.h"
#include "app/testing/tests_binding.h"
#include "device/meter_model.h"

#include "userfile/user_file.h"
#include "widgets/screen_fit.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <qcustomplot.h>

#include <iostream>
#include <stdexcept>

namespace tz::app {

namespace {
constexpr int ScreenshotDelayMs = 1500;
// A full day, 86400 s. At one sample per FillIntervalMs that is 8,640,000 samples, appended one by
// one before ApplyStartOptions returns.
constexpr int MaxFillSeconds = 24 * 3600;
constexpr int FillIntervalMs = 10;  // the meter's 100 messages a second

// The page the option names, found by its object name.
QWidget* pageNamed(QTabWidget& pages, const QString& name) {
    // The option names must match the list ParseProgramOptions checks against. A name accepted
    // there but absent here gives nullptr, and ApplyStartOptions then leaves the current page as
    // it is. The same happens with the empty name of an option not given.
    static const std::pair<const char*, const char*> objectNames[] = {{"measurements", "TabSheet_Measure"},
                                                                      {"chart", "TabSheet_Chart"},
                                                                      {"tests", "TabSheet_Tests"},
                                                                      {"settings", "TabSheet_Configuration"},
                                                                      {"info", "TabSheet_Info"}};
    for (const auto& [option, objectName] : objectNames) {
        if (name == QLatin1String(option)) {
            return pages.findChild<QWidget*>(QString::fromLatin1(objectName));
        }
    }
    return nullptr;
}

// Options that QGuiApplication takes for itself (-platform offscreen, -style fusion, -reverse): left for it.
QStringList WithoutQtOptions(const QStringList& arguments) {
    // These take the following argument as their value, so both are dropped. Left in, "-platform
    // offscreen" would reach the parser as an unknown option and a stray file name. Only this
    // exact spelling matches, with one dash and the value as a separate argument.
    static const QStringList withValue{QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
                                       QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
                                       QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
                                       QStringLiteral("-qwindowtitle"),    QStringLiteral("-display"),
                                       QStringLiteral("-style"),           QStringLiteral("-stylesheet"),
                                       QStringLiteral("-session"),         QStringLiteral("-geometry")};
    // Flags without a value: dropping one must not swallow the argument after it.
    static const QStringList alone{QStringLiteral("-reverse"), QStringLiteral("-nograb"), QStringLiteral("-dograb"),
                                   QStringLiteral("-sync"), QStringLiteral("-widgetcount")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After "--" the rest are plain arguments, even where they look like options. They are
        // kept unfiltered together with the "--" itself, which the parser needs to see to treat
        // them the same way.
        if (i > 0 && argument == QLatin1String("--")) {
            kept += arguments.mid(i);
            break;
        }
        // Index 0 is the program's name and is kept whatever it is, since the parser skips the
        // first argument. When the option comes last without a value, the extra step just ends the
        // loop.
        if (i > 0 && withValue.contains(argument)) {
            ++i;
        } else if (i == 0 || !alone.contains(argument)) {
            kept += argument;
        }
    }
    return kept;
}

// The one definition of the options, shared by parsing and the help text so that the two can't
// drift apart. An option with a third argument, the value's name, takes a value; the others are
// flags. The parser stores copies, and lookups go by the option's names, so the set used for
// isSet() and value() need not be the very objects that were added.
struct OptionSet {
    QCommandLineOption simulate{QStringLiteral("simulate"),
                                QStringLiteral("Use the built-in simulated meter instead of the USB meter.")};
    QCommandLineOption screenshots{QStringLiteral("screenshot-dir"),
                                   QStringLiteral("Save a picture of each page into <dir>, then quit."),
                                   QStringLiteral("dir")};
    QCommandLineOption startPage{QStringLiteral("start-page"),
                                 QStringLiteral("Show <page> first: measurements, chart, tests, settings or info."),
                                 QStringLiteral("page")};
    QCommandLineOption fillHistory{
        QStringLiteral("fill-history"),
        QStringLiteral("With --simulate: start the chart with <seconds> of the simulated force, shown whole."),
        QStringLiteral("seconds")};
    QCommandLineOption profile{
        QStringLiteral("profile"),
        QStringLiteral(
            "With --simulate: the force the meter measures, cycle (the default) or pulls (a pull every 3 s)."),
        QStringLiteral("profile")};
    QCommandLineOption open{QStringLiteral("open"),
                            QStringLiteral("Open the recorded log <file> in a review window (also: the file alone)."),
                            QStringLiteral("file")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the program's version and exit.")};

    void addTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(QStringLiteral("Companion program of the TZ480K force meter."));
        parser.addOptions({simulate, profile, screenshots, startPage, fillHistory, open, help, version});
        parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A recorded log to open, as --open does."),
                                     QStringLiteral("[file]"));
    }
};
}  // namespace

QString ProgramHelpText() {
    QCommandLineParser parser;
    OptionSet().addTo(parser);
    // helpText() names the program by QCoreApplication's arguments, which may not exist yet.
    QString text = parser.helpText();
    // The first line is cut off and replaced, while the newline at usageEnd stays and separates
    // the fixed usage line from the description and option list.
    const qsizetype usageEnd = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: tz480k-pc [options]") + text.mid(usageEnd);
}

ProgramOptions ParseProgramOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    const OptionSet set;
    set.addTo(parser);
    // parse() only reports failure, while process() would print and exit by itself and needs an
    // application object. It fails on an unknown option or a missing value; the checks below cover
    // what it lets through.
    if (!parser.parse(WithoutQtOptions(arguments))) {
        throw std::invalid_argument(parser.errorText().toStdString());
    }
    // One file alone is a log to open: what a file manager passes when a log is opened with the program.
    const QStringList positional = parser.positionalArguments();
    // A file may come from --open or stand alone, not both. "a.log b.log" is refused naming b.log,
    // and "--open a.log b.log" likewise.
    if (positional.size() > 1 || (positional.size() == 1 && parser.isSet(set.open))) {
        throw std::invalid_argument("unexpected argument '" + positional.last().toStdString() + "'");
    }
    const QCommandLineOption& simulate = set.simulate;
    const QCommandLineOption& screenshots = set.screenshots;
    const QCommandLineOption& startPage = set.startPage;
    const QCommandLineOption& fillHistory = set.fillHistory;

    // The fields not listed here keep the defaults of their declarations and are filled in below,
    // once their values have been checked.
    ProgramOptions options{parser.isSet(simulate), parser.value(screenshots), parser.value(startPage), 0};
    const QStringList pages{QStringLiteral("measurements"), QStringLiteral("chart"), QStringLiteral("tests"),
                            QStringLiteral("settings"), QStringLiteral("info")};
    if (!options.startPage.isEmpty() && !pages.contains(options.startPage)) {
        throw std::invalid_argument("--start-page takes one of: " + pages.join(QStringLiteral(", ")).toStdString());
    }
    // The value is checked even without --simulate, though ApplyStartOptions uses the profile only
    // when simulating.
    if (parser.isSet(set.profile)) {
        const QString name = parser.value(set.profile);
        if (name != QLatin1String("pulls") && name != QLatin1String("cycle")) {
            throw std::invalid_argument("--profile takes cycle or pulls");
        }
        options.pulls = name == QLatin1String("pulls");
    }
    if (parser.isSet(fillHistory)) {
        bool ok = false;
        // toInt clears ok for text that is no whole number and for one too large for an int, so
        // "1.5" and "99999999999" are refused along with -1 and 86401. Zero is accepted and fills
        // nothing.
        options.fillHistorySeconds = parser.value(fillHistory).toInt(&ok);
        if (!ok || options.fillHistorySeconds < 0 || options.fillHistorySeconds > MaxFillSeconds) {
            throw std::invalid_argument("--fill-history takes a number of seconds from 0 to 86400");
        }
    }
    // The parser accepts an empty value, as in "--screenshot-dir=". Without this check it would
    // look the same as the option not being given.
    if (parser.isSet(screenshots) && options.screenshotDir.isEmpty()) {
        throw std::invalid_argument("--screenshot-dir takes a folder");
    }
    options.openLog = positional.isEmpty() ? parser.value(set.open) : positional.first();
    if (parser.isSet(set.open) && options.openLog.isEmpty()) {
        throw std::invalid_argument("--open takes a file");
    }
    // Copied last, so a wrong value wins over a request for help: "--help --start-page foo"
    // throws.
    options.showHelp = parser.isSet(set.help);
    options.showVersion = parser.isSet(set.version);
    return options;
}

void ApplyStartOptions(QTabWidget& pages, ChartPage& chart, TestsBinding& tests, const ProgramOptions& options) {
    if (options.simulate) {
        tests.useSimulatedRunsFile();  // before the pulls of --fill-history make runs
    }
    if (options.simulate && options.fillHistorySeconds > 0) {
        history::MeasurementHistory& history = chart.history();
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        // 100 samples for each second: 60 s gives 60 * 1000 / 10 = 6000. The 64-bit type is
        // carried through the time arithmetic below.
        const std::int64_t samples = std::int64_t{options.fillHistorySeconds} * 1000 / FillIntervalMs;
        for (std::int64_t i = 0; i < samples; ++i) {
            // Counts back from now so that the samples run in rising time and end just before the
            // present. With 6000 samples the first lies 60000 ms back and the last 10 ms back,
            // leaving live samples to follow on.
            const std::int64_t at = now - (samples - i) * FillIntervalMs;
            // The model is asked for the force at the time since the start of the fill, not at the
            // clock time: sample 250 is the force at 2.5 s. Every fill of the same profile
            // therefore starts at the same point of its curve.
            const auto force = static_cast<float>(
                device::MeterModel::forceAt(static_cast<double>(i) * FillIntervalMs / 1000,
                                            options.pulls ? device::ForceProfile::Pulls : device::ForceProfile::Cycle));
            history.append(at, force, 0);
            // The pulls make a batch on the Tests page as well, as if the meter had sent them.
            if (options.pulls) {
                tests.takeMeasurement(force, 0, at);
            }
        }
        // The span is in milliseconds, hence the factor of 1000.
        chart.showSpanCovering(options.fillHistorySeconds * std::int64_t{1000});
    }
    if (QWidget* page = pageNamed(pages, options.startPage)) {
        pages.setCurrentWidget(page);
    }
}

namespace {

// Encodes the widget's picture in memory first, so that the file itself is written by
// WriteUserFile, whose message says what went wrong. The buffer writes into png, and the view
// passed on points at its bytes without copying, so png has to outlive both uses.
bool SavePicture(QWidget& widget, const QString& path) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    widget.grab().save(&buffer, "PNG");
    const userfile::FileResult written = userfile::WriteUserFile(
        path.toStdString(), std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    if (!written.ok()) {
        std::cerr << "tz480k-pc: " << written.message << '\n';
    }
    return written.ok();
}

// review.png of the whole file, once the review window has read it.
int SaveReviewScreenshots(ReviewWindow& review, const QString& dir) {
    // Waits in a nested event loop, which keeps the loading window served. The test comes first
    // because a load that is already over may have sent its signal before this connection, and the
    // loop would then wait for nothing.
    if (review.loading()) {
        QEventLoop wait;
        QObject::connect(&review, &ReviewWindow::loadFinished, &wait, &QEventLoop::quit);
        wait.exec();
    }
    review.showAll();
    // The plot paints from its own buffers, so it is redrawn now to have the new range in the
    // picture instead of the previous drawing.
    review.plot()->replot();
    int failures = SavePicture(review, QDir(dir).filePath(QStringLiteral("review.png"))) ? 0 : 1;
    // Zoomed to the first run that failed (the first run when none did), its peak marked.
    const review::ReviewRuns& found = review.Runs->found();
    if (!found.spans.empty()) {
        std::size_t shown = 0;
        // Stops at the first run whose verdict is not Pass, or at the last run. For Pass, Pass,
        // Fail, Pass it stops at index 2. Spans and runs are used with the same index, which is
        // also the row in the list.
        while (shown + 1 < found.spans.size() && found.batch.runs()[shown].verdict == runs::Verdict::Pass) {
            ++shown;
        }
        // Still Pass here means the loop reached the end without finding another verdict, so the
        // first run is taken. A last run that did not pass is kept.
        if (found.batch.runs()[shown].verdict == runs::Verdict::Pass) {
            shown = 0;
        }
        review.Runs->List_ReviewRuns->setCurrentRow(static_cast<int>(shown));
        // Setting the current row from code sends no itemClicked, so the signal is sent by hand to
        // get the same response as a user's click on the run.
        Q_EMIT review.Runs->List_ReviewRuns->itemClicked(review.Runs->List_ReviewRuns->item(static_cast<int>(shown)));
        // Leaves no row selected, both for the zoomed picture and for the overlay after it.
        review.Runs->List_ReviewRuns->clearSelection();
        review.plot()->replot();
        failures += SavePicture(review, QDir(dir).filePath(QStringLiteral("review_zoomed.png"))) ? 0 : 1;
    }
    // Taken for a log without runs too, as it stands outside the block above. The box is unticked
    // again afterwards.
    review.Runs->CheckBox_ReviewOverlay->setChecked(true);
    failures += SavePicture(review, QDir(dir).filePath(QStringLiteral("review_overlay.png"))) ? 0 : 1;
    review.Runs->CheckBox_ReviewOverlay->setChecked(false);
    return failures;
}

}  // namespace

QString PrepareScreenshotDir(const QString& dir) {
    const QString probe = QDir(dir).filePath(QStringLiteral(".tz480k-pc-probe"));
    if (!QDir().mkpath(dir)) {
        return QStringLiteral("cannot make the folder ") + dir;
    }
    // An empty file written the same way as the pictures shows early whether the folder takes
    // files, before the delay and the drawing. It is removed again, and an empty string tells the
    // caller that all went well.
    const userfile::FileResult written = userfile::WriteUserFile(probe.toStdString(), {});
    if (!written.ok()) {
        return QString::fromStdString(written.message);
    }
    QFile::remove(probe);
    return {};
}

void ScheduleScreenshots(QWidget& window, QTabWidget& pages, std::function<void()> drawNow, const QString& dir,
                         ReviewWindow* review) {
    // The pictures show the whole window as designed, also where the screen is smaller.
    if (auto* fit = window.findChild<widgets::ScreenFit*>()) {
        fit->keepDesign();
    }
    // The user may close the review window during the delay. The QPointer then becomes null and
    // its pictures are skipped, where a plain pointer would dangle.
    QPointer<ReviewWindow> reviewShown(review);
    // With the window as context, the call is dropped if the window is destroyed first. The pages
    // are held by reference and must live as long as the window; the folder's name and drawNow are
    // held by value, as this function has returned by then.
    QTimer::singleShot(ScreenshotDelayMs, &window, [&window, &pages, drawNow = std::move(drawNow), dir, reviewShown] {
        int failures = 0;
        const std::pair<const char*, const char*> shots[] = {{"measurements", "measurements.png"},
                                                             {"chart", "chart.png"},
                                                             {"tests", "tests.png"},
                                                             {"settings", "settings.png"},
                                                             {"info", "info.png"}};
        for (const auto& [page, file] : shots) {
            // The page has to be current before drawNow and the grab, since the picture is of the
            // whole window with the page it shows at that moment.
            pages.setCurrentWidget(pageNamed(pages, QString::fromLatin1(page)));
            drawNow();
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            window.grab().save(&buffer, "PNG");
            const userfile::FileResult written =
                userfile::WriteUserFile(QDir(dir).filePath(QString::fromLatin1(file)).toStdString(),
                                        std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
            // A failed picture is counted and the rest are still tried, so one run reports each
            // file that could not be saved.
            if (!written.ok()) {
                std::cerr << "tz480k-pc: " << written.message << '\n';
                ++failures;
            }
        }
        pages.setCurrentWidget(pageNamed(pages, QStringLiteral("measurements")));
        if (reviewShown) {
            failures += SaveReviewScreenshots(*reviewShown, dir);
        }
        // Reached only after the review window's own waiting is over, so the exit ends the
        // application's loop with the final count: 0 without failures, otherwise 1.
        QCoreApplication::exit(failures == 0 ? 0 : 1);
    });
}

}  // namespace tz::app
