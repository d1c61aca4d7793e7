#include "app/application.h"

#include "app/error_box.h"

#include <QMessageBox>

#include <exception>

namespace tz::app {

namespace {

// The live value is written 101 pixels high, ten times a second. Qt keeps rendered glyphs up to 64 pixels
// and draws larger ones as outlines, filled anew each time: most of the Measurements page's cost. Read once,
// at the first text drawn; a value the user set stays.
constexpr char GlyphCacheVariable[] = "QT_MAX_CACHED_GLYPH_SIZE";
constexpr char LargestCachedGlyph[] = "128";

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(ApplicationTitle));
    setApplicationVersion(QString::fromLatin1(ProgramVersion));
    if (qEnvironmentVariableIsEmpty(GlyphCacheVariable)) {
        qputenv(GlyphCacheVariable, LargestCachedGlyph);
    }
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
    return false;
}

}  // namespace tz::app
