/*
 * Checks how the main form's display tick turns its stored state into label texts, lamps and
 * progress bars. Each test puts values straight into the form's fields and controls, calls
 * DisplayTimerTimer by hand and reads the widgets back, so no device report is involved. The
 * fixture stops the real timer first, because several tests depend on the exact number of ticks
 * since the form was created or a lamp was lit.
 */
#include "fake_backend.h"
#include "form_fixture.h"
#include "widgets/gradient_progress_bar.h"
#include "widgets/led.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

using namespace tz;

namespace {

class DisplayTest : public test::FormFixture {
protected:
    void SetUp() override {
        createForm(backend);
        form->DisplayTimer->stop();  // the test ticks by hand
    }
    // Reads the colour from the label's palette, not from painted pixels, so a test need not show
    // the form.
    QColor background(QLabel* label) const { return label->palette().color(QPalette::Window); }
    test::FakeBackend backend;
};

TEST_F(DisplayTest, TheTimerRunsEvery100MsFromTheStart) {
    // The fixture has already stopped its own form's timer, so the start-up state needs a second
    // form, here with its own backend.
    test::FakeBackend other;
    app::TForm1 fresh(app::TForm1Services{other, dialogs, dir.path() + QLatin1Char('/'), separators});
    EXPECT_TRUE(fresh.DisplayTimer->isActive());
    EXPECT_EQ(fresh.DisplayTimer->interval(), 100);
    EXPECT_EQ(fresh.DisplayTimer->timerType(), Qt::PreciseTimer);
}

TEST_F(DisplayTest, BeforeTheFirstMessageEverythingReadsZeroAndTheRelaysOff) {
    form->DisplayTimerTimer();
    EXPECT_EQ(form->Measure.LED_display->text(), QStringLiteral("0.000"));
    EXPECT_EQ(form->Measure.MinVal->text(), QStringLiteral("0.000"));
    EXPECT_EQ(form->Measure.MaxVal->text(), QStringLiteral("0.000"));
    EXPECT_EQ(form->Measure.Label_Vout->text(), QStringLiteral("0.00"));
    EXPECT_EQ(form->Measure.ProgressBarVal->position(), 0);
    EXPECT_EQ(form->Measure.Progress_Vout->position(), 0);
    EXPECT_EQ(form->Measure.Label_PK1->text(), QStringLiteral("OFF"));
    EXPECT_EQ(background(form->Measure.Label_PK1), QColor::fromRgb(0xFD7C66));
    EXPECT_EQ(form->Measure.Label_PK2->text(), QStringLiteral("OFF"));
}

TEST_F(DisplayTest, ATickDrawsTheLatestMeasurement) {
    // The first value is a bit mask: 0x05 has bits 0 and 2 set, which gives PK1 on, PK2 off and
    // DIN1 lit.
    form->LiveMeasurement = {0x05, 1234.5678f, 63.8f, -0.0004f, 150.0f, 5.37f, 1};
    form->DisplayTimerTimer();
    EXPECT_EQ(form->Measure.Label_PK1->text(), QStringLiteral("ON"));
    EXPECT_EQ(background(form->Measure.Label_PK1), QColor::fromRgb(0x9ACD32));
    EXPECT_EQ(form->Measure.Label_PK2->text(), QStringLiteral("OFF"));
    EXPECT_EQ(background(form->Measure.Label_PK2), QColor::fromRgb(0xFD7C66));
    EXPECT_TRUE(form->Measure.DIN1->isLit());
    // The value is rounded to 1234.57 before it is padded to three decimals, hence the final zero.
    EXPECT_EQ(form->Measure.LED_display->text(), QStringLiteral("1234.570"));
    // -0.0004 rounds to zero and must appear without a minus sign.
    EXPECT_EQ(form->Measure.MinVal->text(), QStringLiteral("0.000"));
    EXPECT_EQ(form->Measure.MaxVal->text(), QStringLiteral("150.000"));
    EXPECT_EQ(form->Measure.ProgressBarVal->position(), 63);
    EXPECT_EQ(form->Measure.Label_Vout->text(), QStringLiteral("5.40"));
    // The bar counts hundredths and truncates: 5.37f is stored slightly below 5.37, so it gives
    // 536, while the label rounds to 5.40.
    EXPECT_EQ(form->Measure.Progress_Vout->position(), 536);

    // Mask 0x02 swaps the relays. 150 and 12.0 lie beyond the bars' ranges, so the positions stop
    // at 100 and 1000.
    form->LiveMeasurement = {0x02, 12.5f, 150.0f, 0, 0, 12.0f, 1};
    form->DecimalPlaces = 0;
    form->DisplayTimerTimer();
    EXPECT_EQ(form->Measure.Label_PK1->text(), QStringLiteral("OFF"));
    EXPECT_EQ(form->Measure.Label_PK2->text(), QStringLiteral("ON"));
    EXPECT_FALSE(form->Measure.DIN1->isLit());
    // With no decimals 12.5 rounds half up to 13; rounding half to even would give 12.
    EXPECT_EQ(form->Measure.LED_display->text(), QStringLiteral("13"));
    EXPECT_EQ(form->Measure.ProgressBarVal->position(), 100);
    EXPECT_EQ(form->Measure.Label_Vout->text(), QStringLiteral("12.00"));
    EXPECT_EQ(form->Measure.Progress_Vout->position(), 1000);
}

TEST_F(DisplayTest, CloseRequestOnTick51AndTheAcquisitionLampGoesOutWithoutData) {
    form->Acquisition.LED_acq_active->setLit(true);
    for (int tick = 1; tick <= 50; ++tick) {
        form->DisplayTimerTimer();
    }
    EXPECT_EQ(form->AcquisitionState.LogCloseRequest, 0);
    EXPECT_TRUE(form->Acquisition.LED_acq_active->isLit()) << "DataLive is 1";
    form->DisplayTimerTimer();
    EXPECT_EQ(form->AcquisitionState.LogCloseRequest, 1);
    // The lamp was lit by hand and survived 51 ticks with DataLive at 1; one tick with 0 puts it
    // out.
    form->LiveMeasurement.DataLive = 0;
    form->DisplayTimerTimer();
    EXPECT_FALSE(form->Acquisition.LED_acq_active->isLit());
}

TEST_F(DisplayTest, TheSaveLampFlashesAtSlowSpeedsAndStaysLitAtFastOnes) {
    // Index 4 is the first side of the boundary: the lamp goes out on the fifth tick. Index 3
    // below keeps it lit for 20.
    form->Acquisition.ComboBox_AcquistionTime->setCurrentIndex(4);
    form->Acquisition.LED_data_save->setLit(true);
    for (int tick = 1; tick <= 4; ++tick) {
        form->DisplayTimerTimer();
        EXPECT_TRUE(form->Acquisition.LED_data_save->isLit()) << tick;
    }
    form->DisplayTimerTimer();
    EXPECT_FALSE(form->Acquisition.LED_data_save->isLit());

    form->Acquisition.ComboBox_AcquistionTime->setCurrentIndex(3);
    form->Acquisition.LED_data_save->setLit(true);
    for (int tick = 1; tick <= 20; ++tick) {
        form->DisplayTimerTimer();
    }
    EXPECT_TRUE(form->Acquisition.LED_data_save->isLit());
    form->Acquisition.Checkbox_DIN->setChecked(true);
    for (int tick = 1; tick <= 5; ++tick) {
        form->DisplayTimerTimer();
    }
    EXPECT_FALSE(form->Acquisition.LED_data_save->isLit()) << "trigger mode flashes at any speed";
}

}  // namespace
