#pragma once

#include "acquisition/acquisition_state.h"
#include "app/info/page_info.h"
#include "app/measure/page_measure.h"
#include "app/settings/page_settings.h"
#include "app/window/files_in_use.h"
#include "app/window/window_layout.h"
#include "device/hid_device_controller.h"
#include "device/meter_link.h"
#include "device/parameter_table.h"
#include "device/protocol.h"
#include "measure/live_display.h"
#include "numtext/number_text.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class QCloseEvent;
class QLabel;
class QTabWidget;
class QTimer;

namespace tz::lang {
class Translator;
}
namespace tz::acquisition {
class FileLayer;
}

namespace tz::app {

class AcquisitionBinding;
class ChartPage;
class Dialogs;
class DeviceListBox;
class PanelStatusBar;
class ReviewWindow;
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
    // The file calls of the log file; nullptr: the operating system's own (tests put a slow medium here).
    acquisition::FileLayer* files = nullptr;
};

// The link to the meter.
struct DeviceLink {
    device::HidDevice* MeterDevice = nullptr;  // claimed by the meter link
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
    // Lists one device of a pass with its claim (null when the claim failed).
    void JvHidDeviceController1Enumerate(const device::ListedDevice& listed, device::HidDevice* claimed);
    void JvHidDeviceController1DeviceChange();
    void Button_RefreshClick();
    void SendCommand(std::span<const std::uint8_t> command);
    void DeviceData(device::HidDevice* HidDev, std::uint8_t ReportID, std::span<const std::uint8_t> Data);
    void DisplayTimerTimer();
    void ButtonResetMinMaxClick();
    void AcquisitionTick();
    // Waits until every record taken so far has been handed to the log file, and shows the outcome (the lamp,
    // a failure) as the display timer would. For the end of the program and for tests; the handlers never
    // wait for the disk.
    void waitForLogFile();
    // Settings page
    void Btn_SavePKClick();
    void Btn_SaveMeasureClick();
    void Btn_SaveRS485Click();
    void Btn_SaveOthersClick();
    void Button_FactorSettingsClick();
    void Checkbox_AcquistionClick();
    void Checkbox_DINClick();
    void Button_SaveFilePathClick();

    // Opens a recorded log in a review window of its own (the Chart page's "Open log...", --open FILE);
    // nothing but a message box for a path that names no readable file.
    ReviewWindow* OpenLog(const QString& path);
    // What a later start of the program asks for: `path` opened in a review window, or with no path this
    // window shown; the window raised either way. The title of the window raised, empty when the file could
    // not be opened (a message box has said why).
    QString ShowRequested(const QString& path);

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
    // When the message being handled came in from the meter: its records carry this time, not the time of
    // handling, which is later when the window was busy.
    device::ReportArrival MessageArrival;
    // Messages from the meter that its reader had to drop because the window did not take them in time.
    std::uint64_t ReportsLost = 0;
    measure::DisplayTicks DisplayTicks;

    // ---- components (object names as designed) ----
    lang::Translator* siLang1 = nullptr;
    device::HidDeviceController* JvHidDeviceController1 = nullptr;
    QTimer* DisplayTimer = nullptr;
    DeviceListBox* ListBox1 = nullptr;
    PanelStatusBar* StatusBar = nullptr;

    QTabWidget* PageControl1 = nullptr;

    // ---- the strip above the pages and the pages, each owning its controls ----
    ConnectionStrip Connection;
    MeasurePage Measure;
    AcquisitionControls Acquisition;
    SettingsPage Settings;
    InfoPage Info;

    // Chart page, right after the Measurements page
    ChartPage* Chart = nullptr;
    // Tests page, right after the Chart page: its controls and their logic, owned by the window
    TestsBinding* Tests = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void connectHandlers();
    void bindPageKeys();
    void buildChartPage();
    void buildTestsPage();
    void showConfiguration(const device::MeterConfig& meter);
    void setConnectionState(const char* panelKey, const char* statusKey, std::uint32_t rgb);
    void takeNoHidDeviceOutcome();
    void takeNoAccessOutcome();
    void takeConnectedOutcome();
    void sendSingleByteCommand(std::uint8_t code);
    void saveSettingsGroup(device::SaveGroup group);
    static void setRelayLamp(QLabel* lamp, bool on);
    void tellLostReports();

    TForm1Services services_;
    // The device whose lost reports were last counted, and how many of them had been told.
    const device::HidDevice* lostCountedFor_ = nullptr;
    std::uint64_t lostCounted_ = 0;
    std::unique_ptr<AcquisitionBinding> acquisition_;
    std::unique_ptr<device::MeterLink> meterLink_;
    // The Tests page's runs file, which no export may replace.
    FilesInUse::Entry runsInUse_;
};

}  // namespace tz::app
