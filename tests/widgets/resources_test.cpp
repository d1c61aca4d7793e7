#include <gtest/gtest.h>

#include <QSvgRenderer>

#include "widgets/svg_pictures.h"

namespace tz::widgets {
namespace {

struct Picture {
    const char* path;
    QSize size;
};

void PrintTo(const Picture& picture, std::ostream* out) {
    *out << picture.path;
}

class Pictures : public ::testing::TestWithParam<Picture> {};

TEST_P(Pictures, LoadsAsValidSvgOfTheDesignedSize) {
    const QSvgRenderer renderer{QString(GetParam().path)};
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), GetParam().size);
}

TEST_P(Pictures, RendersToANonEmptyPixmap) {
    const QImage image = svgPixmap(GetParam().path, GetParam().size).toImage();
    ASSERT_EQ(image.size(), GetParam().size);
    bool anyOpaque = false;
    for (int y = 0; y < image.height() && !anyOpaque; ++y) {
        for (int x = 0; x < image.width() && !anyOpaque; ++x) {
            anyOpaque = qAlpha(image.pixel(x, y)) > 0;
        }
    }
    EXPECT_TRUE(anyOpaque);
}

INSTANTIATE_TEST_SUITE_P(All, Pictures,
                         ::testing::Values(Picture{":/tab_measure.svg", {32, 32}},
                                           Picture{":/tab_settings.svg", {32, 32}},
                                           Picture{":/tab_refresh.svg", {32, 32}}, Picture{":/tab_info.svg", {32, 32}},
                                           Picture{":/icon_check.svg", {16, 16}},
                                           Picture{":/icon_refresh.svg", {16, 16}},
                                           Picture{":/icon_floppy.svg", {16, 16}}, Picture{":/icon_gear.svg", {16, 16}},
                                           Picture{":/flag_pl.svg", {16, 11}}, Picture{":/flag_gb.svg", {16, 11}},
                                           Picture{":/relay_diagram.svg", {320, 209}},
                                           Picture{":/logo.svg", {130, 170}}, Picture{":/app_icon.svg", {64, 64}}));

TEST(SvgPixmap, HonoursTheDevicePixelRatio) {
    const QPixmap pixmap = svgPixmap(":/icon_gear.svg", QSize(16, 16), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
}

TEST(SvgPixmap, MissingPictureOrEmptySizeGivesNull) {
    EXPECT_TRUE(svgPixmap(":/missing.svg", QSize(16, 16)).isNull());
    EXPECT_TRUE(svgPixmap(":/icon_gear.svg", QSize(0, 16)).isNull());
    EXPECT_TRUE(svgIcon(":/missing.svg", QSize(16, 16)).isNull());
}

}  // namespace
}  // namespace tz::widgets
