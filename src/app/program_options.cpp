#include "app/program_options.h"

#include "app/page_chart.h"
#include "device/meter_model.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTabWidget>
#include <QTimer>

#include <stdexcept>

namespace tz::app {

namespace {
constexpr int ScreenshotDelayMs = 1500;
constexpr int MaxFillSeconds = 24 * 3600;
constexpr int FillIntervalMs = 10;  // the meter's 100 messages a second

// The page the option names, found by its object name.
QWidget* pageNamed(QTabWidget& pages, const QString& name) {
    static const std::pair<const char*, const char*> objectNames[] = {{"measurements", "TabSheet_Measure"},
                                                                      {"chart", "TabSheet_Chart"},
                                                                      {"settings", "TabSheet_Configuration"},
                                                                      {"info", "TabSheet_Info"}};
    for (const auto& [option, objectName] : objectNames) {
        if (name == QLatin1String(option)) {
            return pages.findChild<QWidget*>(QString::fromLatin1(objectName));
        }
    }
    return nullptr;
}
}  // namespace

ProgramOptions ParseProgramOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Companion program of the TZ480K force meter."));
    parser.addHelpOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Use the built-in simulated meter instead of the USB meter."));
    const QCommandLineOption screenshots(QStringLiteral("screenshot-dir"),
                                         QStringLiteral("Save a picture of each page into <dir>, then quit."),
                                         QStringLiteral("dir"));
    const QCommandLineOption startPage(
        QStringLiteral("start-page"),
        QStringLiteral("Show <page> first: measurements, chart, settings or info."), QStringLiteral("page"));
    const QCommandLineOption fillHistory(
        QStringLiteral("fill-history"),
        QStringLiteral(
            "With --simulate: start the chart with <seconds> of the simulated force, shown whole."),
        QStringLiteral("seconds"));
    parser.addOption(simulate);
    parser.addOption(screenshots);
    parser.addOption(startPage);
    parser.addOption(fillHistory);
    parser.process(arguments);

    ProgramOptions options{parser.isSet(simulate), parser.value(screenshots), parser.value(startPage), 0};
    const QStringList pages{QStringLiteral("measurements"), QStringLiteral("chart"),
                            QStringLiteral("settings"), QStringLiteral("info")};
    if (!options.startPage.isEmpty() && !pages.contains(options.startPage)) {
        throw std::invalid_argument("--start-page takes one of: " +
                                    pages.join(QStringLiteral(", ")).toStdString());
    }
    if (parser.isSet(fillHistory)) {
        bool ok = false;
        options.fillHistorySeconds = parser.value(fillHistory).toInt(&ok);
        if (!ok || options.fillHistorySeconds < 0 || options.fillHistorySeconds > MaxFillSeconds) {
            throw std::invalid_argument("--fill-history takes a number of seconds from 0 to 86400");
        }
    }
    return options;
}

void ApplyStartOptions(QTabWidget& pages, ChartPage& chart, const ProgramOptions& options) {
    if (options.simulate && options.fillHistorySeconds > 0) {
        history::MeasurementHistory& history = chart.history();
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        const std::int64_t samples = std::int64_t{options.fillHistorySeconds} * 1000 / FillIntervalMs;
        for (std::int64_t i = 0; i < samples; ++i) {
            history.append(now - (samples - i) * FillIntervalMs,
                           static_cast<float>(
                               device::MeterModel::forceAt(static_cast<double>(i) * FillIntervalMs / 1000)),
                           0);
        }
        chart.showSpanCovering(options.fillHistorySeconds * std::int64_t{1000});
    }
    if (QWidget* page = pageNamed(pages, options.startPage)) {
        pages.setCurrentWidget(page);
    }
}

void ScheduleScreenshots(QWidget& window, QTabWidget& pages, std::function<void()> drawNow, const QString& dir) {
    QTimer::singleShot(ScreenshotDelayMs, &window, [&window, &pages, drawNow = std::move(drawNow), dir] {
        QDir().mkpath(dir);
        const std::pair<const char*, const char*> shots[] = {{"measurements", "measurements.png"},
                                                             {"chart", "chart.png"},
                                                             {"settings", "settings.png"},
                                                             {"info", "info.png"}};
        for (const auto& [page, file] : shots) {
            pages.setCurrentWidget(pageNamed(pages, QString::fromLatin1(page)));
            drawNow();
            window.grab().save(QDir(dir).filePath(QString::fromLatin1(file)));
        }
        pages.setCurrentWidget(pageNamed(pages, QStringLiteral("measurements")));
        QApplication::quit();
    });
}

}  // namespace tz::app
