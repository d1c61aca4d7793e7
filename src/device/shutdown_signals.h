#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tz::device {

// Turns SIGINT and SIGTERM into a call on the user-interface thread (for the window: closing it as a user's
// close would), so that what is saved at close is saved and files are flushed.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~ShutdownSignals() override;

private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tz::device
