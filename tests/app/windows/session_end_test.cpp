// Logging off or shutting down while the window is open: Windows asks (WM_QUERYENDSESSION), then ends the
// session (WM_ENDSESSION) and the process right after that message. The window must be closed by then,
// its settings written.
#include "app/session_end.h"
#include "fake_backend.h"
#include "form_fixture.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QFile>

#include <windows.h>

using namespace tz;

namespace {

class SessionEndTest : public test::FormFixture {
protected:
    test::FakeBackend backend;

    // Delivers a message as the system's message loop would hand it to the program's native filters.
    bool deliver(UINT message, WPARAM wParam, qintptr& result) {
        MSG msg{};
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = ENDSESSION_LOGOFF;
        return QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
    }
};

TEST_F(SessionEndTest, TheSessionsEndClosesTheWindowWithItsSettingsWrittenBeforeTheMessageReturns) {
    createForm(backend);
    form->show();
    form->Acquisition.ComboBox_AcquistionTime->setCurrentIndex(3);
    int ends = 0;
    const app::SessionEnd sessionEnd([&] {
        ++ends;
        form->close();
    });

    qintptr result = -1;
    ASSERT_TRUE(deliver(WM_QUERYENDSESSION, 0, result));
    EXPECT_EQ(result, TRUE) << "the program never holds the session up";
    EXPECT_TRUE(form->isVisible()) << "asking is not ending";

    // The session goes on after all (another program refused): nothing happens.
    EXPECT_FALSE(deliver(WM_ENDSESSION, FALSE, result));
    EXPECT_EQ(ends, 0);

    ASSERT_TRUE(deliver(WM_ENDSESSION, TRUE, result));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(form->isVisible());
    QFile ini(dir.filePath(QStringLiteral("config.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly)) << "the settings are written inside the message";
    EXPECT_TRUE(ini.readAll().contains("DataAcquistionSpeed=3\r\n"));

    // A second notice ends nothing twice.
    deliver(WM_ENDSESSION, TRUE, result);
    EXPECT_EQ(ends, 1);
}

}  // namespace
