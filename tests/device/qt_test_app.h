#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace tz::test {

// The one Qt application object of a test program, created on first use.
inline QCoreApplication& qtApp() {
    if (auto* existing = QCoreApplication::instance()) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "device_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
inline bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    qtApp();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace tz::test
