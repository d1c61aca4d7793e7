/*
 * Checks the caption, gradient, alignment and font of a NavPanelHeader. The painting tests grab
 * the header as an image and either sample the gradient near its ends or let captionExtent find
 * the columns the white caption covers, so the caption's place is judged by its ink and not by the
 * widget's own account.
 */
#include "widgets/nav_panel_header.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "pixel_probe.h"

namespace tz::widgets {
namespace {

constexpr int GradientTolerance = 6;
constexpr QSize HeaderSize(300, 20);

// Horizontal extent of the white caption pixels, or {-1, -1} when there are none.
std::pair<int, int> captionExtent(const QImage& image) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // All three channels must be nearly full, so the blue background and the faint edges
            // of glyphs do not count.
            if (c.red() > 220 && c.green() > 220 && c.blue() > 220) {
                first = first < 0 ? x : first;
                last = x;
                // One white pixel is enough for a column. As columns run from left to right, last
                // ends as the rightmost of them.
                break;
            }
        }
    }
    return {first, last};
}

TEST(NavPanelHeader, CaptionIsAPropertyAndTheAccessibleName) {
    NavPanelHeader header("Stan wyjsc");
    EXPECT_EQ(header.property("caption").toString(), "Stan wyjsc");

    QStringList seen;
    QObject::connect(&header, &NavPanelHeader::captionChanged, &header,
                     [&seen](const QString& caption) { seen << caption; });
    header.setProperty("caption", "Outputs state");
    header.setCaption("Outputs state");
    EXPECT_EQ(header.caption(), "Outputs state");
    EXPECT_EQ(header.accessibleName(), "Outputs state");
    // The second call sets the same text again and must stay silent, so one signal is seen.
    EXPECT_EQ(seen, QStringList{"Outputs state"});
}

TEST(NavPanelHeader, GradientRunsFromLightBlueOnTheLeftToDarkBlueOnTheRight) {
    NavPanelHeader header;
    header.resize(HeaderSize);
    // This header has no caption, so no white glyph can cover the sampled pixels.
    const QImage image = test::grabImage(header);
    EXPECT_TRUE(
        test::closeTo(image.pixelColor(0, 10), QColor::fromRgb(NavPanelHeader::GradientStart), GradientTolerance));
    EXPECT_TRUE(test::closeTo(image.pixelColor(HeaderSize.width() - 1, 10),
                              QColor::fromRgb(NavPanelHeader::GradientEnd), GradientTolerance));
}

TEST(NavPanelHeader, CaptionIsLeftAlignedByDefault) {
    const QString caption = "Rejestracja pomiarow";
    NavPanelHeader header(caption);
    header.resize(HeaderSize);
    EXPECT_EQ(header.alignment(), Qt::AlignLeft);
    // Measured in the header's own font, whichever face stands in for Arial on this machine: the caption is
    // short enough that a centred or right-aligned one would start well inside the bar.
    const int advance = QFontMetrics(header.font()).horizontalAdvance(caption);
    // With over 60 pixels to spare, a centred caption would start beyond pixel 30, which the limit
    // of 15 below tells apart from a left-aligned one.
    ASSERT_LT(advance, HeaderSize.width() - 60);
    const auto [first, last] = captionExtent(test::grabImage(header));
    // captionExtent gives -1 when it finds no caption, and that would pass the check for less than
    // 15.
    ASSERT_GE(first, 0);
    EXPECT_LT(first, 15);
    EXPECT_LE(last, first + advance);
}

TEST(NavPanelHeader, CentredCaptionSitsInTheMiddle) {
    NavPanelHeader header("Minimalna");
    header.resize(HeaderSize);
    // The property holds the flags type Qt::Alignment, so the single enum value is converted
    // before it is wrapped.
    header.setProperty("alignment", QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter)));
    EXPECT_EQ(header.alignment(), Qt::AlignHCenter);
    const auto [first, last] = captionExtent(test::grabImage(header));
    ASSERT_GE(first, 0);
    EXPECT_NEAR((first + last) / 2.0, HeaderSize.width() / 2.0, 4.0);
}

TEST(NavPanelHeader, CaptionFontIsBoldAtTheChosenPixelSize) {
    NavPanelHeader header;
    EXPECT_EQ(header.captionPixelSize(), NavPanelHeader::SmallCaptionPixelSize);
    header.setCaptionPixelSize(NavPanelHeader::LargeCaptionPixelSize);
    EXPECT_EQ(header.font().pixelSize(), NavPanelHeader::LargeCaptionPixelSize);
    EXPECT_TRUE(header.font().bold());
}

}  // namespace
}  // namespace tz::widgets
