#include "widgets/value_label.h"
#include "widgets/fonts.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <cstring>

#include "pixel_probe.h"

namespace tz::widgets {
namespace {

struct DigitsCase {
    const char* text;
    int pixelSize;
    Qt::Alignment alignment;
};

class ValueLabelDraws : public ::testing::TestWithParam<DigitsCase> {};

// The label puts its text together from glyphs it rendered once: the picture must be the one a QLabel paints,
// at every size and alignment, also for texts that are no digits.
TEST_P(ValueLabelDraws, WhatAQLabelDraws) {
    const DigitsCase& c = GetParam();
    const auto dress = [&c](QLabel& label) {
        label.setFont(makeFont(QStringLiteral("Calibri"), c.pixelSize, true));
        label.setAlignment(c.alignment);
        label.setAutoFillBackground(true);
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, QColor(0x093B90));
        palette.setColor(QPalette::WindowText, QColor(0xFFA500));
        label.setPalette(palette);
        label.setText(QString::fromLatin1(c.text));
        label.resize(545, 105);
    };
    QLabel plain;
    ValueLabel value;
    dress(plain);
    dress(value);
    const QImage expected = test::grabImage(plain);
    // Twice: the second picture comes from the glyphs the first one rendered.
    test::grabImage(value);
    const QImage drawn = test::grabImage(value);

    // Ink is where the orange outweighs the blue. A QLabel may draw the edges of its glyphs for the screen's
    // subpixels, which glyphs rendered apart cannot be, so the pictures are compared by where their ink lies:
    // the same box around it, and in each of a few bands across the text about as much of it.
    const auto inkBox = [](const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qRed(image.pixel(x, y)) > 128) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    };
    const QRect box = inkBox(expected);
    ASSERT_GT(box.width(), 10) << "the QLabel drew no text to compare with";
    const QRect drawnBox = inkBox(drawn);
    EXPECT_LE((drawnBox.topLeft() - box.topLeft()).manhattanLength(), 1) << "the text is not where a QLabel puts it";
    EXPECT_LE((drawnBox.bottomRight() - box.bottomRight()).manhattanLength(), 1) << "the text is not as large";
    const int bands = 2 * static_cast<int>(std::strlen(c.text));
    for (int band = 0; band < bands; ++band) {
        const auto ink = [&](const QImage& image) {
            int count = 0;
            for (int x = box.left() + box.width() * band / bands; x < box.left() + box.width() * (band + 1) / bands;
                 ++x) {
                for (int y = box.top(); y <= box.bottom(); ++y) {
                    count += qRed(image.pixel(x, y)) > 128 ? 1 : 0;
                }
            }
            return count;
        };
        const int want = ink(expected);
        EXPECT_NEAR(ink(drawn), want, 4 + want / 4) << "band " << band << " of " << bands;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ValueLabelDraws,
                         ::testing::Values(DigitsCase{"979.99", 101, Qt::AlignRight | Qt::AlignVCenter},
                                           DigitsCase{"-1234.570", 101, Qt::AlignRight | Qt::AlignVCenter},
                                           DigitsCase{"1.23457E6", 40, Qt::AlignRight | Qt::AlignVCenter},
                                           DigitsCase{"-INF", 40, Qt::AlignLeft | Qt::AlignTop},
                                           DigitsCase{"0,000", 27, Qt::AlignCenter}));

TEST(ValueLabel, ANewTextAndANewColourShowAtTheNextPaint) {
    ValueLabel value;
    value.setFont(makeFont(QStringLiteral("Calibri"), 60, true));
    value.resize(300, 80);
    value.setAutoFillBackground(true);
    value.setText(QStringLiteral("8888"));
    const auto inked = [&value](QColor ink) {
        const QImage image = test::grabImage(value);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += test::closeTo(image.pixelColor(x, y), ink, 8) ? 1 : 0;
            }
        }
        return count;
    };
    QPalette palette = value.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    value.setPalette(palette);
    const int eights = inked(Qt::black);
    EXPECT_GT(eights, 500);

    value.setText(QStringLiteral("1"));
    EXPECT_LT(inked(Qt::black), eights / 3) << "the old text stayed";

    palette.setColor(QPalette::WindowText, Qt::red);
    value.setPalette(palette);
    EXPECT_EQ(inked(Qt::black), 0) << "glyphs of the old colour stayed";
    EXPECT_GT(inked(Qt::red), 50);
}

}  // namespace
}  // namespace tz::widgets
