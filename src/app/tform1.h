#pragma once

#include "acquisition/acquisition_state.h"
#include "device/hid_device_controller.h"
#include "device/protocol.h"
#include "measure/live_display.h"
#include "numtext/number_text.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTimer;

namespace tz::widgets {
class FlatButton;
class FlagComboBox;
class GradientProgressBar;
class Led;
class NavPanelHeader;
}  // namespace tz::widgets
namespace tz::lang {
class Translator;
}
namespace tz::config {
enum class SaveGroup;
}

namespace tz::app {

class AcquisitionBinding;
class ChartPage;
class Dialogs;
class DeviceListBox;
class PanelStatusBar;
class TestsBinding;

// What the window needs from outside, built once in main and handed in.
struct TForm1Services {
    device::HidBackend& backend;
    Dialogs& dialogs;
    // The folder of the running executable, with a trailing separator; the settings file lives there.
    QString executableDir;
    // The decimal and thousands separators of the user's regional settings, read once at start.
    numtext::Separators separators;
    // The full path of the settings file when it lives elsewhere (see LocateConfigFile); empty: beside the
    // executable.
    QString configPath = {};
};

// The link to the meter.
struct DeviceLink {
    device::HidDevice* MeterDevice = nullptr;  // owned by its entry of ListBox1
    std::uint8_t DeviceReady = 0;              // 255 connected, 0 not
    std::array<std::uint8_t, device::CommandBufferSize> CommandBuffer{};
};

// The main window. It owns the controls and the program state and carries the event handlers; the
// controls are built by the layout files, one per region or page, and the logic lives in the cores.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 570;
    static constexpr int ClientHeight = 677;
    static constexpr int DesignLeft = 547;
    static constexpr int DesignTop = 130;

    explicit TForm1(TForm1Services services, QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- event handlers and operations ----
    void FormCreate();
    // Returns false when the options could not be written (the error box has been shown).
    bool FormClose();
    void siLangCombo1Change();
    bool JvHidDeviceController1Enumerate(device::HidDevice* HidDev, int Idx);
    void JvHidDeviceController1DeviceChange();
    void Button_RefreshClick();
    void SendCommand(const std::uint8_t* command, unsigned length);
    void DeviceData(device::HidDevice* HidDev, std::uint8_t ReportID, const std::uint8_t* Data, std::uint16_t Size);
    void DisplayTimerTimer();
    void ButtonResetMinMaxClick();
    void AcquisitionTick();
    // Settings page
    void Btn_SavePKClick();
    void Btn_SaveMeasureClick();
    void Btn_SaveRS485Click();
    void Btn_SaveOthersClick();
    void Button_FactorSettingsClick();
    void Checkbox_AcquistionClick();
    void Checkbox_DINClick();
    void Button_SaveFilePathClick();

    // Shows an error that no handler caught, in the error box captioned with the application title.
    void showErrorBox(const QString& message);
    // Looks a message text up in the active language.
    [[nodiscard]] QString GetTextOrDefault(const QString& key) const;

    // ---- state ----
    QString ConfigPath;
    DeviceLink Link;
    device::LiveMeasurement LiveMeasurement;
    std::uint8_t DecimalPlaces = 0;
    float FirmwareVersion = 0.0f;
    numtext::Separators Separators;
    acquisition::AcquisitionState AcquisitionState;
    measure::DisplayTicks DisplayTicks;

    // ---- components (object names as designed) ----
    lang::Translator* siLang1 = nullptr;
    device::HidDeviceController* JvHidDeviceController1 = nullptr;
    QTimer* DisplayTimer = nullptr;
    DeviceListBox* ListBox1 = nullptr;
    PanelStatusBar* StatusBar = nullptr;

    // Connection strip and language strip
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label_USBCOM = nullptr;
    QLineEdit* USBCOM_Status = nullptr;
    widgets::FlatButton* Button_Refresh = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label7 = nullptr;
    widgets::FlagComboBox* siLangCombo1 = nullptr;
    QTabWidget* PageControl1 = nullptr;

    // Measurements page
    QWidget* TabSheet_Measure = nullptr;
    QFrame* Panel1 = nullptr;
    widgets::NavPanelHeader* Label_ActualVal = nullptr;
    QLabel* LED_display = nullptr;
    widgets::GradientProgressBar* ProgressBarVal = nullptr;
    QFrame* Panel2 = nullptr;
    widgets::NavPanelHeader* Label_MinVal = nullptr;
    QLabel* MinVal = nullptr;
    widgets::FlatButton* ButtonResetMinMax = nullptr;
    QFrame* Panel3 = nullptr;
    widgets::NavPanelHeader* Label_MaxVal = nullptr;
    QLabel* MaxVal = nullptr;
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
    QGroupBox* GroupBox8 = nullptr;
    widgets::NavPanelHeader* Label_DataAcquistion = nullptr;
    QCheckBox* Checkbox_Acquistion = nullptr;
    QLabel* Label_DataAcqSpeed = nullptr;
    QComboBox* ComboBox_AcquistionTime = nullptr;
    QCheckBox* Checkbox_DIN = nullptr;
    QLabel* Label_DataAcqActive = nullptr;
    widgets::Led* LED_acq_active = nullptr;
    QLabel* Label_DataSave = nullptr;
    widgets::Led* LED_data_save = nullptr;
    QGroupBox* Label_DataAcqParam = nullptr;
    QCheckBox* Checkbox_SaveDate = nullptr;
    QCheckBox* Checkbox_SaveTime = nullptr;
    QCheckBox* Checkbox_SaveDataCnt = nullptr;
    QCheckBox* Checkbox_SaveOutput = nullptr;
    QLineEdit* Edit_FileName = nullptr;
    widgets::FlatButton* Button_SaveFilePath = nullptr;

    // Settings page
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
    QGroupBox* Label_FilterSize = nullptr;
    QLabel* Label13 = nullptr;
    QLineEdit* Edit_Offset = nullptr;
    QLabel* Label16 = nullptr;
    QComboBox* ComboBox_Rate = nullptr;
    QLabel* Label15 = nullptr;
    QComboBox* ComboBox_Unit = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* ComboBoxFilter = nullptr;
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

    // Info page
    QWidget* TabSheet_Info = nullptr;
    QGroupBox* GroupBox10 = nullptr;
    widgets::NavPanelHeader* Label_Info = nullptr;
    QPlainTextEdit* Memo_Info = nullptr;
    QLabel* Image_logo = nullptr;

    // Chart page, right after the Measurements page
    ChartPage* Chart = nullptr;
    // Tests page, right after the Chart page: its controls and their logic, owned by the window
    TestsBinding* Tests = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectHandlers();
    void buildChartPage();
    void buildTestsPage();
    void setConnectionState(const char* panelKey, const char* statusKey, std::uint32_t rgb);
    void takeNoHidDeviceOutcome();
    void takeNoAccessOutcome();
    void takeConnectedOutcome();
    void sendSingleByteCommand(std::uint8_t code);
    void saveSettingsGroup(config::SaveGroup group);
    static void setRelayLamp(QLabel* lamp, bool on);

    TForm1Services services_;
    std::unique_ptr<AcquisitionBinding> acquisition_;
};

}  // namespace tz::app
