// The window's construction: its frame and pages, the Chart and Tests pages with what they read of the
// window, and the handlers connected to their controls.
#include "app/window/tform1.h"

#include "acquisition/log_line.h"
#include "app/chart/page_chart.h"
#include "app/measure/acquisition_binding.h"
#include "app/options_keys.h"
#include "app/review/review_window.h"
#include "app/settings/settings_page_binding.h"
#include "app/testing/tests_binding.h"
#include "app/window/device_list_box.h"
#include "app/window/dialogs.h"
#include "app/window/status_bar.h"
#include "app/window/window_layout.h"
#include "device/meter_link.h"
#include "lang/translator.h"
#include "lang/window_relabel.h"
#include "widgets/flag_combo_box.h"
#include "widgets/flat_button.h"
#include "widgets/fonts.h"
#include "widgets/screen_fit.h"
#include "widgets/svg_pictures.h"

#include <QDir>
#include <QFileInfo>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace tz::app {

namespace {
constexpr int TabIconSize = 32;
}  // namespace

// Needs siLang1 set beforehand, as the strip is built from it. The controls created here are used
// by connectHandlers, buildChartPage and buildTestsPage, so this has to run before them.
void TForm1::buildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TZ480K-PC"));
    setFont(widgets::makeFont(QStringLiteral("MS Sans Serif"), 11));
    // A fixed frame with minimise but no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    move(DesignLeft, DesignTop);

    buildConnectionStrip(*this, *siLang1, Connection);

    // The strip's boxes end at y 41 and the tabs start at 48; they reach 48 + 609 = 657, one pixel
    // above the status bar, which runs from 658 to 677, the full ClientHeight. The width of 572 is
    // two more than the window's 570, so the right edge is cut off.
    PageControl1 = placed(new QTabWidget(this), "PageControl1", 0, 48, 572, 609);
    PageControl1->setIconSize(QSize(TabIconSize, TabIconSize));
    PageControl1->setFont(widgets::makeFont(QStringLiteral("Tahoma"), 11));  // the tab captions
    // The page starts without a parent; addTab hands it to the tab widget, which owns it from then
    // on. Tabs stand in the order of these calls.
    const auto addPage = [this](const QString& caption, const char* icon) {
        auto* page = new QWidget();
        PageControl1->addTab(page, widgets::svgIcon(QString::fromLatin1(icon), QSize(TabIconSize, TabIconSize)),
                             caption);
        return page;
    };
    buildMeasurePage(addPage(QStringLiteral("Pomiary"), ":/tab_measure.svg"), Measure, Acquisition);
    buildSettingsPage(addPage(QStringLiteral("Ustawienia"), ":/tab_settings.svg"), Settings);
    buildInfoPage(addPage(QStringLiteral("Info"), ":/tab_info.svg"), Info);
    PageControl1->setCurrentWidget(Measure.TabSheet_Measure);

    StatusBar = placed(new PanelStatusBar(this), "StatusBar", 0, 658, 570, 19);

    // A sibling created after the tab widget lies above it, which matters because this place is
    // inside the tab area. It is hidden explicitly, since showing the window would otherwise show
    // it too.
    ListBox1 = placed(new DeviceListBox(this), "ListBox1", 296, 56, 121, 97);
    ListBox1->setVisible(false);

    // Where the designed size or place does not fit the screen (a small one, or a desktop scaled to 150 or
    // 200 %), the window stays inside it and scrolls its content.
    new widgets::ScreenFit(*this, QSize(ClientWidth, ClientHeight), QPoint(DesignLeft, DesignTop));
}

// Runs after the controls, the device controller and the display timer exist: a connection from a
// null sender is not made, and its handler would then never run.
void TForm1::connectHandlers() {
    connect(JvHidDeviceController1, &device::HidDeviceController::DeviceChange, this,
            &TForm1::JvHidDeviceController1DeviceChange);
    connect(DisplayTimer, &QTimer::timeout, this, &TForm1::DisplayTimerTimer);
    connect(Connection.Button_Refresh, &QPushButton::clicked, this, &TForm1::Button_RefreshClick);
    connect(Measure.ButtonResetMinMax, &QPushButton::clicked, this, &TForm1::ButtonResetMinMaxClick);
    connect(Settings.Btn_SavePK, &QPushButton::clicked, this, &TForm1::Btn_SavePKClick);
    connect(Settings.Btn_SaveMeasure, &QPushButton::clicked, this, &TForm1::Btn_SaveMeasureClick);
    connect(Settings.Btn_SaveRS485, &QPushButton::clicked, this, &TForm1::Btn_SaveRS485Click);
    connect(Settings.Btn_SaveOthers, &QPushButton::clicked, this, &TForm1::Btn_SaveOthersClick);
    connect(Settings.Button_FactorSettings, &QPushButton::clicked, this, &TForm1::Button_FactorSettingsClick);
    // User choices only: setting the index from the settings file does not run the handler.
    connect(Connection.siLangCombo1, &QComboBox::activated, this, &TForm1::siLangCombo1Change);
    // clicked is not sent by setChecked, unlike toggled, so code can set these boxes without
    // running the handlers.
    connect(Acquisition.Checkbox_Acquistion, &QCheckBox::clicked, this, &TForm1::Checkbox_AcquistionClick);
    connect(Acquisition.Checkbox_DIN, &QCheckBox::clicked, this, &TForm1::Checkbox_DINClick);
    connect(Acquisition.Button_SaveFilePath, &QPushButton::clicked, this, &TForm1::Button_SaveFilePathClick);
}

// Needs the Measurements page in the tabs, and must come before buildTestsPage, which places its
// tab by Chart.
void TForm1::buildChartPage() {
    // The export writes the log's records, with the fields the log's check boxes choose, at each sample's time.
    auto formatRecord = [this](const history::Sample& sample, std::int32_t number) {
        // Gives local time and keeps the milliseconds: a timeMs ending in 250 puts 250 in the last
        // field of clock, whose values go by position from year to millisecond.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(sample.timeMs);
        const acquisition::ClockReading clock{at.date().year(),   at.date().month(),  at.date().day(), at.time().hour(),
                                              at.time().minute(), at.time().second(), at.time().msec()};
        // Read at each call, so a box changed between two exports counts for the next one. As
        // these are widgets, the formatter may only be called in the GUI thread.
        const acquisition::LogFields fields{
            Acquisition.Checkbox_SaveDate->isChecked(), Acquisition.Checkbox_SaveTime->isChecked(),
            Acquisition.Checkbox_SaveDataCnt->isChecked(), Acquisition.Checkbox_SaveOutput->isChecked()};
        return acquisition::BuildLogLine({clock, number, sample.value, sample.status, DecimalPlaces}, fields,
                                         Separators);
    };
    Chart = new ChartPage(
        {DecimalPlaces, Separators, Settings.ComboBox_Unit, services_.dialogs, *siLang1, std::move(formatRecord)});
    // With the Measurements page at index 0 the chart goes to 1, and the settings and info pages
    // move to 2 and 3. insertTab also takes ownership of Chart, which was created without a
    // parent.
    PageControl1->insertTab(PageControl1->indexOf(Measure.TabSheet_Measure) + 1, Chart,
                            widgets::svgIcon(QStringLiteral(":/tab_chart.svg"), QSize(TabIconSize, TabIconSize)),
                            QStringLiteral("Wykres"));
    connect(siLang1, &lang::Translator::activeLanguageChanged, Chart, &ChartPage::retranslate);
    connect(Chart, &ChartPage::openLogRequested, this, &TForm1::OpenLog);
}

// Chart must be in the tabs already: its index, 1, puts this tab at 2 and moves the settings and
// info pages to 3 and 4.
void TForm1::buildTestsPage() {
    TestsPage page = BuildTestsPage();
    PageControl1->insertTab(PageControl1->indexOf(Chart) + 1, page.TabSheet_Tests,
                            widgets::svgIcon(QStringLiteral(":/tab_tests.svg"), QSize(TabIconSize, TabIconSize)),
                            QStringLiteral("Testy"));
    // The callbacks capture only the window's pointer and reach StatusBar, Chart and the file name
    // when called, so a file name edited later is seen at the next call.
    Tests = new TestsBinding(
        page,
        {DecimalPlaces, Separators, Settings.ComboBox_Unit, FirmwareVersion, services_.dialogs, *siLang1,
         [this](const QString& text) { StatusBar->setPanelText(0, text); },
         [this] { return Acquisition.Edit_FileName->text(); },
         [this](std::int64_t timeMs, float peak, bool passed) { Chart->markRun(timeMs, peak, passed); },
         [this](std::int64_t timeMs, bool passed) { Chart->recolourRun(timeMs, passed); },
         [this](const QString& text) { StatusBar->setAlert(text, PanelStatusBar::AlertSource::RunsFile); },
         // The setups live beside the settings file, wherever that is.
         [this] {
             // Worked out at each call from the path text; the settings file need not exist. With
             // configPath empty and executableDir D:/tz/ the path is D:/tz/config.ini, and dir()
             // drops the file name to leave D:/tz. The plain joining relies on executableDir's
             // trailing separator.
             const QString config = services_.configPath.isEmpty()
                                        ? services_.executableDir + QStringLiteral("config.ini")
                                        : services_.configPath;
             return QFileInfo(config).dir().filePath(QString::fromLatin1(runs::SetupsFileName));
         },
         // The peak's limits in force as lines where the force is drawn.
         [this](const runs::Limits& limits) { Chart->setRunLimits(limits.low, limits.high); }},
        this);
    connect(siLang1, &lang::Translator::activeLanguageChanged, Tests, &TestsBinding::retranslate);
}

}  // namespace tz::app
