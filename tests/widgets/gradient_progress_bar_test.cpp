/*
 * Checks how GradientProgressBar holds its position within its range, when it signals, and how the
 * position becomes a filled width and painted pixels. The limits and the position depend on each
 * other: moving one limit can move the other, and the position follows.
 */
#include "widgets/gradient_progress_bar.h"

#include <gtest/gtest.h>

#include <limits>

#include "pixel_probe.h"

namespace tz::widgets {
namespace {

constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();

struct ClampCase {
    int minimum;
    int maximum;
    int requested;
    int shown;
};

class BarClamping : public ::testing::TestWithParam<ClampCase> {};

TEST_P(BarClamping, PositionIsKeptInRange) {
    const ClampCase& c = GetParam();
    GradientProgressBar bar;
    bar.setRange(c.minimum, c.maximum);
    bar.setPosition(c.requested);
    EXPECT_EQ(bar.position(), c.shown);
    EXPECT_EQ(bar.property("position").toInt(), c.shown);
}

// Requests lie inside, on and beyond the limits, out to the ends of int. In the last case the
// range is the single value 7, so 3 is raised to 7.
INSTANTIATE_TEST_SUITE_P(Cases, BarClamping,
                         ::testing::Values(ClampCase{0, 100, 63, 63}, ClampCase{0, 100, 100, 100},
                                           ClampCase{0, 100, 150, 100}, ClampCase{0, 100, -5, 0},
                                           ClampCase{0, 1000, 536, 536}, ClampCase{0, 1000, 1001, 1000},
                                           ClampCase{0, 1000, IntMax, 1000}, ClampCase{0, 100, IntMin, 0},
                                           ClampCase{-50, 50, -51, -50}, ClampCase{7, 7, 3, 7}));

TEST(GradientProgressBar, ShrinkingTheRangeReclampsThePosition) {
    GradientProgressBar bar;
    bar.setPosition(80);
    bar.setProperty("maximum", 50);
    EXPECT_EQ(bar.position(), 50);

    // A minimum above the maximum drags the maximum along, as QProgressBar does.
    bar.setMinimum(60);
    EXPECT_EQ(bar.maximum(), 60);
    EXPECT_EQ(bar.position(), 60);

    // The limit set last wins: from the range 60 to 60, a maximum of 10 takes the minimum and the
    // position down to 10.
    bar.setMaximum(10);
    EXPECT_EQ(bar.minimum(), 10);
    EXPECT_EQ(bar.position(), 10);
}

TEST(GradientProgressBar, SignalsOnlyWhenTheShownPositionChanges) {
    GradientProgressBar bar;
    QList<int> seen;
    QObject::connect(&bar, &GradientProgressBar::positionChanged, &bar, [&seen](int p) { seen << p; });
    bar.setPosition(150);  // shown as 100
    bar.setPosition(100);
    bar.setPosition(200);
    bar.setPosition(-1);
    // 150 is clamped to 100 and signalled, 100 and 200 change nothing shown, and -1 is clamped to
    // 0 and signalled.
    EXPECT_EQ(seen, QList<int>({100, 0}));
}

TEST(GradientProgressBar, FilledWidthOverTheWholeIntRangeDoesNotOverflow) {
    GradientProgressBar bar;
    // This range spans 2^32 - 1 steps, more than an int holds, so the width needs wider
    // arithmetic. Position 0 lies 2^31 steps above the minimum, about half way, hence 500 of 1000.
    bar.setRange(IntMin, IntMax);
    bar.setPosition(0);
    EXPECT_NEAR(bar.filledWidth(1000), 500, 1);
    bar.setPosition(IntMax);
    EXPECT_EQ(bar.filledWidth(1000), 1000);
}

TEST(GradientProgressBar, PaintsGreenUpToThePositionAndWhiteBeyond) {
    GradientProgressBar bar;
    bar.resize(102, 17);
    bar.setPosition(50);
    const QImage image = test::grabImage(bar);

    // Half of 102 pixels is filled, so columns 25 and 75 lie well to either side of the edge.
    const QColor filled = image.pixelColor(25, 8);
    EXPECT_GT(filled.green(), filled.red() + 40);
    EXPECT_GT(filled.green(), filled.blue() + 40);
    EXPECT_EQ(image.pixelColor(75, 8), QColor(Qt::white));
}

}  // namespace
}  // namespace tz::widgets
