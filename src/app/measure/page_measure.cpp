/*
 * Lays out the fixed-position controls of the measurement tab and stores a pointer to each in the
 * two structs the caller passes in. The exported function prepares the caller's widget, then runs
 * three builders from top to bottom: value and min/max panels, output and input groups, and the
 * recording controls. Positions are x, y, width, height within the immediate parent, so moving a
 * panel or group carries its contents along. No signals are connected and no measured values are
 * written here; that is left to whoever holds the filled structs.
 */
#include "app/measure/page_measure.h"

#include "app/window/page_looks.h"
#include "app/window/window_layout.h"
#include "widgets/flat_button.h"
#include "widgets/led.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace tz::app {

using namespace looks;

namespace {

constexpr HeaderSize Large = HeaderSize::Large;
constexpr HeaderAlign Centred = HeaderAlign::Centred;

// Works across a page 561 wide: Panel1 spans it, and Panel2 and Panel3 stand at its two ends
// below. A header of 545 at x 8 leaves 8 on either side of Panel1, so a change to a panel's width
// has to be repeated in its children.
void buildValueFrames(MeasurePage& f, QWidget* page) {
    f.Panel1 = panel(page, "Panel1", {0, 8, 561, 177});
    f.Label_ActualVal =
        header(f.Panel1, "Label_ActualVal", {8, 4, 545, 25}, "Aktualna wartosc pomiaru", Large, Centred);
    f.LED_display = valueDisplay(f.Panel1, "LED_display", {8, 35, 545, 105}, LiveValuePixelSize);
    f.ProgressBarVal = bar(f.Panel1, "ProgressBarVal", {8, 147, 545, 17}, ValueBarRange);

    f.Panel2 = panel(page, "Panel2", {0, 192, 217, 89});
    f.Label_MinVal = header(f.Panel2, "Label_MinVal", {8, 5, 201, 20}, "Minimalna", Large, Centred);
    f.MinVal = valueDisplay(f.Panel2, "MinVal", {8, 33, 201, 47}, MinMaxPixelSize);

    // A child of the page rather than of a panel, so its place is in page coordinates. It fills
    // the gap between Panel2, ending at 217, and Panel3, starting at 344: 224 + 113 = 337 leaves 7
    // on both sides.
    f.ButtonResetMinMax = button(page, "ButtonResetMinMax", {224, 216, 113, 49}, "<- &Reset ->");
    f.ButtonResetMinMax->setFont(bodyFont(ResetButtonPixelSize, true));
    setCaptionColour(f.ButtonResetMinMax, DesktopColour);

    f.Panel3 = panel(page, "Panel3", {344, 192, 217, 89});
    f.Label_MaxVal = header(f.Panel3, "Label_MaxVal", {8, 5, 201, 20}, "Maksymalna", Large, Centred);
    f.MaxVal = valueDisplay(f.Panel3, "MaxVal", {8, 33, 201, 47}, MinMaxPixelSize);
}

// The two groups share one row: 441 wide plus a gap of 7 puts the second at x 448, and 448 + 113 =
// 561 meets the right edge of the panels above.
void buildOutputsAndInputs(MeasurePage& f, QWidget* page) {
    f.Label_pk = group(page, "Label_pk", {0, 288, 441, 113});
    f.Label_PKSTATE = header(f.Label_pk, "Label_PKSTATE", {2, 7, 436, 20}, "Stan wyjsc", Large, Centred);
    f.Label5 = boldLabel(f.Label_pk, "Label5", 32, 32, "Przekaźnikowe");
    f.Label6 = boldLabel(f.Label_pk, "Label6", 264, 32, "Analogowe 0-10V");
    f.Label18 = boldLabel(f.Label_pk, "Label18", 16, 56, "PK1");
    f.Label19 = boldLabel(f.Label_pk, "Label19", 96, 56, "PK2");
    // Each lamp takes the x of its caption, 16 or 96, and sits 16 lower; move the two together.
    f.Label_PK1 = relayLamp(f.Label_pk, "Label_PK1", 16, 72);
    f.Label_PK2 = relayLamp(f.Label_pk, "Label_PK2", 96, 72);

    f.Label_Vout =
        readout(f.Label_pk, "Label_Vout", {184, 72, 65, 33}, OutputVoltagePixelSize, ActiveBorderColour, DesktopColour);
    f.Progress_Vout = bar(f.Label_pk, "Progress_Vout", {256, 75, 177, 25}, VoltageBarRange);

    f.Label_din = group(page, "Label_din", {448, 288, 113, 113});
    f.Label_DINSTATE = header(f.Label_din, "Label_DINSTATE", {2, 7, 108, 20}, "Stan wejsc", Large, Centred);
    f.DIN1 = lamp(f.Label_din, "DIN1", 29, 45);
    f.Tara = boldLabel(f.Label_din, "Tara", 56, 48, "TARA");
}

void buildAcquisition(AcquisitionControls& f, QWidget* page) {
    f.GroupBox8 = group(page, "GroupBox8", {0, 408, 561, 153});
    QGroupBox* g = f.GroupBox8;
    // The one header built without Centred, so it takes the helper's default alignment.
    f.Label_DataAcquistion = header(g, "Label_DataAcquistion", {2, 7, 556, 20}, "Rejestracja pomiarow", Large);
    f.Checkbox_Acquistion = checkBox(g, "Checkbox_Acquistion", {8, 40, 145, 17}, "Aktywuj rejestracje");
    f.Label_DataAcqSpeed = label(g, "Label_DataAcqSpeed", 159, 42, "Predkosc:");
    // The rates run from fastest at the top to slowest at the bottom. Inserting or reordering an
    // entry shifts the index of those after it, which matters to any code that works by index.
    f.ComboBox_AcquistionTime =
        dropDown(g, "ComboBox_AcquistionTime", {209, 37, 64, 21},
                 {"100 / s.", "50 / s.", "20 / s.", "10 / s.", "1 / s.", "10 / min.", "1 / min", "10 / h.", "1 / h."});
    // Quotes the first and last rates of the list above, so it has to change with them.
    f.ComboBox_AcquistionTime->setToolTip(
        QStringLiteral("Predkosc zapisu pomiarow do pliku. Maksymalnie 100 pomiarow/sekunde, minimalnie 1/godzine."));

    // Shown only for meters whose firmware can trigger records from DIN1.
    f.Checkbox_DIN = checkBox(g, "Checkbox_DIN", {288, 40, 161, 17}, "Wyzwalaniie wejsciem DIN1");
    f.Checkbox_DIN->setToolTip(
        QStringLiteral("Aktywuje wyzwalanie pomiarow za pomoca wejscia cyfrowego DIN1 (TARA) "
                       ". Funkcja tarowania zewnętrznego jest niekatywna."));
    // An explicit hide in Qt outlasts showing the page: the box stays away until something calls
    // setVisible(true) on it. With fixed positions its space stays empty meanwhile.
    f.Checkbox_DIN->setVisible(false);

    f.Label_DataAcqActive = label(g, "Label_DataAcqActive", 455, 50, "Aktywna");
    f.LED_acq_active = lamp(g, "LED_acq_active", 509, 45);
    f.Label_DataSave = label(g, "Label_DataSave", 455, 90, "Zapis");
    f.LED_data_save = lamp(g, "LED_data_save", 509, 85);
    f.LED_data_save->setToolTip(QStringLiteral("Info o zapisie"));

    f.Label_DataAcqParam = group(g, "Label_DataAcqParam", {8, 64, 417, 49}, "Rejestruj do pliku:");
    // The four boxes below are placed within this inner group: y 24 here is 408 + 64 + 24 = 496 on
    // the page.
    QGroupBox* p = f.Label_DataAcqParam;
    f.Checkbox_SaveDate = checkBox(p, "Checkbox_SaveDate", {8, 24, 57, 17}, "Date");
    f.Checkbox_SaveTime = checkBox(p, "Checkbox_SaveTime", {80, 24, 73, 17}, "Godzine");
    f.Checkbox_SaveDataCnt = checkBox(p, "Checkbox_SaveDataCnt", {160, 24, 105, 17}, "Licznik pomiarow");
    f.Checkbox_SaveOutput = checkBox(p, "Checkbox_SaveOutput", {280, 24, 113, 17}, "Stan wyjsc");

    f.Edit_FileName = edit(g, "Edit_FileName", {8, 124, 417, 21}, "Savefile path");
    // Blocks typing only; code can still set the text.
    f.Edit_FileName->setReadOnly(true);
    f.Button_SaveFilePath =
        button(g, "Button_SaveFilePath", {440, 120, 113, 27}, "&Sciezka zapisu", ":/icon_floppy.svg");
}

}  // namespace

void buildMeasurePage(QWidget* page, MeasurePage& measure, AcquisitionControls& acquisition) {
    page->setObjectName(QStringLiteral("TabSheet_Measure"));
    measure.TabSheet_Measure = page;
    useBodyText(page);
    // Qt's default Tab order follows creation order, so reordering these calls can change how the
    // keyboard moves through the page.
    buildValueFrames(measure, page);
    buildOutputsAndInputs(measure, page);
    buildAcquisition(acquisition, page);
}

}  // namespace tz::app
