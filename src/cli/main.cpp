/*
 * Turns the command line into one run of a command and its exit code. Usage errors, help and
 * version are answered first, before Qt is started or a backend is made, so they need no meter.
 * Every other command gets a Context built from the chosen separators, a real or simulated backend
 * and the stop request that the signals raise, and RunCommand does the rest. An exception from
 * that part ends as a message on stderr and the meter-failed code.
 */
#include "app/config_location.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/context.h"
#include "device/shutdown_signals.h"
#include "device/simulated_backend.h"
#include "device/system_hid_backend.h"
#include "platform/arguments.h"
#include "platform/console.h"
#include "platform/regional_separators.h"

#include <QCoreApplication>
#include <QLocale>

#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr char ProgramVersion[] = "1.03";

// The separators of the locale asked for, or of the user's regional settings; nothing for a name that
// names no locale.
std::optional<tz::numtext::Separators> SeparatorsFor(const std::optional<std::string>& name) {
    if (!name) {
        return tz::platform::UserSeparators();
    }
    const QLocale locale(QString::fromStdString(*name));
    // QLocale falls back to the C locale for a name it does not know, so a C result counts only
    // when C or POSIX was asked for: "de_DE" gives a decimal comma, while "nonsense" comes back as
    // C and is turned down.
    if (locale.language() == QLocale::C && *name != "C" && *name != "POSIX") {
        return std::nullopt;
    }
    return tz::numtext::Separators{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

}  // namespace

int main(int argc, char** argv) {
    using tz::cli::ExitCode;
    tz::platform::UseUtf8Console();
    const std::vector<std::string> arguments = tz::platform::CommandLineArguments(argc, argv);
    const auto parsed = tz::cli::ParseArguments(arguments);
    if (const auto* error = std::get_if<tz::cli::UsageError>(&parsed)) {
        std::cerr << "tz480k: " << error->message << "\nTry 'tz480k --help'.\n";
        return tz::cli::ToInt(ExitCode::Usage);
    }
    const auto& invocation = std::get<tz::cli::Invocation>(parsed);
    if (invocation.command == tz::cli::Subcommand::Help) {
        std::cout << (invocation.helpTopic.empty() ? tz::cli::HelpText() : tz::cli::HelpText(invocation.helpTopic));
        return tz::cli::ToInt(ExitCode::Done);
    }
    if (invocation.command == tz::cli::Subcommand::Version) {
        std::cout << "tz480k " << ProgramVersion << '\n';
        return tz::cli::ToInt(ExitCode::Done);
    }

    // The event loops of a running command and applicationDirPath() below need an application
    // object, so it has to exist before either is used.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tz480k"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ProgramVersion));
    const auto separators = SeparatorsFor(invocation.locale);
    if (!separators) {
        std::cerr << "tz480k: unknown locale '" << *invocation.locale << "'\nTry 'tz480k --help'.\n";
        return tz::cli::ToInt(ExitCode::Usage);
    }

    // Stays in force when an exception cuts the command short, so the caller then gets 3.
    ExitCode result = ExitCode::MeterFailed;
    try {
        std::unique_ptr<tz::device::HidBackend> backend;
        if (invocation.simulate) {
            backend = tz::device::SimulatedHidBackend::withOneMeter(invocation.pulls ? tz::device::ForceProfile::Pulls
                                                                                     : tz::device::ForceProfile::Cycle);
        } else {
            backend = tz::device::MakeSystemHidBackend();
        }
        // Declared before the signal handling, whose callback holds a reference to it, so that it
        // is destroyed after it.
        tz::cli::StopRequest stop;
        // publish delivers what waits before it ends, which may take a few seconds.
        tz::device::ShutdownSignals shutdown([&stop] { stop.request(); }, nullptr,
                                             invocation.command == tz::cli::Subcommand::Publish
                                                 ? tz::cli::PublishEndGrace
                                                 : tz::device::ShutdownSignals::DefaultGrace);
        // Holds references to the backend, the streams and the stop request, which must outlive
        // RunCommand. The values follow the order of the struct's members; answerTimeout keeps its
        // 3000 ms.
        tz::cli::Context context{*backend,
                                 std::cout,
                                 std::cerr,
                                 *separators,
                                 stop,
                                 ::isatty(STDOUT_FILENO) == 1,
                                 ::isatty(STDERR_FILENO) == 1};
        context.windowSettings = tz::app::LocateConfigFile(QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                                                           tz::app::IsWritableFolder, false)
                                     .path.toStdString();
        result = tz::cli::RunCommand(invocation, context);
    } catch (const std::exception& e) {
        std::cerr << "tz480k: " << e.what() << '\n';
    }
    std::cout.flush();
    return tz::cli::ToInt(result);
}
