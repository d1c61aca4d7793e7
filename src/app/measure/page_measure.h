/*
 * Declares the two sets of widget pointers for the measurement tab and the function that fills
 * both in one call. The pointers start null and are all set once that function returns, so nothing
 * should be used through them earlier. The structs delete nothing themselves.
 */
#pragma once

// Forward declarations suffice because only pointers are held; a source file that calls a
// control's methods must include that widget's header itself.
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tz::widgets {
class FlatButton;
class GradientProgressBar;
class Led;
class NavPanelHeader;
}  // namespace tz::widgets

namespace tz::app {

// The Measurements page: the live value, min/max, the outputs and the trigger input.
struct MeasurePage {
    // The caller's own widget, recorded here rather than created by the builder.
    QWidget* TabSheet_Measure = nullptr;
    QFrame* Panel1 = nullptr;
    widgets::NavPanelHeader* Label_ActualVal = nullptr;
    // A text label despite its name; the Led type is used for DIN1.
    QLabel* LED_display = nullptr;
    widgets::GradientProgressBar* ProgressBarVal = nullptr;
    QFrame* Panel2 = nullptr;
    widgets::NavPanelHeader* Label_MinVal = nullptr;
    QLabel* MinVal = nullptr;
    widgets::FlatButton* ButtonResetMinMax = nullptr;
    QFrame* Panel3 = nullptr;
    widgets::NavPanelHeader* Label_MaxVal = nullptr;
    QLabel* MaxVal = nullptr;
    // A group box that holds the output controls, not a label; Label_din is likewise one.
    QGroupBox* Label_pk = nullptr;
    widgets::NavPanelHeader* Label_PKSTATE = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label_PK1 = nullptr;
    QLabel* Label_PK2 = nullptr;
    QLabel* Label_Vout = nullptr;
    widgets::GradientProgressBar* Progress_Vout = nullptr;
    QGroupBox* Label_din = nullptr;
    widgets::NavPanelHeader* Label_DINSTATE = nullptr;
    widgets::Led* DIN1 = nullptr;
    QLabel* Tara = nullptr;
};

// The acquisition controls at the foot of the Measurements page.
struct AcquisitionControls {
    QGroupBox* GroupBox8 = nullptr;
    widgets::NavPanelHeader* Label_DataAcquistion = nullptr;
    QCheckBox* Checkbox_Acquistion = nullptr;
    QLabel* Label_DataAcqSpeed = nullptr;
    QComboBox* ComboBox_AcquistionTime = nullptr;
    // Built like the others but hidden at first, so a non-null pointer does not mean that the user
    // can see it.
    QCheckBox* Checkbox_DIN = nullptr;
    QLabel* Label_DataAcqActive = nullptr;
    widgets::Led* LED_acq_active = nullptr;
    QLabel* Label_DataSave = nullptr;
    widgets::Led* LED_data_save = nullptr;
    // Also a group box: the parent of the four Checkbox_Save controls.
    QGroupBox* Label_DataAcqParam = nullptr;
    QCheckBox* Checkbox_SaveDate = nullptr;
    QCheckBox* Checkbox_SaveTime = nullptr;
    QCheckBox* Checkbox_SaveDataCnt = nullptr;
    QCheckBox* Checkbox_SaveOutput = nullptr;
    QLineEdit* Edit_FileName = nullptr;
    widgets::FlatButton* Button_SaveFilePath = nullptr;
};

// Builds the page's controls on `page` (which becomes TabSheet_Measure) with their design values.
void buildMeasurePage(QWidget* page, MeasurePage& measure, AcquisitionControls& acquisition);

}  // namespace tz::app
