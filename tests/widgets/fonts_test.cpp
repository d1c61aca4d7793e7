#include "widgets/fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

namespace tz::widgets {
namespace {

struct FontCase {
    const char* family;
    int pixelSize;
    bool bold;
};

class MakeFont : public ::testing::TestWithParam<FontCase> {};

TEST_P(MakeFont, GivesAnInstalledFamilyAtTheAskedSize) {
    const FontCase& c = GetParam();
    const QFont font = makeFont(c.family, c.pixelSize, c.bold);
    EXPECT_TRUE(QFontDatabase::hasFamily(font.family())) << font.family().toStdString();
    EXPECT_EQ(font.pixelSize(), c.pixelSize);
    EXPECT_EQ(font.bold(), c.bold);
}

INSTANTIATE_TEST_SUITE_P(WindowFonts, MakeFont,
                         ::testing::Values(FontCase{"MS Sans Serif", 11, false}, FontCase{"Tahoma", 11, false},
                                           FontCase{"Tahoma", 27, false}, FontCase{"Tahoma", 13, true},
                                           FontCase{"Arial", 16, true}, FontCase{"Calibri", 101, true}));

// With the fonts of scripts/deps these are Wine's Tahoma and MS Sans Serif, Carlito and Liberation Sans; they
// must be the ones chosen, or the fixed-size labels no longer fit their texts. A machine that has the Windows
// family itself draws in that.
struct StandInCase {
    const char* family;
    const char* standIn;
};

class MakeFontStandIn : public ::testing::TestWithParam<StandInCase> {};

TEST_P(MakeFontStandIn, IsTheMetricCompatibleFamily) {
    const StandInCase& c = GetParam();
    // Asked for by name only: hasFamily() also knows the families the program registered itself.
    const bool windowsFamilyInstalled =
        std::string_view(c.family) != c.standIn && QFontDatabase::hasFamily(QString::fromLatin1(c.family));
    const std::string expected = windowsFamilyInstalled ? c.family : c.standIn;
    EXPECT_EQ(makeFont(c.family, 13).family().toStdString(), expected);
}

INSTANTIATE_TEST_SUITE_P(WindowFonts, MakeFontStandIn,
                         ::testing::Values(StandInCase{"Tahoma", "Tahoma"},
                                           StandInCase{"MS Sans Serif", "MS Sans Serif"},
                                           StandInCase{"Calibri", "Carlito"}, StandInCase{"Arial", "Liberation Sans"}));

TEST(MakeFont, UnknownFamilyIsPassedOnForQtToMatch) {
    const QFont font = makeFont("No Such Family", 12);
    EXPECT_EQ(font.family(), "No Such Family");
    EXPECT_EQ(font.pixelSize(), 12);
}

// The fonts are chosen for another device pixel ratio while it lives.
class ScaleForTest {
public:
    explicit ScaleForTest(qreal ratio) : before_(displayScale()) { setDisplayScale(ratio); }
    ~ScaleForTest() { setDisplayScale(before_); }
    ScaleForTest(const ScaleForTest&) = delete;
    ScaleForTest& operator=(const ScaleForTest&) = delete;

private:
    qreal before_;
};

bool drawnSmoothly(const QFont& font) {
    const QFontInfo face(font);
    return QFontDatabase::isSmoothlyScalable(face.family(), face.styleName());
}

// Debian's fonts-wine brings MS Sans Serif as a bitmap face with a single strike of 13 px lines, the one
// Windows draws the 11 px window font with.
bool msSansSerifIsABitmapFace() {
    installFontSubstitutions();
    return QFontDatabase::hasFamily("MS Sans Serif") && !QFontDatabase::isSmoothlyScalable("MS Sans Serif");
}

struct ScaleCase {
    const char* family;
    int pixelSize;
    qreal ratio;
    bool bitmapFace;  // drawn with the family's own bitmap face
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.family << ' ' << c.pixelSize << " px at " << c.ratio;
}

class FitFaceToScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(FitFaceToScale, KeepsTheBitmapFaceOnlyWhereAStrikeFitsAtTheRatioOfOne) {
    if (!msSansSerifIsABitmapFace()) {
        GTEST_SKIP() << "MS Sans Serif is not installed as a bitmap face";
    }
    const ScaleCase& c = GetParam();
    const ScaleForTest scale(c.ratio);
    const QFont font = makeFont(c.family, c.pixelSize);
    EXPECT_EQ(font.family().toStdString(), c.family) << "the family keeps its name";
    EXPECT_EQ(font.pixelSize(), c.pixelSize);
    EXPECT_EQ(QFontInfo(font).family() == c.family, c.bitmapFace) << QFontInfo(font).family().toStdString();
    EXPECT_EQ(drawnSmoothly(font), !c.bitmapFace);
    // Windows draws MS Sans Serif in Tahoma where it cannot use the bitmap face.
    if (!c.bitmapFace) {
        EXPECT_EQ(QFontInfo(font).family(), installedFamily("Tahoma"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    MsSansSerif, FitFaceToScale,
    ::testing::Values(ScaleCase{"MS Sans Serif", 11, 1.0, true}, ScaleCase{"MS Sans Serif", 13, 1.0, true},
                      ScaleCase{"MS Sans Serif", 9, 1.0, false}, ScaleCase{"MS Sans Serif", 14, 1.0, false},
                      ScaleCase{"MS Sans Serif", 22, 1.0, false}, ScaleCase{"MS Sans Serif", 11, 1.25, false},
                      ScaleCase{"MS Sans Serif", 11, 1.5, false}, ScaleCase{"MS Sans Serif", 11, 2.0, false}));

TEST(FitFaceToScale, LeavesScalableFacesAsTheyAre) {
    const QFont plain = makeFont("Tahoma", 11, true);
    const ScaleForTest scale(2.0);
    EXPECT_EQ(makeFont("Tahoma", 11, true), plain);
    EXPECT_EQ(fitFaceToScale(plain), plain);
}

// Fonts made before the ratio changed are refitted, in both directions, and the language change's
// QFont::setFamily path gets the same choice through fitFaceToScale.
TEST(FitFaceToScale, RefitsAFontMadeAtAnotherRatio) {
    if (!msSansSerifIsABitmapFace()) {
        GTEST_SKIP() << "MS Sans Serif is not installed as a bitmap face";
    }
    const QFont plain = makeFont("MS Sans Serif", 11);
    QFont scaled;
    {
        const ScaleForTest scale(2.0);
        EXPECT_TRUE(drawnSmoothly(fitFaceToScale(plain)));
        scaled = makeFont("Tahoma", 11);
        scaled.setFamily("MS Sans Serif");
        scaled = fitFaceToScale(scaled);
        EXPECT_TRUE(drawnSmoothly(scaled));
    }
    EXPECT_EQ(fitFaceToScale(scaled), plain);
}

// What a user sees: glyphs drawn at twice the device pixel ratio are twice as high. The bitmap face's strike
// stays at its own height there, with its advances doubled.
TEST(FitFaceToScale, GlyphsGrowWithTheDevicePixelRatio) {
    const auto inkHeight = [](qreal ratio) {
        const ScaleForTest scale(ratio);
        QImage image(QSize(120, 30) * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(makeFont("MS Sans Serif", 11));
            painter.setPen(Qt::black);
            painter.drawText(QPoint(4, 20), "Odswiez Hg");
        }
        int top = image.height();
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = y;
                }
            }
        }
        return bottom - top + 1;
    };
    const int plain = inkHeight(1.0);
    const int doubled = inkHeight(2.0);
    ASSERT_GT(plain, 5);
    EXPECT_GE(doubled * 10, plain * 2 * 8) << plain << " px at 1, " << doubled << " device px at 2";
}

}  // namespace
}  // namespace tz::widgets
