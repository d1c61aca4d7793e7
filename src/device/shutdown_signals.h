#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <thread>

class QSocketNotifier;

namespace tz::device {

// Turns SIGINT, SIGTERM and SIGHUP into a call on the user-interface thread (for the window: closing it as
// a user's close would; for tz480k: ending the command), so that what is saved at close is saved and
// files are flushed. On Windows the console's events take their place (linux/ and windows/ hold the two):
// Ctrl+C counts as SIGINT; Ctrl+Break, closing the console, logging off and shutting down as SIGTERM.
//
// The clean end gets `grace`; a program still running then (blocked on a write to a terminal that stopped
// reading, a FIFO nobody reads, a box nobody answers) is ended with 128 + the signal's number, saying so
// on standard error. A second signal ends the program at once, as the signal's default would.
// One object at a time.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultGrace{1500};

    explicit ShutdownSignals(std::function<void()> onSignal, QObject* parent = nullptr,
                             std::chrono::milliseconds grace = DefaultGrace);
    ~ShutdownSignals() override;

    // The first signal taken, 0 before any.
    [[nodiscard]] static int signalTaken();

private:
    void watch(std::chrono::milliseconds grace);

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    std::thread watchdog_;
};

}  // namespace tz::device
