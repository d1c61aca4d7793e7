/*
 * Holds plain pointers to the widgets of the settings page, so that code which fills or reads the
 * page can reach each control by member. The pointers are null until buildSettingsPage has run and
 * own nothing: the widgets belong to the Qt parent tree under the page and die with it, after
 * which the pointers must not be used. The members are only pointers, so forward declarations
 * suffice and including this header does not pull in the Qt widget headers.
 */
#pragma once

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tz::widgets {
class FlatButton;
class NavPanelHeader;
}  // namespace tz::widgets

namespace tz::app {

// The Settings page: the meter's parameters in four groups, each with its Save button.
struct SettingsPage {
    // The root of the page. The binding's search by object name starts here, so a control has to
    // be a descendant of this widget to be found.
    QWidget* TabSheet_Configuration = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    widgets::NavPanelHeader* Label_PK_settings = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label_P1 = nullptr;
    QLineEdit* Edit_P1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label_P2 = nullptr;
    QLineEdit* Edit_P2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label_P3H = nullptr;
    QLineEdit* Edit_P3H = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label_PKMode = nullptr;
    QComboBox* ComboBoxPKMode = nullptr;
    widgets::FlatButton* Btn_SavePK = nullptr;
    QLabel* Image1 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    widgets::NavPanelHeader* Label_Mes_settings = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Edit_TensRange = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit_TensSense = nullptr;
    // A group box despite its name: the parent of the offset, rate, unit and filter controls.
    QGroupBox* Label_FilterSize = nullptr;
    QLabel* Label13 = nullptr;
    QLineEdit* Edit_Offset = nullptr;
    QLabel* Label16 = nullptr;
    QComboBox* ComboBox_Rate = nullptr;
    QLabel* Label15 = nullptr;
    QComboBox* ComboBox_Unit = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* ComboBoxFilter = nullptr;
    // Also a group box, around the decimals list.
    QGroupBox* Label_Decp = nullptr;
    QLabel* Label11 = nullptr;
    QComboBox* ComboBox_Decp = nullptr;
    widgets::FlatButton* Btn_SaveMeasure = nullptr;
    QGroupBox* GroupBox5 = nullptr;
    widgets::NavPanelHeader* Label_RS485_settings = nullptr;
    QComboBox* ComboBoxBaudrate = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label_Baudrate = nullptr;
    QComboBox* ComboBoxModbusAddress = nullptr;
    QLabel* Label14 = nullptr;
    QLabel* Label_Modbus = nullptr;
    widgets::FlatButton* Btn_SaveRS485 = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    widgets::NavPanelHeader* Label_Other_settings = nullptr;
    QLabel* Label17 = nullptr;
    QLabel* Label20 = nullptr;
    QLineEdit* Edit_ULO = nullptr;
    QLabel* Label21 = nullptr;
    QLineEdit* Edit_UHI = nullptr;
    QLabel* Label22 = nullptr;
    QCheckBox* CheckBox_Beep = nullptr;
    QLabel* Label23 = nullptr;
    QLabel* Label_LEDBrig = nullptr;
    QComboBox* ComboBoxDisplay = nullptr;
    widgets::FlatButton* Button_FactorSettings = nullptr;
    widgets::FlatButton* Btn_SaveOthers = nullptr;
};

// Builds the page's controls on `page` (which becomes TabSheet_Configuration) with their design values.
void buildSettingsPage(QWidget* page, SettingsPage& settings);

}  // namespace tz::app
