#include "widgets/fonts.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontDatabase>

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
                         ::testing::Values(FontCase{"MS Sans Serif", 11, false},
                                           FontCase{"Tahoma", 11, false}, FontCase{"Tahoma", 27, false},
                                           FontCase{"Tahoma", 13, true}, FontCase{"Arial", 16, true},
                                           FontCase{"Calibri", 101, true}));

// Where the metric-compatible packages are installed they must be the ones chosen, or the fixed-size labels
// no longer fit their texts.
TEST(MakeFont, PrefersTheMetricCompatibleStandIns) {
    if (!QFontDatabase::hasFamily("Calibri") && QFontDatabase::hasFamily("Carlito")) {
        EXPECT_EQ(makeFont("Calibri", 27).family().toStdString(), "Carlito");
    }
    if (QFileInfo::exists("/usr/share/wine/fonts/tahoma.ttf")) {
        EXPECT_EQ(makeFont("Tahoma", 11).family().toStdString(), "Tahoma");
    }
    if (!QFontDatabase::hasFamily("Arial") && QFontDatabase::hasFamily("Liberation Sans")) {
        EXPECT_EQ(makeFont("Arial", 13).family().toStdString(), "Liberation Sans");
    }
}

TEST(MakeFont, UnknownFamilyIsPassedOnForQtToMatch) {
    const QFont font = makeFont("No Such Family", 12);
    EXPECT_EQ(font.family(), "No Such Family");
    EXPECT_EQ(font.pixelSize(), 12);
}

}  // namespace
}  // namespace tz::widgets
