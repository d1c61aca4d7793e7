/*
 * Checks that a Led paints the colour of its state, starts unlit, schedules a repaint when it
 * changes and signals real changes alone. Colours are read from a grabbed picture, while repaints
 * are counted by an event filter on a shown lamp.
 */
#include "widgets/led.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include "pixel_probe.h"

namespace tz::widgets {
namespace {

constexpr int ColourTolerance = 8;

// Counts paint events on their way to the watched widget. Events are handed on to
// QObject::eventFilter, which returns false, so the widget still receives them.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

struct LampCase {
    bool lit;
    QRgb centre;
};

class LedColour : public ::testing::TestWithParam<LampCase> {};

TEST_P(LedColour, CentrePixelShowsTheState) {
    Led led;
    led.resize(Led::Diameter, Led::Diameter);
    led.setLit(GetParam().lit);

    const QImage image = test::grabImage(led);
    const QColor centre = image.pixelColor(Led::Diameter / 2, Led::Diameter / 2);
    EXPECT_TRUE(test::closeTo(centre, QColor::fromRgb(GetParam().centre), ColourTolerance))
        << "centre pixel " << centre.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(States, LedColour,
                         ::testing::Values(LampCase{true, Led::LitColor}, LampCase{false, Led::UnlitColor}));

TEST(Led, StartsUnlit) {
    Led led;
    EXPECT_FALSE(led.property("lit").toBool());
}

// The lamp flashes for a few display ticks only, so a change must be scheduled for painting straight away.
TEST(Led, ChangeSchedulesARepaint) {
    Led led;
    led.resize(Led::Diameter, Led::Diameter);
    led.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&led));
    // Paints left over from showing the window are handled before the counter is installed, or
    // they would be counted as the lamp's reaction.
    QCoreApplication::processEvents();

    PaintCounter counter;
    led.installEventFilter(&counter);
    led.setLit(true);
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
}

TEST(Led, SignalsOnlyRealChanges) {
    Led led;
    int changes = 0;
    QObject::connect(&led, &Led::litChanged, &led, [&changes](bool) { ++changes; });
    led.setLit(false);
    led.setLit(true);
    led.setLit(true);
    led.setLit(false);
    // The first call repeats the initial state and the third repeats the second, which leaves one
    // change to lit and one back.
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace tz::widgets
