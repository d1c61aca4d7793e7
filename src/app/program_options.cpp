#include "app/program_options.h"

#include "app/tform1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTabWidget>
#include <QTimer>

namespace tz::app {

namespace {
constexpr int ScreenshotDelayMs = 1500;
}

ProgramOptions ParseProgramOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Companion program of the TZ480K force meter."));
    parser.addHelpOption();
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Use the built-in simulated meter instead of the USB meter."));
    const QCommandLineOption screenshots(QStringLiteral("screenshot-dir"),
                                         QStringLiteral("Save a picture of each page into <dir>, then quit."),
                                         QStringLiteral("dir"));
    parser.addOption(simulate);
    parser.addOption(screenshots);
    parser.process(arguments);
    return ProgramOptions{parser.isSet(simulate), parser.value(screenshots)};
}

void ScheduleScreenshots(TForm1& form, const QString& dir) {
    QTimer::singleShot(ScreenshotDelayMs, &form, [&form, dir] {
        QDir().mkpath(dir);
        const std::pair<QWidget*, const char*> pages[] = {{form.TabSheet_Measure, "measurements.png"},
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
