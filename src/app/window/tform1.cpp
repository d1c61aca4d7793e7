/*
 * Runs the main window: it builds the pages, restores and saves their options, follows the meter
 * as it comes and goes, and passes its messages on. DeviceData is the entry for incoming data:
 * measurements update LiveMeasurement and go at once to the chart, the tests and the acquisition,
 * while the labels and lamps are redrawn from that state by the display timer. Outgoing commands
 * all pass through SendCommand, except the configuration requests made on connecting. Link holds
 * the current meter as a borrowed pointer, so it is cleared before the devices are released.
 */
#include "app/window/tform1.h"

#include "acquisition/file_layer.h"
#include "app/chart/page_chart.h"
#include "app/measure/acquisition_binding.h"
#include "app/options_keys.h"
#include "app/review/review_window.h"
#include "app/settings/settings_page_binding.h"
#include "app/testing/tests_binding.h"
#include "app/window/device_list_box.h"
#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/status_bar.h"
#include "app/window/window_layout.h"
#include "config/config_message.h"
#include "device/command_writer.h"
#include "device/meter_link.h"
#include "inifile/ini_file.h"
#include "lang/language_change.h"
#include "lang/translator.h"
#include "lang/window_relabel.h"
#include "userfile/user_file.h"
#include "widgets/flag_combo_box.h"
#include "widgets/fonts.h"
#include "widgets/gradient_progress_bar.h"
#include "widgets/led.h"
#include "widgets/screen_fit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace tz::app {

namespace {
constexpr char InfoWebAddress[] = "https://www.tz480k.example.com";
// Ten display refreshes a second, however fast measurements arrive.
constexpr int DisplayIntervalMs = 100;
// The value of Link.DeviceReady that lets SendCommand write; the outcomes without a usable meter
// set it to 0.
constexpr std::uint8_t Connected = 255;
constexpr int FilterLevels = 100;    // items "0" to "99"
constexpr int ModbusAddresses = 99;  // items "1" to "99"
// Valid speed indexes are 0 to 8.
constexpr int AcquisitionSpeedCount = 9;
}  // namespace

TForm1::TForm1(TForm1Services services, QWidget* parent)
    : QWidget(parent), Separators(services.separators), services_(std::move(services)) {
    siLang1 = new lang::Translator(this);
    siLang1->setObjectName(QStringLiteral("siLang1"));
    buildWindow();
    widgets::followDisplayScale(*this);
    buildChartPage();
    buildTestsPage();
    // The path is asked for through a callback rather than stored, so the registration follows a
    // runs file that is changed later.
    runsInUse_ = FilesInUse::program().add(FileUse::RunsFile, [this] { return QStringList{Tests->runsFilePath()}; });
    lang::AttachWindow(*siLang1, *this);
    acquisition_ = std::make_unique<AcquisitionBinding>(
        AcquisitionParts{Acquisition, AcquisitionState, LiveMeasurement, MessageArrival, DecimalPlaces, Separators,
                         ConfigPath, *StatusBar, *siLang1, services_.dialogs, this,
                         services_.files ? *services_.files : acquisition::FileLayer::system()});

    DisplayTimer = new QTimer(this);
    DisplayTimer->setObjectName(QStringLiteral("DisplayTimer"));
    DisplayTimer->setTimerType(Qt::PreciseTimer);
    DisplayTimer->setInterval(DisplayIntervalMs);

    JvHidDeviceController1 = new device::HidDeviceController(services_.backend, this);
    JvHidDeviceController1->setObjectName(QStringLiteral("JvHidDeviceController1"));
    meterLink_ =
        std::make_unique<device::MeterLink>(services_.backend, *JvHidDeviceController1, device::LinkPolicy::Window());
    // Each device reported by the link goes through the same handler, which fills the list and
    // resets the connection state before any meter is taken up.
    meterLink_->setOnListed([this](const device::ListedDevice& listed, device::HidDevice* claimed) {
        JvHidDeviceController1Enumerate(listed, claimed);
    });

    connectHandlers();
    bindPageKeys();
    // Started ahead of FormCreate, so a start-up step that throws does not leave the window
    // without its display refresh.
    DisplayTimer->start();

    try {
        FormCreate();
    } catch (const std::exception& e) {
        // The steps after the failing one are skipped; the window still opens.
        showErrorBox(QString::fromUtf8(e.what()));
    }
}

TForm1::~TForm1() {
    // The meter's reader must stop while the window's state still exists.
    ListBox1->clearDevices();
    // The pointer is borrowed from meterLink_. It is dropped before release() so that nothing here
    // can still reach a device that is gone.
    Link.MeterDevice = nullptr;
    meterLink_->release();
}

QString TForm1::GetTextOrDefault(const QString& key) const {
    return siLang1->GetTextOrDefault(key);
}

void TForm1::showErrorBox(const QString& message) {
    services_.dialogs.messageBox(this, ErrorBoxText(message), QString::fromLatin1(ApplicationTitle), QMessageBox::Ok,
                                 QMessageBox::Critical);
}

// ---------------------------------------------------------------- start and close

void TForm1::FormCreate() {
    setWindowTitle(QStringLiteral("TZ480K-PC v") + QString::fromLatin1(ProgramVersion));
    // The file name is appended directly, so executableDir must already end with a separator.
    ConfigPath =
        services_.configPath.isEmpty() ? services_.executableDir + QStringLiteral("config.ini") : services_.configPath;

    {
        const inifile::IniFile ini(ConfigPath.toStdString());
        Acquisition.Checkbox_Acquistion->setChecked(ini.ReadBool(options::Section, options::Acquisition, false));
        const int speed = ini.ReadInteger(options::Section, options::AcquisitionSpeed, 0);
        // A stored speed outside the list selects nothing: 8 gives the last item, while 9 or -3
        // gives -1.
        Acquisition.ComboBox_AcquistionTime->setCurrentIndex(speed >= 0 && speed < AcquisitionSpeedCount ? speed : -1);
        Acquisition.Edit_FileName->setText(
            QString::fromStdString(ini.ReadString(options::Section, options::FileName, "data.csv")));
        Acquisition.Checkbox_SaveDate->setChecked(ini.ReadBool(options::Section, options::SaveDate, true));
        Acquisition.Checkbox_SaveTime->setChecked(ini.ReadBool(options::Section, options::SaveTime, true));
        Acquisition.Checkbox_SaveDataCnt->setChecked(ini.ReadBool(options::Section, options::SaveDataCnt, true));
        Acquisition.Checkbox_SaveOutput->setChecked(ini.ReadBool(options::Section, options::SaveOutputs, true));
        Acquisition.Checkbox_DIN->setChecked(ini.ReadBool(options::Section, options::DinTrigger, false));
        Connection.siLangCombo1->setCurrentIndex(lang::LanguageIndexFromSetting(
            ini.ReadInteger(options::Section, options::Language, 1), Connection.siLangCombo1->count()));
        // Called by hand because a combo box does not signal a change when the restored index
        // equals the one it already has; the translator would then keep its previous language.
        siLangCombo1Change();
        Tests->load(ini);
    }

    // Adds "1" to "99" only; "0" has to be in the list beforehand for an item's index to equal its
    // level.
    for (int level = 1; level < FilterLevels; ++level) {
        Settings.ComboBoxFilter->addItem(QString::number(level));
    }
    for (int address = 2; address <= ModbusAddresses; ++address) {
        Settings.ComboBoxModbusAddress->addItem(QString::number(address));
    }

    // Holds until the first configuration message, when showConfiguration replaces it with the
    // meter's own number of places.
    DecimalPlaces = 3;
    LiveMeasurement.DataLive = 1;

    // Recording on the trigger input and recording at a chosen speed exclude each other, so the
    // speed list is locked when the restored options select the trigger.
    if (Acquisition.Checkbox_DIN->isChecked()) {
        Acquisition.ComboBox_AcquistionTime->setEnabled(false);
    }

    const QString infoLines[] = {
        QStringLiteral(" "),
        QStringLiteral("TZ480K-PC ver.:") + QString::fromLatin1(ProgramVersion),
        QStringLiteral(" "),
        QStringLiteral("Oprogramowanie TZ480K-PC służu do konfiguracji i akwizycji danych ze wskaźnika TZ480K "
                       "przeznaczonego od odczytu siły z tensometrycznych czujników siły ."),
        QStringLiteral(" "),
        QStringLiteral("Najnowsze wersje oprogramowania znajdziesz na ") + QString::fromLatin1(InfoWebAddress),
    };
    for (const QString& line : infoLines) {
        Info.Memo_Info->appendPlainText(line);
    }
    Info.Memo_Info->appendPlainText(QStringLiteral("Plik ustawień: ") + QDir::toNativeSeparators(ConfigPath));
}

// Writes the page options back under the keys FormCreate reads. Any exception ends the saving,
// shows a box and returns false, so the options after the failing one are not written by this
// call.
bool TForm1::FormClose() {
    try {
        inifile::IniFile ini(ConfigPath.toStdString());
        ini.WriteBool(options::Section, options::Acquisition, Acquisition.Checkbox_Acquistion->isChecked());
        // With no speed selected this stores -1, which FormCreate's range check turns back into no
        // selection.
        ini.WriteInteger(options::Section, options::AcquisitionSpeed,
                         Acquisition.ComboBox_AcquistionTime->currentIndex());
        ini.WriteBool(options::Section, options::SaveDate, Acquisition.Checkbox_SaveDate->isChecked());
        ini.WriteBool(options::Section, options::SaveTime, Acquisition.Checkbox_SaveTime->isChecked());
        ini.WriteBool(options::Section, options::SaveDataCnt, Acquisition.Checkbox_SaveDataCnt->isChecked());
        ini.WriteBool(options::Section, options::SaveOutputs, Acquisition.Checkbox_SaveOutput->isChecked());
        ini.WriteBool(options::Section, options::DinTrigger, Acquisition.Checkbox_DIN->isChecked());
        ini.WriteInteger(options::Section, options::Language, Connection.siLangCombo1->currentIndex());
        Tests->save(ini);
    } catch (const inifile::IniWriteError& e) {
        // The user needs the reason to mend it: a folder where the file should be, no access, a full disk.
        showErrorBox(QString::fromUtf8(e.what()) +
                     (e.reason().empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(e.reason())));
        return false;
    } catch (const std::exception& e) {
        showErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A folder that stays read-only must not keep the user from closing: the error box tells what was
    // not saved, and the window closes all the same.
    FormClose();
    // Records still buffered or waiting reach the file now, while a failure can still be shown.
    if (!acquisition_->finishAtExit()) {
        showErrorBox(acquisition_->failureText());
    }
    // Asked separately from the acquisition, so a failure in one file does not keep the other from
    // being finished, and each failure gets its own box.
    if (!Tests->finishAtExit()) {
        showErrorBox(Tests->runsFileFailure());
    }
    event->accept();
}

void TForm1::bindPageKeys() {
    // Ctrl+Tab and Ctrl+Shift+Tab go round the pages from wherever the focus is (a table or a text box would
    // keep the keys to itself otherwise). Shift+Tab arrives as Backtab on some systems: both are taken.
    const auto step = [this](int by) {
        const int count = PageControl1->count();
        // Adding count keeps the dividend from going negative, since the C++ remainder takes its
        // sign. With 6 pages, stepping back from page 0 gives (0 - 1 + 6) % 6 = 5, and stepping on
        // from page 5 gives 12 % 6 - 6 % 6 = 0.
        PageControl1->setCurrentIndex((PageControl1->currentIndex() + by + count) % count);
    };
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    // step is copied into the handler because the local one ends with this function; the copy
    // needs only the window pointer it captured.
    connect(next, &QShortcut::activated, this, [step] { step(1); });
    auto* previous = new QShortcut(this);
    previous->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_Backtab)});
    connect(previous, &QShortcut::activated, this, [step] { step(-1); });
}

void TForm1::siLangCombo1Change() {
    // The list counts from 0 and the translator's languages from 1, so the first item activates
    // language 1.
    siLang1->setActiveLanguage(Connection.siLangCombo1->currentIndex() + 1);
}

// ---------------------------------------------------------------- device discovery

void TForm1::setConnectionState(const char* panelKey, const char* statusKey, std::uint32_t colour) {
    // The status bar and the connection page take separate text keys, since the same state may be
    // worded differently in the two places. Texts are looked up at the moment of the call, in the
    // language then active.
    StatusBar->setPanelText(1, GetTextOrDefault(QString::fromLatin1(panelKey)));
    Connection.USBCOM_Status->setText(GetTextOrDefault(QString::fromLatin1(statusKey)));
    QPalette palette = Connection.USBCOM_Status->palette();
    // Base is the role a text field fills its background with; the rest of the palette is kept by
    // changing a copy.
    palette.setColor(QPalette::Base, rgb(colour));
    Connection.USBCOM_Status->setPalette(palette);
}

// Runs once for each listed device and marks the link as not connected. A usable meter must
// therefore be taken up after the listing, as JvHidDeviceController1DeviceChange does, or its
// state would be overwritten.
void TForm1::JvHidDeviceController1Enumerate(const device::ListedDevice& listed, device::HidDevice* claimed) {
    ListBox1->addDevice(QString::fromStdString(listed.name), claimed);
    setConnectionState("IDS_38", "IDS_38", NotConnectedColour);
    Link.DeviceReady = 0;
}

void TForm1::JvHidDeviceController1DeviceChange() {
    // The list and Link both hold pointers to claimed devices, so they are emptied before pass()
    // releases those devices.
    ListBox1->clearDevices();
    Link.MeterDevice = nullptr;
    // Releases every device first to last, claims each afresh and takes each meter up in turn: the last wins.
    const device::LinkSelection& found = meterLink_->pass();
    if (found.state == device::LinkState::NoHidDevice) {
        takeNoHidDeviceOutcome();
        Tests->endOfStream();  // an open run ends with the meter, incomplete
        return;
    }
    // Each meter overwrites the outcome of the one before it. If the first of two is accessible
    // and the second is not, DeviceReady goes from 255 to 0 and the link ends as not connected.
    for (const std::size_t meter : found.meters) {
        Link.MeterDevice = meterLink_->claim(meter);
        Link.MeterDevice->HasReadWriteAccess() ? takeConnectedOutcome() : takeNoAccessOutcome();
    }
    // Tested after the loop, so an open test run is ended only when the final outcome is no usable
    // meter, not when an earlier one in the list was refused.
    if (Link.DeviceReady != Connected) {
        Tests->endOfStream();
    }
}

void TForm1::takeConnectedOutcome() {
    // The data handler is installed before the configuration is requested, so the answer finds a
    // receiver. It captures the window, which is why the destructor releases the link while the
    // window's members still exist.
    Link.MeterDevice->SetDataEvent([this](device::HidDevice* HidDev, std::uint8_t ReportID,
                                          std::span<const std::uint8_t> Data) { DeviceData(HidDev, ReportID, Data); });
    setConnectionState("IDS_42", "IDS_43", ConnectedColour);
    Link.DeviceReady = Connected;
    (void)device::RequestConfiguration(*Link.MeterDevice);
    (void)device::RequestConfiguration(*Link.MeterDevice);
}

void TForm1::takeNoAccessOutcome() {
    // Removes the data handler, so this device no longer feeds DeviceData.
    Link.MeterDevice->SetDataEvent(nullptr);
    setConnectionState("IDS_38", "IDS_41", NotConnectedColour);
    Link.DeviceReady = 0;
    // With DataLive at 0, the next display tick puts out the acquisition lamp; the next
    // measurement message sets it back to 1.
    LiveMeasurement.DataLive = 0;
}

void TForm1::takeNoHidDeviceOutcome() {
    // Unlike takeNoAccessOutcome, this touches no device: Link.MeterDevice is null here.
    setConnectionState("IDS_38", "IDS_41", NotConnectedColour);
    Link.DeviceReady = 0;
    LiveMeasurement.DataLive = 0;
}

void TForm1::Button_RefreshClick() {
    // Only asks. The page is refreshed when the answer reaches DeviceData and goes on to
    // showConfiguration.
    sendSingleByteCommand(device::CmdReadConfig);
}

// ---------------------------------------------------------------- report protocol

void TForm1::sendSingleByteCommand(std::uint8_t code) {
    // The buffer is shared by the one-byte commands; only its first byte is sent, so whatever
    // follows it does not matter.
    Link.CommandBuffer[0] = code;
    SendCommand(std::span(Link.CommandBuffer).first(1));
}

void TForm1::SendCommand(std::span<const std::uint8_t> command) {
    // Without a connected meter the command is dropped silently, so callers need no check of their
    // own. Both conditions matter, as a refused meter leaves a non-null pointer with DeviceReady
    // at 0.
    if (Link.DeviceReady != Connected || !Link.MeterDevice) {
        return;
    }
    try {
        // The meter's answer, if any, arrives as a message; a failed write is not reported.
        (void)device::WriteCommand(*Link.MeterDevice, command);
    } catch (...) {
        // A failing link goes no further than here.
    }
}

// Sorts a message by its first byte. A configuration is handled completely here and returns;
// anything else is interpreted by the device layer as a measurement, an acknowledgement or
// something to ignore.
void TForm1::DeviceData(device::HidDevice* HidDev, std::uint8_t, std::span<const std::uint8_t> Data) {
    if (Data.empty()) {
        return;
    }
    // Stored before the message is dispatched, because the acquisition tick takes no argument and
    // the time must already belong to this message. Without a device the current time serves.
    MessageArrival = HidDev ? HidDev->Arrival() : device::ReportArrival::now();
    const std::span message = Data;
    const std::uint8_t code = Data[0];
    if (code == device::CmdReadConfig) {
        // A message too short to hold all its fields is ignored as a whole.
        if (const auto meter = config::DecodeConfigMessage(message)) {
            showConfiguration(*meter);
            Tests->setRatedCapacity(meter->trA);
        }
        return;
    }
    // Writes the decoded values into LiveMeasurement, which the measurement branch then reads.
    const device::IncomingMessage incoming = device::InterpretMessage(message, LiveMeasurement);
    if (incoming.kind == device::MessageKind::Measurement) {
        LiveMeasurement.DataLive = 1;
        // Wall-clock milliseconds since the epoch, worked out once so that the chart and the tests
        // store the same time for the same measurement.
        const std::int64_t arrivalMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(MessageArrival.wall.time_since_epoch()).count();
        Chart->recordMeasurement(arrivalMs, LiveMeasurement.CurrentValue, LiveMeasurement.StatusBits);
        Tests->takeMeasurement(LiveMeasurement.CurrentValue, LiveMeasurement.StatusBits, arrivalMs);
        // Recording is driven by each arriving measurement, not by the display timer, so values
        // between two refreshes are still offered to it.
        AcquisitionTick();
        return;
    }
    if (incoming.kind == device::MessageKind::Acknowledgement) {
        const device::Acknowledgement& ack = incoming.acknowledgement;
        StatusBar->setPanelText(
            0, GetTextOrDefault(QString::fromLatin1(ack.textKey.data(), static_cast<qsizetype>(ack.textKey.size()))));
        // Some acknowledgements mean the shown settings may be out of date. The reply comes back
        // as a configuration message, which returns early above and so cannot start another
        // request.
        if (ack.requestsConfig) {
            sendSingleByteCommand(device::CmdReadConfig);
        }
    }
}

void TForm1::showConfiguration(const config::MeterConfig& meter) {
    // Set first, since both the version text and the trigger check below use it.
    FirmwareVersion = config::FirmwareVersionOf(meter.firmware);
    Connection.USBCOM_Status->setText(GetTextOrDefault(QStringLiteral("IDS_46")) +
                                      QString::fromStdString(config::VersionText(FirmwareVersion, Separators)));
    // Once offered, recording on the trigger input stays offered, whatever a later message reports.
    if (config::OffersDinTrigger(FirmwareVersion)) {
        Acquisition.Checkbox_DIN->setVisible(true);
    }
    // The decimal places come from the meter and are kept for later use: the display formats its
    // values with them and saving a settings group passes them on.
    DecimalPlaces = ShowConfiguration(Settings, meter, Separators);
    Chart->setThresholds(Thresholds{meter.P1, meter.P2, meter.P3H});
}

void TForm1::ButtonResetMinMaxClick() {
    sendSingleByteCommand(device::CmdResetMinMax);
}

// ---------------------------------------------------------------- settings page

void TForm1::Btn_SavePKClick() {
    saveSettingsGroup(config::SaveGroup::Relays);
}
void TForm1::Btn_SaveMeasureClick() {
    saveSettingsGroup(config::SaveGroup::Measure);
}
void TForm1::Btn_SaveRS485Click() {
    saveSettingsGroup(config::SaveGroup::RS485);
}
void TForm1::Btn_SaveOthersClick() {
    saveSettingsGroup(config::SaveGroup::Others);
}

// The save buttons differ only in the group they pass. The command is prepared from the page's
// fields, with the dialogs at hand; when none results, nothing is sent.
void TForm1::saveSettingsGroup(config::SaveGroup group) {
    const auto command =
        PrepareSettingsSave(Settings, {this, services_.dialogs, *siLang1}, group, DecimalPlaces, Separators);
    if (!command) {
        return;
    }
    SendCommand(*command);
}

void TForm1::Button_FactorSettingsClick() {
    // The reset byte goes out only after the user has agreed.
    if (ConfirmFactoryReset({this, services_.dialogs, *siLang1})) {
        sendSingleByteCommand(device::CmdFactoryReset);
    }
}

// ---------------------------------------------------------------- display and acquisition

void TForm1::DisplayTimerTimer() {
    // This only raises the request flag; the tick count is used again below for the flashing of
    // the save lamp.
    if (measure::CountTickForCloseRequest(DisplayTicks)) {
        AcquisitionState.LogCloseRequest = 1;
    }
    // What the log file's writer has done since the last tick: the record lamp lights for records that
    // reached the file, not for records merely taken.
    acquisition_->takeWriterNews();
    tellLostReports();
    // One frame is computed from the live state and feeds the labels, lamps and bars below, so
    // they show the same measurement.
    const measure::DisplayFrame frame = measure::ComputeDisplayFrame(LiveMeasurement, DecimalPlaces, Separators);
    setRelayLamp(Measure.Label_PK1, frame.pk1On);
    setRelayLamp(Measure.Label_PK2, frame.pk2On);
    Measure.DIN1->setLit(frame.din1Lit);
    Measure.LED_display->setText(QString::fromStdString(frame.value));
    Measure.MinVal->setText(QString::fromStdString(frame.minimum));
    Measure.MaxVal->setText(QString::fromStdString(frame.maximum));
    Measure.ProgressBarVal->setPosition(frame.barPosition);
    Measure.Label_Vout->setText(QString::fromStdString(frame.outputVoltage));
    Measure.Progress_Vout->setPosition(frame.voltagePosition);
    // The rule takes the lamp's present state and returns the next one, so it has to run after
    // takeWriterNews, which may just have lit the lamp.
    Acquisition.LED_data_save->setLit(measure::ApplySaveLedFlashRule(
        DisplayTicks, Acquisition.LED_data_save->isLit(), Acquisition.ComboBox_AcquistionTime->currentIndex(),
        Acquisition.Checkbox_DIN->isChecked()));
    if (LiveMeasurement.DataLive == 0) {
        Acquisition.LED_acq_active->setLit(false);
    }
    Chart->DisplayTick();
    Tests->DisplayTick();
}

void TForm1::tellLostReports() {
    const device::HidDevice* meter = Link.MeterDevice;
    // The device's counter is compared with what was already counted for that device. A change of
    // meter, including to none, restarts the comparison at 0 while the window's total goes on.
    if (meter != lostCountedFor_) {
        lostCountedFor_ = meter;
        lostCounted_ = 0;
    }
    if (!meter) {
        return;
    }
    const std::uint64_t lost = meter->LostReports();
    // The counts are unsigned, so a smaller one must be caught before subtracting. With 7 counted
    // and 2 reported, the difference would wrap to a huge number; restarting at 0 adds 2.
    if (lost < lostCounted_) {
        lostCounted_ = 0;  // another device at the same address
    }
    if (lost == lostCounted_) {
        return;
    }
    // Only the increase is added: if 5 were counted and the device now reports 8, the total grows
    // by 3. The status bar shows that total across all meters.
    ReportsLost += lost - lostCounted_;
    lostCounted_ = lost;
    StatusBar->setPanelText(0, GetTextOrDefault(QStringLiteral("IDS_74")).arg(ReportsLost));
}

void TForm1::setRelayLamp(QLabel* lamp, bool on) {
    const QString caption = on ? QStringLiteral("ON") : QStringLiteral("OFF");
    // Caption and colour must both match to skip the update, so a lamp with the right word in the
    // wrong colour is still repainted.
    if (lamp->text() == caption &&
        lamp->palette().color(QPalette::Window) == rgb(on ? RelayOnColour : NotConnectedColour)) {
        return;  // the display timer calls this at every tick; the lamp changes seldom
    }
    lamp->setText(caption);
    QPalette palette = lamp->palette();
    palette.setColor(QPalette::Window, rgb(on ? RelayOnColour : NotConnectedColour));
    lamp->setPalette(palette);
}

// This and the handlers below pass straight on to the acquisition binding, which holds the
// recording logic; DeviceData calls this one for every measurement.
void TForm1::AcquisitionTick() {
    acquisition_->AcquisitionTick();
}
void TForm1::waitForLogFile() {
    acquisition_->waitForLogFile();
}
void TForm1::Checkbox_AcquistionClick() {
    acquisition_->Checkbox_AcquistionClick();
}
void TForm1::Checkbox_DINClick() {
    acquisition_->Checkbox_DINClick();
}
void TForm1::Button_SaveFilePathClick() {
    acquisition_->Button_SaveFilePathClick();
}

}  // namespace tz::app

namespace tz::app {

// Opens a recorded file with the settings now in use on the pages. With no unit selected an empty
// symbol is passed. The result is null when no review window could be opened, and callers must
// check for that.
ReviewWindow* TForm1::OpenLog(const QString& path) {
    ReviewWindow* review = ReviewWindow::Open(
        {services_.dialogs, *siLang1,
         Settings.ComboBox_Unit->currentIndex() >= 0 ? UnitSymbol(Settings.ComboBox_Unit->currentText()) : QString(),
         Separators, Tests->detectorSettings(), Tests->batch().limits(), Tests->batch().resultLimits(),
         Tests->setups()},
        path, this);
    if (review != nullptr) {
        review->show();
    }
    return review;
}

}  // namespace tz::app

namespace tz::app {

// Brings a window to the front for a later start of the program and returns its title. An empty
// path means this window; an empty answer means that no window was raised.
QString TForm1::ShowRequested(const QString& path) {
    QWidget* shown = this;
    if (!path.isEmpty()) {
        // A file that cannot be read gets its box after the answer: the later start waits for no one.
        userfile::UserFileReader probe;
        // The probe only tests whether the file opens; OpenLog reads it afresh, and can still
        // fail, hence the null check below.
        if (!probe.open(path.toStdString()).ok()) {
            // A zero delay runs this once control is back in the event loop, after the answer has
            // been returned. The path is copied, and the call is dropped if the window is
            // destroyed first.
            QTimer::singleShot(0, this, [this, path] { (void)OpenLog(path); });
            return QString();
        }
        shown = OpenLog(path);
        if (shown == nullptr) {
            return QString();
        }
    } else if (isMinimized()) {
        showNormal();
    }
    // Raising changes the stacking order and activating asks for the keyboard focus; one does not
    // imply the other.
    shown->raise();
    shown->activateWindow();
    return shown->windowTitle();
}

}  // namespace tz::app
