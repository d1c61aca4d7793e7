/*
 * Checks the SVG pictures twice over: as source documents of the designed size, and as the pixmaps
 * and icons the program gets from svgPixmap and svgIcon. A table of paths and sizes feeds the
 * tests on each picture, and separate tests cover device pixel ratios, other sizes and requests
 * that cannot be met.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QXmlStreamReader>

#include "widgets/svg_pictures.h"

namespace tz::widgets {
namespace {

struct Picture {
    const char* path;
    QSize size;
};

// GoogleTest finds this overload through the type's namespace and names the picture in its
// messages by path, where it would otherwise print raw bytes.
void PrintTo(const Picture& picture, std::ostream* out) {
    *out << picture.path;
}

class Pictures : public ::testing::TestWithParam<Picture> {};

// The source in resources/ is an SVG document of the designed size, and the build drew it at that size.
TEST_P(Pictures, LoadsAsValidSvgOfTheDesignedSize) {
    const QString name = QFileInfo(QString::fromLatin1(GetParam().path)).completeBaseName();
    QFile source(QStringLiteral(TZ_RESOURCES_DIR "/") + name + QStringLiteral(".svg"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
    QXmlStreamReader svg(&source);
    ASSERT_TRUE(svg.readNextStartElement()) << svg.errorString().toStdString();
    EXPECT_EQ(svg.name(), QStringLiteral("svg"));
    // toInt() gives 0 for a missing attribute or one with a unit, such as "32px", so the root
    // element must state plain whole numbers.
    EXPECT_EQ(QSize(svg.attributes().value(QStringLiteral("width")).toInt(),
                    svg.attributes().value(QStringLiteral("height")).toInt()),
              GetParam().size);
    // Reading on to the end finds malformed XML behind the root element. An error also makes
    // atEnd() true, so the loop ends on a broken document.
    while (!svg.atEnd()) {
        svg.readNext();
    }
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    initResources();
    // An image that cannot be loaded has the size 0 by 0, so a missing drawing fails here too.
    EXPECT_EQ(QImage(QStringLiteral(":/pictures/") + name + QStringLiteral("@1x.png")).size(), GetParam().size);
}

TEST_P(Pictures, RendersToANonEmptyPixmap) {
    const QImage image = svgPixmap(GetParam().path, GetParam().size).toImage();
    ASSERT_EQ(image.size(), GetParam().size);
    bool anyOpaque = false;
    for (int y = 0; y < image.height() && !anyOpaque; ++y) {
        for (int x = 0; x < image.width() && !anyOpaque; ++x) {
            // One pixel that is not fully transparent settles it and ends both loops.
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
    // size() counts device pixels, 16 * 2 = 32, while the device-independent size stays as
    // requested.
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
}

// The drawings made at build time serve the ratios of desktops at 100, 150 and 200 % as they are, and any other
// size or ratio scaled from the nearest: each pixmap has the size asked for and shows the picture.
TEST(SvgPixmap, EveryRatioAndSizeGetsAPixmapOfItsOwnSize) {
    struct Case {
        QSize size;
        qreal ratio;
        QSize pixels;
    };
    for (const Case& c :
         {Case{{32, 32}, 1.0, {32, 32}}, Case{{32, 32}, 1.5, {48, 48}}, Case{{32, 32}, 2.0, {64, 64}},
          Case{{32, 32}, 1.25, {40, 40}}, Case{{32, 32}, 3.0, {96, 96}}, Case{{20, 20}, 1.0, {20, 20}}}) {
        const QImage image = svgPixmap(":/tab_chart.svg", c.size, c.ratio).toImage();
        EXPECT_EQ(image.size(), c.pixels) << c.ratio;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        // More than an eighth of the pixels must show something, for 32 by 32 more than 128, so a
        // pixmap of the right size that is nearly blank fails.
        EXPECT_GT(opaque, image.width() * image.height() / 8) << c.ratio;
    }
}

TEST(SvgPixmap, MissingPictureOrEmptySizeGivesNull) {
    EXPECT_TRUE(svgPixmap(":/missing.svg", QSize(16, 16)).isNull());
    // The picture exists here, but a width of 0 alone makes the size empty.
    EXPECT_TRUE(svgPixmap(":/icon_gear.svg", QSize(0, 16)).isNull());
    EXPECT_TRUE(svgIcon(":/missing.svg", QSize(16, 16)).isNull());
}

}  // namespace
}  // namespace tz::widgets
