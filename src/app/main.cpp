#include "app/application.h"
#include "app/config_location.h"
#include "app/dialogs.h"
#include "app/error_box.h"
#include "app/program_options.h"
#include "app/tform1.h"
#include "device/linux/linux_hid_backend.h"
#include "device/shutdown_signals.h"
#include "device/simulated_backend.h"
#include "widgets/fonts.h"
#include "widgets/svg_pictures.h"

#include <QLocale>
#include <QMessageBox>

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    tz::app::Application app(argc, argv);
    tz::widgets::initResources();
    tz::widgets::installFontSubstitutions();
    tz::app::QtDialogs dialogs;
    const auto showError = [&dialogs](const QString& message) {
        dialogs.messageBox(nullptr, tz::app::ErrorBoxText(message), QString::fromLatin1(tz::app::ApplicationTitle),
                           QMessageBox::Ok, QMessageBox::Critical);
    };
    try {
        const tz::app::ProgramOptions options = tz::app::ParseProgramOptions(app.arguments());
        std::unique_ptr<tz::device::HidBackend> backend;
        if (options.simulate) {
            backend = tz::device::SimulatedHidBackend::withOneMeter(options.pulls ? tz::device::ForceProfile::Pulls
                                                                                  : tz::device::ForceProfile::Cycle);
        } else {
            backend = std::make_unique<tz::device::LinuxHidBackend>();
        }
        const QLocale locale = QLocale::system();
        const QString executableDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        tz::app::TForm1 Form1(tz::app::TForm1Services{
            *backend, dialogs, executableDir,
            tz::numtext::Separators{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()},
            tz::app::LocateConfigFile(executableDir).path});
        app.setErrorHandler([&Form1](const QString& message) { Form1.showErrorBox(message); });
        tz::device::ShutdownSignals shutdown([&Form1] { Form1.close(); });
        tz::app::ApplyStartOptions(Form1, options);
        Form1.show();
        if (!options.screenshotDir.isEmpty()) {
            tz::app::ScheduleScreenshots(Form1, options.screenshotDir);
        }
        app.exec();
        app.setErrorHandler(nullptr);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QString());
    }
    return 0;
}
