#include "app/application.h"
#include "app/config_location.h"
#include "app/options_keys.h"
#include "app/program_options.h"
#include "app/review/review_window.h"
#include "app/session_end.h"
#include "app/single_instance.h"
#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/tform1.h"
#include "device/shutdown_signals.h"
#include "device/simulated_backend.h"
#include "device/system_hid_backend.h"
#include "inifile/ini_file.h"
#include "lang/language_change.h"
#include "lang/translator.h"
#include "platform/regional_separators.h"
#include "platform/start_folder.h"
#include "runs/detector.h"
#include "widgets/fonts.h"
#include "widgets/svg_pictures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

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

// Whether this start hands its request to a program already running on the desktop.
enum class Role {
    Handed,       // it did; this start ends
    Program,      // none runs: this start is the program
    ReviewAlone,  // none takes a file: it opens in a review of its own, without the meter or the runs file
    Failed,       // a program runs but does not answer
};

// Hands the file of `options` (or the wish to see the window) to the program listening under `server`.
Role HandOver(const QString& server, const tz::app::ProgramOptions& options) {
    const QString& file = options.openLog;
    QString answer;
    switch (tz::app::HandToRunningProgram(server, file, answer)) {
        case tz::app::HandOver::Taken:
            if (answer.isEmpty()) {
                // The running program said why in its own window.
                std::cerr << "tz480k-pc: the running program could not open " << file.toStdString() << '\n';
                return Role::Failed;
            }
            std::cout << "tz480k-pc: shown by the running program: " << answer.toStdString() << '\n';
            return Role::Handed;
        case tz::app::HandOver::NoProgram:
            return file.isEmpty() ? Role::Program : Role::ReviewAlone;
        case tz::app::HandOver::NoAnswer:
            break;
    }
    if (!file.isEmpty()) {
        return Role::ReviewAlone;
    }
    std::cerr << "tz480k-pc: a program already runs on this desktop but does not answer\n";
    return Role::Failed;
}

// A log opened with no program running: its review alone, in the language of the settings file, with the
// runs detected by default; no meter is looked for and no runs file is written. The exit code.
int ReviewAlone(tz::app::Application& app, tz::app::Dialogs& dialogs, const QString& path) {
    const QString executableDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    tz::lang::Translator translator;
    {
        const tz::inifile::IniFile ini(
            tz::app::LocateConfigFile(executableDir, tz::app::IsWritableFolder, false).path.toStdString());
        translator.setActiveLanguage(
            tz::lang::LanguageIndexFromSetting(
                ini.ReadInteger(tz::app::options::Section, tz::app::options::Language, 1), translator.languageCount()) +
            1);
    }
    tz::app::ReviewWindow* review = tz::app::ReviewWindow::Open({dialogs,
                                                                 translator,
                                                                 QString(),
                                                                 tz::platform::UserSeparators(),
                                                                 tz::runs::DefaultSettings(std::nullopt),
                                                                 tz::runs::Limits{},
                                                                 tz::runs::ResultLimits{},
                                                                 {}},
                                                                path);
    if (review == nullptr) {
        return 1;
    }
    review->show();
    const QPointer<tz::app::ReviewWindow> shown(review);
    const int exitCode = app.exec();
    delete shown.data();  // its reading stops while the translator still exists
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    tz::app::ProgramOptions options;
    if (const auto exitCode = ReadCommandLine(argc, argv, options)) {
        return *exitCode;
    }
    // Taken from where the program was started, before anything may change the current folder.
    if (!options.openLog.isEmpty()) {
        options.openLog = QFileInfo(options.openLog).absoluteFilePath();
    }
    // A picture-taking run takes pictures of its own window: never handed over.
    const bool oneProgram = options.screenshotDir.isEmpty();
    const QString serverName = tz::app::InstanceServerName(tz::app::DesktopIdentity());
    Role role = Role::Program;
    if (oneProgram) {
        const QCoreApplication asking(argc, argv);
        role = HandOver(serverName, options);
    }
    if (role == Role::Handed || role == Role::Failed) {
        return role == Role::Handed ? 0 : 1;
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
        if (role == Role::ReviewAlone) {
            return ReviewAlone(app, dialogs, options.openLog);
        }
        tz::app::TForm1* window = nullptr;
        // A later start's file opens here, or its wish to see the window raises this one.
        tz::app::InstanceServer server(
            [&window](const QString& file) { return window != nullptr ? window->ShowRequested(file) : QString(); });
        if (oneProgram) {
            switch (server.start(serverName)) {
                case tz::app::InstanceServer::Start::Listening:
                    break;
                case tz::app::InstanceServer::Start::OtherProgram:
                    // Started at the same moment as another, which was first.
                    role = HandOver(serverName, options);
                    if (role != Role::ReviewAlone) {
                        return role == Role::Handed ? 0 : 1;
                    }
                    return ReviewAlone(app, dialogs, options.openLog);
                case tz::app::InstanceServer::Start::Failed:
                    std::cerr << "tz480k-pc: a second start will not find this one: "
                              << server.errorText().toStdString() << '\n';
                    break;
            }
        }
        // Taken before the window is made: a signal while the settings file is read still ends the program.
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
