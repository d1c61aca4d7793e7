/*
 * Creates the controls of the settings page at fixed pixel positions, with Polish captions and
 * start values, and stores a pointer to each in a SettingsPage. buildSettingsPage is the entry: it
 * registers the page widget, then has one function per group fill its part, so the struct is
 * complete when it returns. The groups do not read each other's controls, but their frames are
 * laid out to meet, so a change of size in one has to be matched in its neighbours.
 */
#include "app/settings/page_settings.h"

#include "app/window/page_looks.h"
#include "app/window/window_layout.h"
#include "widgets/flat_button.h"
#include "widgets/nav_panel_header.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace tz::app {

using namespace looks;

namespace {

constexpr HeaderSize Small = HeaderSize::Small;
constexpr QSize RelayDiagramSize{320, 209};

// Both ends are included: numbers(0, 4) gives "0" to "4", five items. A first above last gives an
// empty list. The callers start at 0, so an item's index equals the number it shows.
QStringList numbers(int first, int last) {
    QStringList items;
    for (int n = first; n <= last; ++n) {
        items << QString::number(n);
    }
    return items;
}

// The relay group's labels, edits and picture sit on the page itself, over the group's frame, which starts
// at the page's corner.
void buildRelayGroup(SettingsPage& f, QWidget* page) {
    // The frame is made before the controls that lie over it, because Qt stacks later siblings
    // above earlier ones; made last, it could cover them. Only the header is a child of the frame.
    f.GroupBox3 = group(page, "GroupBox3", {0, 0, 561, 249});
    f.Label_PK_settings =
        header(f.GroupBox3, "Label_PK_settings", {2, 7, 556, 20}, "Konfiguracja wyjsc przekaznikowych", Small);
    f.Label2 = label(page, "Label2", 15, 32, "1. P1");
    f.Label_P1 = label(page, "Label_P1", 47, 32, "Próg przekaźnika PK1");
    f.Edit_P1 = edit(page, "Edit_P1", {15, 48, 105, 21}, "0");
    f.Label3 = label(page, "Label3", 15, 80, "2. P2");
    f.Label_P2 = label(page, "Label_P2", 47, 80, "Próg przekaźnika PK2");
    f.Edit_P2 = edit(page, "Edit_P2", {15, 96, 105, 21}, "0");
    f.Label4 = label(page, "Label4", 15, 128, "3. P3H");
    f.Label_P3H = label(page, "Label_P3H", 55, 128, "Histereza ");
    f.Edit_P3H = edit(page, "Edit_P3H", {15, 144, 105, 21}, "0");
    f.Label8 = label(page, "Label8", 15, 176, "4. MODE");
    f.Label_PKMode = label(page, "Label_PKMode", 63, 176, "Tryb pracy ");
    // The order of items matters: the binding reads and writes the index, so "Mode 0" is 0 and
    // "Mode 1" is 1.
    f.ComboBoxPKMode = dropDown(page, "ComboBoxPKMode", {14, 194, 89, 21}, {"Mode 0", "Mode 1"});
    f.Btn_SavePK = saveButton(page, "Btn_SavePK", 13, 219);
    f.Image1 = picture(page, "Image1", {232, 33, 321, 208}, ":/relay_diagram.svg", RelayDiagramSize);
}

void buildMeasurementGroup(SettingsPage& f, QWidget* page) {
    // Starts at y 248, one pixel above the end of the relay frame (0 + 249), so the two borders
    // share a row. This frame ends at 248 + 153 = 401, and the groups below start at 400.
    f.GroupBox4 = group(page, "GroupBox4", {0, 248, 561, 153});
    QGroupBox* g = f.GroupBox4;
    f.Label_Mes_settings = header(g, "Label_Mes_settings", {2, 7, 556, 20}, "Konfiguracja pomiarow", Small);

    // Positions count from the corner of the enclosing group box here: the edit at {8, 36} in
    // GroupBox7, itself at {8, 32} in GroupBox4, lands at x 16, y 316 on the page.
    f.GroupBox7 = group(g, "GroupBox7", {8, 32, 177, 113}, "Konfiguracja czujnika siły");
    f.Label9 = label(f.GroupBox7, "Label9", 8, 20, "10. trA - Zakres czujnika [N]");
    f.Edit_TensRange = edit(f.GroupBox7, "Edit_TensRange", {8, 36, 73, 21});
    f.Label1 = label(f.GroupBox7, "Label1", 8, 68, "11. tSE - Stała czujnika [mV/V]");
    f.Edit_TensSense = edit(f.GroupBox7, "Edit_TensSense", {8, 84, 73, 21});

    f.Label_FilterSize = group(g, "Label_FilterSize", {192, 33, 257, 112}, "Konfiguracja pomiarów");
    QGroupBox* m = f.Label_FilterSize;
    f.Label13 = label(m, "Label13", 10, 20, "6. oFFs - Offset");
    f.Edit_Offset = edit(m, "Edit_Offset", {8, 36, 73, 21}, "0");
    f.Label16 = label(m, "Label16", 114, 20, "8. rAtE -  częstotliwosc");
    f.ComboBox_Rate = dropDown(m, "ComboBox_Rate", {114, 35, 63, 21}, {"10 Hz", "80 Hz"});
    f.Label15 = label(m, "Label15", 10, 68, "7. UnIt - Jednostki");
    // The index stands for the unit, from 0 for N to 5 for F; an item put in between would shift
    // the meaning of those after it.
    f.ComboBox_Unit =
        dropDown(m, "ComboBox_Unit", {10, 83, 87, 21},
                 {"N   - Niutony", "kN - kilo niutony", "g   - gramy", "Kg - kilogramy", "T   - tony", "F   - funty"});
    f.Label10 = label(m, "Label10", 117, 68, "10. FILT - poziom filtracji");
    f.ComboBoxFilter = dropDown(m, "ComboBoxFilter", {114, 84, 63, 21}, {"0"});

    f.Label_Decp = group(g, "Label_Decp", {456, 33, 97, 72}, "Precyzja pomiaru");
    f.Label11 = label(f.Label_Decp, "Label11", 14, 19, "12. DP");
    f.ComboBox_Decp = dropDown(f.Label_Decp, "ComboBox_Decp", {10, 36, 63, 21}, numbers(0, 4));

    f.Btn_SaveMeasure = saveButton(g, "Btn_SaveMeasure", 461, 120);
}

void buildRs485Group(SettingsPage& f, QWidget* page) {
    f.GroupBox5 = group(page, "GroupBox5", {0, 400, 257, 161});
    QGroupBox* g = f.GroupBox5;
    f.Label_RS485_settings = header(g, "Label_RS485_settings", {2, 7, 252, 20}, "Konfiguracja MODBUS-RTU", Small);
    f.ComboBoxBaudrate =
        dropDown(g, "ComboBoxBaudrate", {14, 36, 89, 21}, {"9600", "19200", "38400", "57600", "115200"});
    f.Label12 = label(g, "Label12", 109, 40, "14. RS1");
    f.Label_Baudrate = label(g, "Label_Baudrate", 155, 40, "Predkosc transmisji");
    f.ComboBoxModbusAddress = dropDown(g, "ComboBoxModbusAddress", {14, 68, 89, 21}, {"1"});
    f.Label14 = label(g, "Label14", 109, 72, "13. RS2");
    f.Label_Modbus = label(g, "Label_Modbus", 155, 72, "Adres modbus");
    f.Btn_SaveRS485 = saveButton(g, "Btn_SaveRS485", 157, 105);
}

void buildOtherGroup(SettingsPage& f, QWidget* page) {
    // The right edge, 264 + 297 = 561, lines up with the wider groups above, and 7 pixels stay
    // free beside GroupBox5, which ends at 257.
    f.GroupBox6 = group(page, "GroupBox6", {264, 400, 297, 161});
    QGroupBox* g = f.GroupBox6;
    f.Label_Other_settings = header(g, "Label_Other_settings", {2, 7, 292, 20}, "Pozostale", Small);
    f.Label17 = label(g, "Label17", 14, 46, "Wyjscie 0-10V:");
    f.Label20 = label(g, "Label20", 108, 32, "15. ULO ");
    f.Edit_ULO = edit(g, "Edit_ULO", {106, 47, 73, 21});
    // In English: the measured value at which the analogue output gives 0 V. Edit_UHI holds the
    // value for 10 V.
    f.Edit_ULO->setToolTip(QStringLiteral("Wartosc pomiaru dla której na wyjsciu analogowym będzie 0V"));
    f.Label21 = label(g, "Label21", 196, 32, "16. UHI");
    f.Edit_UHI = edit(g, "Edit_UHI", {192, 47, 73, 21});
    f.Edit_UHI->setToolTip(QStringLiteral("Wartosc pomiaru dla której na wyjsciu analogowym będzie 10V"));
    f.Label22 = label(g, "Label22", 12, 88, "17. BEP");
    f.CheckBox_Beep = checkBox(g, "CheckBox_Beep", {11, 104, 110, 17}, "Sygnal dzwiekowy");
    f.Label23 = label(g, "Label23", 149, 86, "18. LED");
    f.Label_LEDBrig = label(g, "Label_LEDBrig", 198, 86, "Poziom jasnosci");
    f.ComboBoxDisplay = dropDown(g, "ComboBoxDisplay", {150, 101, 89, 21}, numbers(0, 9));
    f.Button_FactorSettings =
        button(g, "Button_FactorSettings", {8, 128, 153, 26}, "   Ustawienia &fabryczne", ":/icon_gear.svg");
    f.Btn_SaveOthers = saveButton(g, "Btn_SaveOthers", 197, 129);
}

}  // namespace

void buildSettingsPage(QWidget* page, SettingsPage& form) {
    page->setObjectName(QStringLiteral("TabSheet_Configuration"));
    // The binding's search for controls by name starts from this pointer, so it has to be set
    // before any lookup.
    form.TabSheet_Configuration = page;
    useBodyText(page);
    buildRelayGroup(form, page);
    buildMeasurementGroup(form, page);
    buildRs485Group(form, page);
    buildOtherGroup(form, page);
}

}  // namespace tz::app
