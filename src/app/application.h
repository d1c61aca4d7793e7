#pragma once

#include <QApplication>

#include <functional>

namespace tz::app {

// The application object. An exception that escapes an event handler is shown in an error box and the
// program goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Shows one error; `message` is the error's text (empty for errors that carry none).
    using ErrorHandler = std::function<void(const QString& message)>;
    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    void reportError(const QString& message);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    ErrorHandler errorHandler_;
};

}  // namespace tz::app
