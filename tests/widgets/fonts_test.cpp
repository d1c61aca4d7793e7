#include "widgets/fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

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
                         ::testing::Values(FontCase{"MS Sans Serif", 11, false},
                                           FontCase{"Tahoma", 11, false}, FontCase{"Tahoma", 27, false},
                                           FontCase{"Tahoma", 13, true}, FontCase{"Arial", 16, true},
                                           FontCase{"Calibri", 101, true}));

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
                                           StandInCase{"Calibri", "Carlito"},
                                           StandInCase{"Arial", "Liberation Sans"}));

TEST(MakeFont, UnknownFamilyIsPassedOnForQtToMatch) {
    const QFont font = makeFont("No Such Family", 12);
    EXPECT_EQ(font.family(), "No Such Family");
    EXPECT_EQ(font.pixelSize(), 12);
}

}  // namespace
}  // namespace tz::widgets
