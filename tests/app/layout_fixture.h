/*
 * Holds the designed layout as one flat constant table, Controls, with no code to run. Rows form a
 * tree through names: a row's parent is either the name of an earlier row or one of four roots
 * that have no row, Form1 and the three tab pages. Positions count from the parent's corner, so a
 * place on the page is the sum along that chain. The short constants ahead of the table spell
 * class and page names once, and Own marks labels sized by their text. The array takes its length
 * from its rows, so a loop over it picks up a new row without other changes.
 */
#pragma once

// The window's controls as designed: one row per control with its class, parent, place and design text.

namespace tz::app::layout_fixture {

// Rows fill this aggregate by position, so the field order is part of the table's format. Swapping
// two neighbouring ints or two neighbouring strings still compiles and silently changes the
// meaning of the rows. The pointers refer to literals and constant arrays that live as long as the
// program, so a row owns nothing.
struct DesignedControl {
    // Child rows refer to their parent by this string, so it has to stay unique in the table, and
    // renaming a container means changing its children's rows too. The prefix says nothing certain
    // about the class: Label_pk is a QGroupBox and Label_MinVal a header.
    const char* name;
    // Qt reports the most derived class that has its own meta-object, with its namespace, so the
    // string must match in full. A ValueLabel therefore does not pass as "QLabel", although it is
    // one by inheritance.
    const char* className;  // QMetaObject::className()
    // This is the widget parent, which can differ from the frame a control appears in. Edit_P1
    // looks as if it were inside GroupBox3 but belongs to the page; as GroupBox3 lies at 0, 0,
    // both readings give the same place.
    const char* parent;     // objectName of the parent widget
    // Counted from the parent's left edge, not the window's. Tara has 56 inside Label_din, which
    // has 448 on its page, so it lies at 504 on the page.
    int left;
    // Counted from the parent's top edge in the same way. Edit_FileName has 124 inside GroupBox8,
    // which starts at 408, so it lies at 532 on the page.
    int top;
    // The class does not decide whether a size is designed: Label_PK1 is a plain QLabel with a
    // fixed 57 by 33, while Label18 above it has none. Look at the value, not at the class.
    int width;  // -1 with height -1: no size designed; a label then takes the size of its text
    // Goes with width: a row gives both sizes or sets both to Own, never one of each.
    int height;
    // An empty string and nullptr differ. "" is a designed text that happens to be empty, as in
    // Edit_ULO, while nullptr means there is no design text to compare, also where the program
    // fills the control later, as in USBCOM_Status. Spaces count, such as the trailing one in
    // "Histereza " and the three leading ones in Button_FactorSettings. Some texts hold Polish
    // letters, so they need decoding as UTF-8; Latin-1 would break "Przekaźnikowe".
    const char* text;  // caption, text, title or header caption; nullptr where the control shows none
};

// Being inline, these arrays are one object across all sources that include the header. Compare
// them by content, not by address. Picture areas such as Image1 use this class as well, with a
// fixed size and no text.
inline constexpr char Label[] = "QLabel";
// The three large readings, LED_display, MinVal and MaxVal, use it, each starting at "0".
inline constexpr char Value[] = "tz::widgets::ValueLabel";  // a QLabel that draws its digits from rendered glyphs
// QLabel itself derives from QFrame, so an inheritance check would accept a label where a panel is
// meant; the exact class name tells them apart.
inline constexpr char Frame[] = "QFrame";
// A box with an empty title gets its heading from a Header row inside it, if it has one; GroupBox7
// and Label_Decp carry their own title instead.
inline constexpr char Group[] = "QGroupBox";
// Fields start at "0" or empty by design. The two with nullptr get their content from the program,
// so their text depends on the run.
inline constexpr char Edit[] = "QLineEdit";
// Rows of this class have nullptr, because a combo box shows its current item rather than a
// caption. The language box is not among them: it has a class of its own, written out in its row.
inline constexpr char Combo[] = "QComboBox";
// The designed width covers the tick box and its caption together, so a longer caption needs a
// wider row.
inline constexpr char Check[] = "QCheckBox";
// Its content is read with toPlainText(), as QPlainTextEdit has no text().
inline constexpr char Memo[] = "QPlainTextEdit";
// Inside a group box the header sits at 2, 7 and is 5 narrower than the box: 257 gives 252 and 441
// gives 436. Changing a box's width therefore means changing its header's row too.
inline constexpr char Header[] = "tz::widgets::NavPanelHeader";
// An ampersand in these captions marks the shortcut letter and is part of the stored text, so
// "&Odswiez" is not equal to "Odswiez".
inline constexpr char Button[] = "tz::widgets::FlatButton";
// Shows a level instead of text, hence nullptr in its rows.
inline constexpr char Bar[] = "tz::widgets::GradientProgressBar";
// The lamps are 20 by 20 and have no text. LED_display is not one of them despite its name; it is
// a Value.
inline constexpr char Lamp[] = "tz::widgets::Led";

// The page names belong in the parent column, the class names above in the class column. Both are
// character arrays, so a mix-up compiles.
inline constexpr char Measure[] = "TabSheet_Measure";
// The group boxes on this page overlap by one pixel so that their borders meet: GroupBox3 ends at
// 0 + 249 = 249 while GroupBox4 starts at 248, and GroupBox4 ends at 401 while GroupBox5 starts at
// 400. Keep that when a height changes.
inline constexpr char Settings[] = "TabSheet_Configuration";
// GroupBox10 is the one row placed directly on this page; the rest of the page's rows sit inside
// it.
inline constexpr char Info[] = "TabSheet_Info";

// Meant for width and height alone. The real size then depends on the font of the machine, so
// there is no fixed number to hold such a label to.
inline constexpr int Own = -1;  // the control takes its text's size

// clang-format off
inline constexpr DesignedControl Controls[] = {
    // Window regions
    {"GroupBox1",               Group,  "Form1",      1,   0, 392,  41, ""},
    {"Label_USBCOM",            Label,  "GroupBox1",  8,  17, Own, Own, "Status polaczenia USB"},
    {"USBCOM_Status",           Edit,   "GroupBox1", 120, 13, 185,  21, nullptr},  // the connection state writes it
    {"Button_Refresh",          Button, "GroupBox1", 312, 12,  73,  23, "&Odswiez"},
    {"GroupBox2",               Group,  "Form1",    400,   0, 169,  41, ""},
    {"Label7",                  Label,  "GroupBox2",  8,  16, Own, Own, "Language"},
    {"siLangCombo1",            "tz::widgets::FlagComboBox", "GroupBox2", 72, 12, 91, 22, nullptr},
    {"PageControl1",            "QTabWidget", "Form1",  0,  48, 572, 609, nullptr},
    {"StatusBar",               "tz::app::PanelStatusBar", "Form1", 0, 658, 570, 19, nullptr},

    // Measurements page
    {"Panel1",                  Frame,  Measure,      0,   8, 561, 177, nullptr},
    {"Label_ActualVal",         Header, "Panel1",     8,   4, 545,  25, "Aktualna wartosc pomiaru"},
    {"LED_display",             Value,  "Panel1",     8,  35, 545, 105, "0"},
    {"ProgressBarVal",          Bar,    "Panel1",     8, 147, 545,  17, nullptr},
    {"Panel2",                  Frame,  Measure,      0, 192, 217,  89, nullptr},
    {"Label_MinVal",            Header, "Panel2",     8,   5, 201,  20, "Minimalna"},
    {"MinVal",                  Value,  "Panel2",     8,  33, 201,  47, "0"},
    {"ButtonResetMinMax",       Button, Measure,    224, 216, 113,  49, "<- &Reset ->"},
    {"Panel3",                  Frame,  Measure,    344, 192, 217,  89, nullptr},
    {"Label_MaxVal",            Header, "Panel3",     8,   5, 201,  20, "Maksymalna"},
    {"MaxVal",                  Value,  "Panel3",     8,  33, 201,  47, "0"},
    {"Label_pk",                Group,  Measure,      0, 288, 441, 113, ""},
    {"Label_PKSTATE",           Header, "Label_pk",   2,   7, 436,  20, "Stan wyjsc"},
    {"Label5",                  Label,  "Label_pk",  32,  32, Own, Own, "Przekaźnikowe"},
    {"Label6",                  Label,  "Label_pk", 264,  32, Own, Own, "Analogowe 0-10V"},
    {"Label18",                 Label,  "Label_pk",  16,  56, Own, Own, "PK1"},
    {"Label19",                 Label,  "Label_pk",  96,  56, Own, Own, "PK2"},
    {"Label_PK1",               Label,  "Label_pk",  16,  72,  57,  33, "OFF"},
    {"Label_PK2",               Label,  "Label_pk",  96,  72,  57,  33, "OFF"},
    {"Label_Vout",              Label,  "Label_pk", 184,  72,  65,  33, "0"},
    {"Progress_Vout",           Bar,    "Label_pk", 256,  75, 177,  25, nullptr},
    {"Label_din",               Group,  Measure,    448, 288, 113, 113, ""},
    {"Label_DINSTATE",          Header, "Label_din",  2,   7, 108,  20, "Stan wejsc"},
    {"DIN1",                    Lamp,   "Label_din", 29,  45,  20,  20, nullptr},
    {"Tara",                    Label,  "Label_din", 56,  48, Own, Own, "TARA"},
    {"GroupBox8",               Group,  Measure,      0, 408, 561, 153, ""},
    {"Label_DataAcquistion",    Header, "GroupBox8",  2,   7, 556,  20, "Rejestracja pomiarow"},
    {"Checkbox_Acquistion",     Check,  "GroupBox8",  8,  40, 145,  17, "Aktywuj rejestracje"},
    {"Label_DataAcqSpeed",      Label,  "GroupBox8", 159, 42, Own, Own, "Predkosc:"},
    {"ComboBox_AcquistionTime", Combo,  "GroupBox8", 209, 37,  64,  21, nullptr},
    {"Checkbox_DIN",            Check,  "GroupBox8", 288, 40, 161,  17, "Wyzwalaniie wejsciem DIN1"},
    {"Label_DataAcqActive",     Label,  "GroupBox8", 455, 50, Own, Own, "Aktywna"},
    {"LED_acq_active",          Lamp,   "GroupBox8", 509, 45,  20,  20, nullptr},
    {"Label_DataSave",          Label,  "GroupBox8", 455, 90, Own, Own, "Zapis"},
    {"LED_data_save",           Lamp,   "GroupBox8", 509, 85,  20,  20, nullptr},
    {"Label_DataAcqParam",      Group,  "GroupBox8",  8,  64, 417,  49, "Rejestruj do pliku:"},
    {"Checkbox_SaveDate",       Check,  "Label_DataAcqParam",   8, 24,  57, 17, "Date"},
    {"Checkbox_SaveTime",       Check,  "Label_DataAcqParam",  80, 24,  73, 17, "Godzine"},
    {"Checkbox_SaveDataCnt",    Check,  "Label_DataAcqParam", 160, 24, 105, 17, "Licznik pomiarow"},
    {"Checkbox_SaveOutput",     Check,  "Label_DataAcqParam", 280, 24, 113, 17, "Stan wyjsc"},
    {"Edit_FileName",           Edit,   "GroupBox8",  8, 124, 417,  21, nullptr},  // the settings file fills it
    {"Button_SaveFilePath",     Button, "GroupBox8", 440, 120, 113, 27, "&Sciezka zapisu"},

    // Settings page; the relay group's controls sit on the page itself
    {"GroupBox3",               Group,  Settings,     0,   0, 561, 249, ""},
    {"Label_PK_settings",       Header, "GroupBox3",  2,   7, 556,  20, "Konfiguracja wyjsc przekaznikowych"},
    {"Label2",                  Label,  Settings,    15,  32, Own, Own, "1. P1"},
    {"Label_P1",                Label,  Settings,    47,  32, Own, Own, "Próg przekaźnika PK1"},
    {"Edit_P1",                 Edit,   Settings,    15,  48, 105,  21, "0"},
    {"Label3",                  Label,  Settings,    15,  80, Own, Own, "2. P2"},
    {"Label_P2",                Label,  Settings,    47,  80, Own, Own, "Próg przekaźnika PK2"},
    {"Edit_P2",                 Edit,   Settings,    15,  96, 105,  21, "0"},
    {"Label4",                  Label,  Settings,    15, 128, Own, Own, "3. P3H"},
    {"Label_P3H",               Label,  Settings,    55, 128, Own, Own, "Histereza "},
    {"Edit_P3H",                Edit,   Settings,    15, 144, 105,  21, "0"},
    {"Label8",                  Label,  Settings,    15, 176, Own, Own, "4. MODE"},
    {"Label_PKMode",            Label,  Settings,    63, 176, Own, Own, "Tryb pracy "},
    {"ComboBoxPKMode",          Combo,  Settings,    14, 194,  89,  21, nullptr},
    {"Btn_SavePK",              Button, Settings,    13, 219,  92,  25, "Zapisz"},
    {"Image1",                  Label,  Settings,   232,  33, 321, 208, nullptr},
    {"GroupBox4",               Group,  Settings,     0, 248, 561, 153, ""},
    {"Label_Mes_settings",      Header, "GroupBox4",  2,   7, 556,  20, "Konfiguracja pomiarow"},
    {"GroupBox7",               Group,  "GroupBox4",  8,  32, 177, 113, "Konfiguracja czujnika siły"},
    {"Label9",                  Label,  "GroupBox7",  8,  20, Own, Own, "10. trA - Zakres czujnika [N]"},
    {"Edit_TensRange",          Edit,   "GroupBox7",  8,  36,  73,  21, ""},
    {"Label1",                  Label,  "GroupBox7",  8,  68, Own, Own, "11. tSE - Stała czujnika [mV/V]"},
    {"Edit_TensSense",          Edit,   "GroupBox7",  8,  84,  73,  21, ""},
    {"Label_FilterSize",        Group,  "GroupBox4", 192, 33, 257, 112, "Konfiguracja pomiarów"},
    {"Label13",                 Label,  "Label_FilterSize",  10, 20, Own, Own, "6. oFFs - Offset"},
    {"Edit_Offset",             Edit,   "Label_FilterSize",   8, 36,  73,  21, "0"},
    {"Label16",                 Label,  "Label_FilterSize", 114, 20, Own, Own, "8. rAtE -  częstotliwosc"},
    {"ComboBox_Rate",           Combo,  "Label_FilterSize", 114, 35,  63,  21, nullptr},
    {"Label15",                 Label,  "Label_FilterSize",  10, 68, Own, Own, "7. UnIt - Jednostki"},
    {"ComboBox_Unit",           Combo,  "Label_FilterSize",  10, 83,  87,  21, nullptr},
    {"Label10",                 Label,  "Label_FilterSize", 117, 68, Own, Own, "10. FILT - poziom filtracji"},
    {"ComboBoxFilter",          Combo,  "Label_FilterSize", 114, 84,  63,  21, nullptr},
    {"Label_Decp",              Group,  "GroupBox4", 456, 33,  97,  72, "Precyzja pomiaru"},
    {"Label11",                 Label,  "Label_Decp", 14, 19, Own, Own, "12. DP"},
    {"ComboBox_Decp",           Combo,  "Label_Decp", 10, 36,  63,  21, nullptr},
    {"Btn_SaveMeasure",         Button, "GroupBox4", 461, 120, 92,  25, "Zapisz"},
    {"GroupBox5",               Group,  Settings,     0, 400, 257, 161, ""},
    {"Label_RS485_settings",    Header, "GroupBox5",  2,   7, 252,  20, "Konfiguracja MODBUS-RTU"},
    {"ComboBoxBaudrate",        Combo,  "GroupBox5", 14,  36,  89,  21, nullptr},
    {"Label12",                 Label,  "GroupBox5", 109, 40, Own, Own, "14. RS1"},
    {"Label_Baudrate",          Label,  "GroupBox5", 155, 40, Own, Own, "Predkosc transmisji"},
    {"ComboBoxModbusAddress",   Combo,  "GroupBox5", 14,  68,  89,  21, nullptr},
    {"Label14",                 Label,  "GroupBox5", 109, 72, Own, Own, "13. RS2"},
    {"Label_Modbus",            Label,  "GroupBox5", 155, 72, Own, Own, "Adres modbus"},
    {"Btn_SaveRS485",           Button, "GroupBox5", 157, 105, 92,  25, "Zapisz"},
    {"GroupBox6",               Group,  Settings,   264, 400, 297, 161, ""},
    {"Label_Other_settings",    Header, "GroupBox6",  2,   7, 292,  20, "Pozostale"},
    {"Label17",                 Label,  "GroupBox6", 14,  46, Own, Own, "Wyjscie 0-10V:"},
    {"Label20",                 Label,  "GroupBox6", 108, 32, Own, Own, "15. ULO "},
    {"Edit_ULO",                Edit,   "GroupBox6", 106, 47,  73,  21, ""},
    {"Label21",                 Label,  "GroupBox6", 196, 32, Own, Own, "16. UHI"},
    {"Edit_UHI",                Edit,   "GroupBox6", 192, 47,  73,  21, ""},
    {"Label22",                 Label,  "GroupBox6", 12,  88, Own, Own, "17. BEP"},
    {"CheckBox_Beep",           Check,  "GroupBox6", 11, 104, 110,  17, "Sygnal dzwiekowy"},
    {"Label23",                 Label,  "GroupBox6", 149, 86, Own, Own, "18. LED"},
    {"Label_LEDBrig",           Label,  "GroupBox6", 198, 86, Own, Own, "Poziom jasnosci"},
    {"ComboBoxDisplay",         Combo,  "GroupBox6", 150, 101, 89,  21, nullptr},
    {"Button_FactorSettings",   Button, "GroupBox6",  8, 128, 153,  26, "   Ustawienia &fabryczne"},
    {"Btn_SaveOthers",          Button, "GroupBox6", 197, 129, 92,  25, "Zapisz"},

    // Info page
    {"GroupBox10",              Group,  Info,         0,   0, 561, 209, ""},
    {"Label_Info",              Header, "GroupBox10", 2,   7, 556,  20, "Informacje o programie"},
    {"Memo_Info",               Memo,   "GroupBox10", 8,  31, 417, 170, nullptr},  // lines written at start
    {"Image_logo",              Label,  "GroupBox10", 424, 31, 130, 170, nullptr},
};
// clang-format on

}  // namespace tz::app::layout_fixture
