/*
 * Turns SIGINT, SIGTERM and SIGHUP into a callback from the event loop and sets a deadline for the
 * program to end. The handler records the signal and writes to two channels: the socket pair wakes
 * a notifier that calls onSignal_, and the pipe starts the grace period in a watchdog thread. The
 * destructor's stop byte lets that thread return; without it in time, the thread ends the process.
 * Descriptors and signal number are globals, so a second live object would overwrite those of the
 * first.
 */
#include "device/shutdown_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace tz::device {

namespace {

constexpr std::array HandledSignals = {SIGINT, SIGTERM, SIGHUP};
// No signal has the number 0, so this byte cannot be mistaken for one in the watchdog pipe.
constexpr unsigned char StopWatching = 0;

// Written by the handler, read on the UI thread (the notifier) and by the watchdog thread.
int signalPipe[2] = {-1, -1};
int watchdogPipe[2] = {-1, -1};
volatile std::sig_atomic_t firstSignal = 0;

extern "C" void onTerminationSignal(int signo) {
    if (firstSignal != 0) {
        // The user insists: the default action ends the process once this handler returns.
        ::signal(signo, SIG_DFL);
        ::raise(signo);
        return;
    }
    firstSignal = signo;
    // Nothing else is safe in a signal handler; the writes wake the notifier and the watchdog.
    const char byte = 1;
    [[maybe_unused]] const auto woken = ::write(signalPipe[0], &byte, 1);
    const auto number = static_cast<unsigned char>(signo);
    [[maybe_unused]] const auto armed = ::write(watchdogPipe[1], &number, 1);
}

void ClosePair(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0) {
            ::close(fd);
            // The -1 makes a second call skip this descriptor, whose number may belong to another
            // file by then.
            fd = -1;
        }
    }
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::function<void()> onSignal, QObject* parent, std::chrono::milliseconds grace)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    firstSignal = 0;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0 ||
        ::pipe2(watchdogPipe, O_CLOEXEC) != 0) {
        ClosePair(signalPipe);
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        [[maybe_unused]] const auto n = ::read(signalPipe[1], buffer, sizeof buffer);
        if (onSignal_) {
            onSignal_();
        }
    });
    watchdog_ = std::thread([this, grace] { watch(grace); });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Blocks all three signals in the thread that runs the handler, so none of them interrupts it
    // between testing and setting firstSignal.
    for (const int signo : HandledSignals) {
        sigaddset(&action.sa_mask, signo);
    }
    action.sa_flags = SA_RESTART;
    for (const int signo : HandledSignals) {
        ::sigaction(signo, &action, nullptr);
    }
}

ShutdownSignals::~ShutdownSignals() {
    // The handlers go first, because a signal arriving later would write to descriptors that are
    // being closed.
    for (const int signo : HandledSignals) {
        ::signal(signo, SIG_DFL);
    }
    if (watchdog_.joinable()) {
        [[maybe_unused]] const auto n = ::write(watchdogPipe[1], &StopWatching, 1);
        // The thread reads watchdogPipe, so it has to be finished before the pipe is closed.
        watchdog_.join();
    }
    delete notifier_;
    notifier_ = nullptr;
    ClosePair(signalPipe);
    ClosePair(watchdogPipe);
}

int ShutdownSignals::signalTaken() {
    return firstSignal;
}

void ShutdownSignals::watch(std::chrono::milliseconds grace) {
    unsigned char signo = StopWatching;
    ssize_t got = 0;
    do {
        got = ::read(watchdogPipe[0], &signo, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1 || signo == StopWatching) {
        return;
    }
    // The byte with the signal number is already consumed, so anything readable now counts as the
    // destructor's stop.
    pollfd stop{watchdogPipe[0], POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&stop, 1, static_cast<int>(grace.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready > 0) {
        return;  // the program ended in time
    }
    // The clean end is stuck; what it would still have written is lost either way.
    char text[160];
    const int length =
        std::snprintf(text, sizeof text, "%s: did not end within %lld ms of signal %d; ending now\n",
                      program_invocation_short_name, static_cast<long long>(grace.count()), static_cast<int>(signo));
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, text, static_cast<std::size_t>(length));
    // Ends at once, without static destructors or atexit handlers that could hang too. The status
    // follows the shell convention: SIGTERM (15) gives 143.
    std::_Exit(128 + signo);
}

}  // namespace tz::device
