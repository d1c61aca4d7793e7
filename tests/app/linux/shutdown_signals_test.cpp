// SIGTERM, SIGINT and SIGHUP close the window as a user's close would.
#include "device/shutdown_signals.h"
#include "form_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

namespace tz {
namespace {

TEST(ShutdownSignals, TermIntAndHupCloseTheWindowOnTheUiThread) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        int calls = 0;
        {
            device::ShutdownSignals shutdown([&] { ++calls; });
            EXPECT_EQ(device::ShutdownSignals::signalTaken(), 0);
            std::raise(sig);
            EXPECT_EQ(device::ShutdownSignals::signalTaken(), sig) << "the handler took the signal";
            EXPECT_EQ(calls, 0) << "not from inside the signal handler";
            ASSERT_TRUE(test::processEventsUntil([&] { return calls == 1; }));
            // Well within the grace after which the watchdog would end the program.
            QElapsedTimer settled;
            settled.start();
            while (settled.elapsed() < 200) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            EXPECT_EQ(calls, 1) << "one signal, one close";
        }
    }
}

}  // namespace
}  // namespace tz
