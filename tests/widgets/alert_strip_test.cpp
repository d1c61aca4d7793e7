// The red or yellow strip over a page: a long message (a long path in it) breaks into lines rather than widening
// the window beyond its screen.
#include "widgets/alert_strip.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace {

TEST(AlertStrip, ALongMessageBreaksIntoLinesInsteadOfWideningTheWindow) {
    tz::widgets::AlertStrip strip;
    const QString text = QStringLiteral("Cannot write the runs file /media/user/USB STICK/") +
                         QString(QStringLiteral("tests of the press line ")).repeated(12) +
                         QStringLiteral("runs.csv: No space left on device.");
    strip.setAlert(text, tz::widgets::AlertStrip::Kind::Failure);
    ASSERT_GT(QFontMetrics(strip.font()).horizontalAdvance(text), 1500);
    EXPECT_LT(strip.minimumSizeHint().width(), 600);
    EXPECT_GT(strip.heightForWidth(400), strip.heightForWidth(4000));
}

}  // namespace
