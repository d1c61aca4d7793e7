// The window inside its screen: on the bench PC's 1280 x 1024 screen at 100 % (with the other window tests)
// and at 150 and 200 % (see CMakeLists.txt), where the designed size or place no longer fits.
#include "app/window/status_bar.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"

#include <QScreen>
#include <QScrollBar>

#include <algorithm>

using namespace tz;

namespace {

constexpr QSize DesignSize(570, 677);
constexpr QPoint DesignPlace(547, 130);

class WindowFit : public test::FormFixture {
protected:
    void SetUp() override {
        createForm(*backend);
        form->show();
        settle();
        area = form->screen()->availableGeometry();
        vertical = form->findChild<QScrollBar*>(QStringLiteral("WindowScrollVertical"));
        horizontal = form->findChild<QScrollBar*>(QStringLiteral("WindowScrollHorizontal"));
        ASSERT_TRUE(vertical != nullptr && horizontal != nullptr);
    }

    std::unique_ptr<device::SimulatedHidBackend> backend = device::SimulatedHidBackend::withOneMeter();
    QRect area;
    QScrollBar* vertical = nullptr;
    QScrollBar* horizontal = nullptr;
};

TEST_F(WindowFit, OpensInsideTheAvailableAreaOfItsScreen) {
    SCOPED_TRACE(QStringLiteral("screen area %1x%2 at %3 %")
                     .arg(area.width())
                     .arg(area.height())
                     .arg(qRound(form->devicePixelRatioF() * 100))
                     .toStdString());
    EXPECT_TRUE(area.contains(form->frameGeometry()))
        << "window at " << form->x() << "," << form->y() << " size " << form->width() << "x" << form->height();

    // The designed place, or as near to it as the area allows; a window's place is that of its frame.
    const QSize outer = form->frameGeometry().size();
    const QPoint nearest(
        std::clamp(DesignPlace.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
        std::clamp(DesignPlace.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    EXPECT_EQ(form->pos(), nearest);

    if (area.width() >= DesignSize.width() && area.height() >= DesignSize.height()) {
        EXPECT_EQ(form->size(), DesignSize);
        EXPECT_FALSE(vertical->isVisible());
        EXPECT_FALSE(horizontal->isVisible());
        return;
    }
    // Too small: the window takes the area and scrolls; at the end of the scroll the status bar, the window's
    // last row, shows whole above the bottom edge.
    EXPECT_LE(form->width(), area.width());
    EXPECT_LE(form->height(), area.height());
    ASSERT_TRUE(vertical->isVisible());
    const int bottom = form->height() - (horizontal->isVisible() ? horizontal->height() : 0);
    EXPECT_GT(form->StatusBar->geometry().bottom(), bottom) << "the status bar shows without scrolling";
    vertical->setValue(vertical->maximum());
    EXPECT_EQ(form->StatusBar->geometry().bottom() + 1, bottom);
    EXPECT_EQ(form->StatusBar->x(), -horizontal->value());
    vertical->setValue(0);
    EXPECT_EQ(form->StatusBar->geometry(), QRect(-horizontal->value(), 658, 570, 19));
}

}  // namespace
