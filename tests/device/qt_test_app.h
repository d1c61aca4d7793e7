#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace tz::test {

// The program's application object catches what an event handler throws and shows it in an error box, so
// that the event loop goes on. This one does the same while a test asks for it (catchHandlerFailures) and
// keeps the messages; otherwise the exception travels on and fails the test.
class TestApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!catchHandlerFailures) {
            return QCoreApplication::notify(receiver, event);
        }
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            handlerFailures.emplace_back(e.what());
        } catch (...) {
            handlerFailures.emplace_back();
        }
        return false;
    }

    bool catchHandlerFailures = false;
    std::vector<std::string> handlerFailures;
};

// The one Qt application object of a test program, created on first use.
inline QCoreApplication& qtApp() {
    if (auto* existing = QCoreApplication::instance()) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "device_tests";
    static char* argv[] = {name, nullptr};
    static TestApplication app(argc, argv);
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
