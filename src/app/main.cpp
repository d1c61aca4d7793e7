#include "app/application.h"
#include "app/config_location.h"
#include "app/program_options.h"
#include "app/review/review_window.h"
#include "app/session_end.h"
#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/tform1.h"
#include "device/shutdown_signals.h"
#include "device/simulated_backend.h"
#include "device/system_hid_backend.h"
#include "platform/regional_separators.h"
#include "platform/start_folder.h"
#include "widgets/fonts.h"
#include "widgets/svg_pictures.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

namespace {

// The command line is answered before QApplication exists: --help, --version and a wrong option work
// without a display, and a mistake is said on the terminal rather than in a box. The exit code when the
// program should end here.
std::optional<int> ReadCommandLine(int& argc, char** argv, tz::app::ProgramOptions& options) {
    const QCoreApplication parsing(argc, argv);
    try {
        options = tz::app::ParseProgramOptions(QCoreApplication::arguments());
    } catch (const std::exception& e) {
        std::cerr << "tz480k-pc: " << e.what() << "\nTry 'tz480k-pc --help'.\n";
        return 1;
    }
    if (options.showHelp) {
        std::cout << tz::app::ProgramHelpText().toStdString();
        return 0;
    }
    if (options.showVersion) {
        std::cout << "tz480k-pc " << tz::app::ProgramVersion << '\n';
        return 0;
    }
    if (!options.screenshotDir.isEmpty()) {
        if (const QString problem = tz::app::PrepareScreenshotDir(options.screenshotDir); !problem.isEmpty()) {
            std::cerr << "tz480k-pc: --screenshot-dir: " << problem.toStdString() << '\n';
            return 1;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    tz::app::ProgramOptions options;
    if (const auto exitCode = ReadCommandLine(argc, argv, options)) {
        return *exitCode;
    }
    tz::app::Application app(argc, argv);
    tz::platform::StartInDocumentsWhenFolderIsReadOnly();
    tz::widgets::initResources();
    tz::widgets::installFontSubstitutions();
    tz::app::QtDialogs dialogs;
    const auto showError = [&dialogs](const QString& message) {
        dialogs.messageBox(nullptr, tz::app::ErrorBoxText(message), QString::fromLatin1(tz::app::ApplicationTitle),
                           QMessageBox::Ok, QMessageBox::Critical);
    };
    int exitCode = 0;
    try {
        // Taken before the window is made: a signal while the settings file is read still ends the program.
        tz::app::TForm1* window = nullptr;
        tz::device::ShutdownSignals shutdown([&window, &dialogs] {
            dialogs.setUnattended();
            if (window != nullptr) {
                window->close();
            } else {
                QCoreApplication::quit();
            }
        });
        // Logging off and shutting down on Windows: the window closes inside the system's last message.
        const tz::app::SessionEnd sessionEnd([&window, &dialogs] {
            dialogs.setUnattended();
            if (window != nullptr) {
                window->close();
            }
        });
        std::unique_ptr<tz::device::HidBackend> backend;
        if (options.simulate) {
            backend = tz::device::SimulatedHidBackend::withOneMeter(options.pulls ? tz::device::ForceProfile::Pulls
                                                                                  : tz::device::ForceProfile::Cycle);
        } else {
            backend = tz::device::MakeSystemHidBackend();
        }
        const QString executableDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
        tz::app::TForm1 Form1(tz::app::TForm1Services{*backend, dialogs, executableDir, tz::platform::UserSeparators(),
                                                      tz::app::LocateConfigFile(executableDir).path});
        window = &Form1;
        app.setErrorHandler([&Form1](const QString& message) { Form1.showErrorBox(message); });
        tz::app::ApplyStartOptions(*Form1.PageControl1, *Form1.Chart, *Form1.Tests, options);
        Form1.show();
        tz::app::ReviewWindow* review = options.openLog.isEmpty() ? nullptr : Form1.OpenLog(options.openLog);
        if (!options.screenshotDir.isEmpty()) {
            tz::app::ScheduleScreenshots(
                Form1, *Form1.PageControl1, [&Form1] { Form1.DisplayTimerTimer(); }, options.screenshotDir, review);
        }
        // A signal that came while the window was being made is taken as soon as the loop runs.
        exitCode = app.exec();
        app.setErrorHandler(nullptr);
        window = nullptr;
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QString());
    }
    return exitCode;
}
