#include "app/program_options.h"

#include "app/page_chart.h"
#include "app/page_tests.h"
#include "app/tests_binding.h"
#include "app/tform1.h"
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

QWidget* pageNamed(TForm1& form, const QString& name) {
    if (name == QLatin1String("measurements"))
        return form.TabSheet_Measure;
    if (name == QLatin1String("chart"))
        return form.Chart;
    if (name == QLatin1String("tests"))
        return form.Tests->page().TabSheet_Tests;
    if (name == QLatin1String("settings"))
        return form.TabSheet_Configuration;
    if (name == QLatin1String("info"))
        return form.TabSheet_Info;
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
        QStringLiteral("Show <page> first: measurements, chart, tests, settings or info."), QStringLiteral("page"));
    const QCommandLineOption fillHistory(
        QStringLiteral("fill-history"),
        QStringLiteral(
            "With --simulate: start the chart with <seconds> of the simulated force, shown whole."),
        QStringLiteral("seconds"));
    const QCommandLineOption profile(
        QStringLiteral("profile"),
        QStringLiteral("With --simulate: the force the meter measures, cycle (the default) or pulls (a pull every 3 s)."),
        QStringLiteral("profile"));
    parser.addOption(simulate);
    parser.addOption(profile);
    parser.addOption(screenshots);
    parser.addOption(startPage);
    parser.addOption(fillHistory);
    parser.process(arguments);

    ProgramOptions options{parser.isSet(simulate), parser.value(screenshots), parser.value(startPage), 0};
    const QStringList pages{QStringLiteral("measurements"), QStringLiteral("chart"), QStringLiteral("tests"),
                            QStringLiteral("settings"), QStringLiteral("info")};
    if (!options.startPage.isEmpty() && !pages.contains(options.startPage)) {
        throw std::invalid_argument("--start-page takes one of: " +
                                    pages.join(QStringLiteral(", ")).toStdString());
    }
    if (parser.isSet(profile)) {
        const QString name = parser.value(profile);
        if (name != QLatin1String("pulls") && name != QLatin1String("cycle")) {
            throw std::invalid_argument("--profile takes cycle or pulls");
        }
        options.pulls = name == QLatin1String("pulls");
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

void ApplyStartOptions(TForm1& form, const ProgramOptions& options) {
    if (options.simulate && options.fillHistorySeconds > 0) {
        history::MeasurementHistory& history = form.Chart->history();
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        const std::int64_t samples = std::int64_t{options.fillHistorySeconds} * 1000 / FillIntervalMs;
        for (std::int64_t i = 0; i < samples; ++i) {
            const std::int64_t at = now - (samples - i) * FillIntervalMs;
            const auto force = static_cast<float>(device::MeterModel::forceAt(
                static_cast<double>(i) * FillIntervalMs / 1000,
                options.pulls ? device::ForceProfile::Pulls : device::ForceProfile::Cycle));
            history.append(at, force, 0);
            // The pulls make a batch on the Tests page as well, as if the meter had sent them.
            if (options.pulls) {
                form.Tests->takeMeasurement(force, 0, at);
            }
        }
        form.Chart->showSpanCovering(options.fillHistorySeconds * std::int64_t{1000});
    }
    if (QWidget* page = pageNamed(form, options.startPage)) {
        form.PageControl1->setCurrentWidget(page);
    }
}

void ScheduleScreenshots(TForm1& form, const QString& dir) {
    QTimer::singleShot(ScreenshotDelayMs, &form, [&form, dir] {
        QDir().mkpath(dir);
        const std::pair<QWidget*, const char*> pages[] = {{form.TabSheet_Measure, "measurements.png"},
                                                          {form.Chart, "chart.png"},
                                                          {form.Tests->page().TabSheet_Tests, "tests.png"},
                                                          {form.TabSheet_Configuration, "settings.png"},
                                                          {form.TabSheet_Info, "info.png"}};
        for (const auto& [page, file] : pages) {
            form.PageControl1->setCurrentWidget(page);
            form.DisplayTimerTimer();
            form.grab().save(QDir(dir).filePath(QString::fromLatin1(file)));
        }
        form.PageControl1->setCurrentWidget(form.TabSheet_Measure);
        QApplication::quit();
    });
}

}  // namespace tz::app
