// The status bar's red strip: what cannot be written stays in sight, each source until it takes its own text back.
#include "app/window/status_bar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

namespace {

using tz::app::PanelStatusBar;
using Source = PanelStatusBar::AlertSource;

TEST(StatusBarAlert, EachSourceKeepsItsFailureUntilItTakesItBack) {
    PanelStatusBar bar;
    bar.resize(PanelStatusBar::FirstPanelWidth + PanelStatusBar::SecondPanelWidth, 24);
    bar.show();
    bar.setPanelText(0, QStringLiteral("Settings saved"));
    struct Step {
        const char* text;
        Source source;
        const char* shown;
    };
    const Step steps[] = {
        {"Cannot write the log", Source::Log, "Cannot write the log"},
        {"Cannot write the runs file", Source::RunsFile, "Cannot write the log  |  Cannot write the runs file"},
        {"", Source::Log, "Cannot write the runs file"},
        {"Cannot write the log again", Source::Log, "Cannot write the log again  |  Cannot write the runs file"},
        {"", Source::RunsFile, "Cannot write the log again"},
        {"", Source::Log, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.shown);
        bar.setAlert(QString::fromUtf8(s.text), s.source);
        EXPECT_EQ(bar.alert(), QString::fromUtf8(s.shown));
        auto* strip = bar.findChild<QLabel*>(QStringLiteral("StatusBarAlert"));
        ASSERT_NE(strip, nullptr);
        // Over the whole first panel, its words also in the tip of a text too long for it.
        const QImage drawn = bar.grab().toImage();
        const QColor red(0xC6, 0x28, 0x28);
        const bool shown = *s.shown != '\0';
        EXPECT_EQ(drawn.pixelColor(1, 1) == red, shown);
        EXPECT_EQ(drawn.pixelColor(PanelStatusBar::FirstPanelWidth - 2, bar.height() - 2) == red, shown);
        EXPECT_NE(drawn.pixelColor(PanelStatusBar::FirstPanelWidth + 10, bar.height() / 2), red);
        if (shown) {
            EXPECT_EQ(strip->toolTip(), QString::fromUtf8(s.shown));
        }
    }
    EXPECT_EQ(bar.panelText(0), QStringLiteral("Settings saved"));
}

}  // namespace
