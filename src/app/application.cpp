/*
 * Exceptions that escape an event handler are caught in notify(), through which Qt delivers
 * events, and their text goes to reportError(), which calls the installed handler or, without one,
 * opens a modal box.
 */
#include "app/application.h"

#include "app/window/error_box.h"

#include <QMessageBox>

#include <exception>

namespace tz::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setApplicationVersion(QString::fromLatin1(ProgramVersion));
}

void Application::reportError(const QString& message) {
    if (errorHandler_) {
        errorHandler_(message);
        return;
    }
    QMessageBox::critical(activeWindow(), QString::fromLatin1(ApplicationTitle), ErrorBoxText(message));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QString());
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}

}  // namespace tz::app
