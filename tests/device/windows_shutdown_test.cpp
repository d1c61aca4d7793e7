// The console's events end tz480k on Windows as the signals do on Linux: the call comes on the
// user-interface thread, never from the system's handler thread, and tells which event it was.
#include "device/shutdown_signals.h"
#include "device/windows/console_events.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <thread>

namespace tz::device {
namespace {

TEST(WindowsConsoleEvents, CtrlCAndCtrlBreakEndOnTheUserInterfaceThread) {
    test::qtApp();
    // A test program whose output goes to a file may have no console of its own to send the events through.
    if (::GetConsoleWindow() == nullptr) {
        ::AllocConsole();
    }
    struct Case {
        DWORD event;
        int signal;
    };
    for (const Case c : {Case{CTRL_C_EVENT, SIGINT}, Case{CTRL_BREAK_EVENT, SIGTERM}}) {
        SCOPED_TRACE(c.event);
        int calls = 0;
        std::thread::id caller;
        {
            ShutdownSignals shutdown([&] {
                ++calls;
                caller = std::this_thread::get_id();
            });
            // Wine without a terminal has no console to send the event through: the handler is then called
            // as Windows calls it, on a thread of its own.
            if (!::GenerateConsoleCtrlEvent(c.event, 0)) {
                std::thread system([&] { EXPECT_TRUE(TakeConsoleEvent(c.event)); });
                system.join();
            }
            ASSERT_TRUE(test::processEventsUntil([&] { return calls == 1; }));
            EXPECT_EQ(caller, std::this_thread::get_id());
            EXPECT_EQ(ShutdownSignals::signalTaken(), c.signal);
        }
    }
}

}  // namespace
}  // namespace tz::device
