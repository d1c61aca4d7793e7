#include "device/shutdown_signals.h"

#include "device/windows/console_events.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tz::device {

namespace {

// The console's events take the place of the signals: Ctrl+C is SIGINT; Ctrl+Break, closing the console
// window, logging off and shutting down are SIGTERM, the request to end that a service manager sends.
int SignalOf(DWORD event) {
    return event == CTRL_C_EVENT ? SIGINT : SIGTERM;
}

bool EndsTheProcessOnReturn(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Windows runs the handler on a thread of its own; everything it touches is behind this lock.
std::mutex lock;
std::condition_variable changed;
ShutdownSignals* active = nullptr;
const std::function<void()>* activeCallback = nullptr;
int firstSignal = 0;
bool ended = false;

std::string ProgramName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) {
        name.resize(dot);
    }
    return platform::Utf8Text(name);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    return TakeConsoleEvent(event) ? TRUE : FALSE;
}

}  // namespace

bool TakeConsoleEvent(unsigned long event) {
    std::unique_lock guard(lock);
    if (active == nullptr || firstSignal != 0) {
        // The user insists (or nothing is set up): the default handler ends the process at once.
        return false;
    }
    firstSignal = SignalOf(event);
    // Queued: the call runs on the user-interface thread, as a signal's notifier does on Linux.
    QMetaObject::invokeMethod(
        active,
        [] {
            const std::function<void()>* callback = nullptr;
            {
                std::lock_guard inner(lock);
                callback = activeCallback;
            }
            if (callback != nullptr && *callback) {
                (*callback)();
            }
        },
        Qt::QueuedConnection);
    changed.notify_all();
    if (EndsTheProcessOnReturn(event)) {
        // Windows ends the process as soon as this returns (and after a few seconds in any case): the clean
        // end is waited for here; the watchdog keeps the wait within the grace.
        changed.wait(guard, [] { return ended; });
    }
    return true;
}

ShutdownSignals::ShutdownSignals(std::function<void()> onSignal, QObject* parent, std::chrono::milliseconds grace)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    {
        std::lock_guard guard(lock);
        active = this;
        activeCallback = &onSignal_;
        firstSignal = 0;
        ended = false;
    }
    watchdog_ = std::thread([this, grace] { watch(grace); });
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ShutdownSignals::~ShutdownSignals() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    {
        std::lock_guard guard(lock);
        active = nullptr;
        activeCallback = nullptr;
        ended = true;
    }
    changed.notify_all();
    if (watchdog_.joinable()) {
        watchdog_.join();
    }
}

int ShutdownSignals::signalTaken() {
    std::lock_guard guard(lock);
    return firstSignal;
}

void ShutdownSignals::watch(std::chrono::milliseconds grace) {
    const std::string program = ProgramName();
    std::unique_lock guard(lock);
    changed.wait(guard, [] { return ended || firstSignal != 0; });
    if (ended) {
        return;
    }
    if (changed.wait_for(guard, grace, [] { return ended; })) {
        return;  // the program ended in time
    }
    // The clean end is stuck; what it would still have written is lost either way.
    const int signo = firstSignal;
    std::fprintf(stderr, "%s: did not end within %lld ms of signal %d; ending now\n", program.c_str(),
                 static_cast<long long>(grace.count()), signo);
    std::fflush(stderr);
    std::_Exit(128 + signo);
}

}  // namespace tz::device
