/*
 * Sends simulated clicks to a FlatButton and reads back its painted pixels, to check its signal,
 * its disabled state and the place of its icon.
 */
#include "widgets/flat_button.h"

#include <gtest/gtest.h>

#include <QTest>

#include "pixel_probe.h"
#include "widgets/svg_pictures.h"

namespace tz::widgets {
namespace {

TEST(FlatButton, MouseClickEmitsClickedAndKeepsTheText) {
    FlatButton button("Zapisz");
    button.resize(92, 25);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, [&clicks] { ++clicks; });

    // The point is the middle of the 92 by 25 button. The press and release are handled before the
    // call returns, so the count can be read at once.
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(46, 12));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.text(), "Zapisz");
    EXPECT_EQ(button.property("text").toString(), "Zapisz");
}

TEST(FlatButton, DisabledButtonIgnoresClicks) {
    FlatButton button("Zapisz");
    button.resize(92, 25);
    button.setEnabled(false);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, [&clicks] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(46, 12));
    EXPECT_EQ(clicks, 0);
}

TEST(FlatButton, IconIsDrawnLeftOfTheCaption) {
    FlatButton button(svgIcon(":/icon_check.svg", QSize(16, 16)), "Zapisz");
    button.resize(92, 25);
    EXPECT_EQ(button.iconSize(), QSize(FlatButton::IconSide, FlatButton::IconSide));

    const QImage image = test::grabImage(button);
    int greenPixels = 0;
    int rightmostGreen = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Grey, black and white have equal channels and cannot pass, which leaves the green of
            // the icon.
            if (c.green() > 120 && c.red() < 100 && c.blue() < 100) {
                ++greenPixels;
                // Columns are scanned from left to right, so the last value stored is the
                // rightmost.
                rightmostGreen = x;
            }
        }
    }
    // Without this check a missing icon would leave rightmostGreen at -1 and pass the next one.
    EXPECT_GT(greenPixels, 10);
    EXPECT_LT(rightmostGreen, image.width() / 2);
}

}  // namespace
}  // namespace tz::widgets
