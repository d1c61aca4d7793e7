/*
 * Checks the settings page of the main window from two sides. One fixture connects a fake device
 * and feeds the window chosen configuration reports one at a time, so each expected text or index
 * can be tied to one message. The other runs the window against a simulated meter: a save goes out
 * as reports, the meter's parameters change, and its answer to a configuration request refills the
 * page. Answers arrive through the event loop, so the simulator tests wait for a visible effect
 * before checking what depends on it.
 */
#include "app/settings/settings_page_binding.h"
#include "device/meter_model.h"
#include "device/protocol.h"
#include "device/simulated_backend.h"
#include "fake_backend.h"
#include "form_fixture.h"
#include "report_delivery.h"
#include "widgets/flat_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace tz;
using tz::test::FakeBackend;
using tz::test::fakeDevice;
using tz::test::processEventsUntil;

namespace {

using Report = std::vector<std::uint8_t>;

// An input report carrying a configuration message of the model meter with the given parameters.
Report ConfigReport(const device::MeterConfig& p) {
    // A throwaway model meter encodes the parameters, so the tests need not know the field layout.
    // The leading 0x01 shifts the message by one, which puts its code at index 1.
    device::MeterModel meter;
    meter.setParameters(p);
    Report report{0x01};
    const auto message = meter.configurationMessage();
    report.insert(report.end(), message.begin(), message.end());
    return report;
}

// Index 0 is the leading 0x01, so the message code is the byte after it. at() throws on a report
// shorter than two bytes instead of reading past its end.
std::uint8_t CodeOf(const Report& report) {
    return report.at(1);
}

// The page driven by messages fed one by one.
class SettingsMessagesTest : public test::FormFixture {
protected:
    FakeBackend backend;

    // Creates the form, so a test that needs other separators or another configuration must set
    // them before calling this. A DeviceReady of 255 is the connected state that the tests start
    // from.
    void start() {
        backend.add(fakeDevice("m", "TZ480-K"), false);
        createForm(backend, configIni);
        settle();
        ASSERT_EQ(form->Link.DeviceReady, 255);
    }
    // Returns once the window's data handler has handled the report.
    void deliver(Report report) { test::DeliverToWindow(backend, *form, "m", std::move(report)); }
    // isHidden() reflects the check box's own state, so the answer does not depend on whether the
    // surrounding window or tab is on screen, as isVisible() would.
    bool dinShown() const { return !form->Acquisition.Checkbox_DIN->isHidden(); }

    // Passed to createForm() by start(); it stays empty unless a test fills it first.
    QByteArray configIni;
};

// The counters hang on the controls' own change signals and are connected after start(), so only
// the message can raise them. A count of zero, although the controls did change, means that
// filling the page lets none of these signals out; otherwise a received message could be taken for
// a user's edit.
TEST_F(SettingsMessagesTest, AMessageFillsEveryControlAndRunsNoHandler) {
    start();
    int handlerRuns = 0;
    const auto count = [&] { ++handlerRuns; };
    for (auto* list : {form->Settings.ComboBoxDisplay, form->Settings.ComboBoxModbusAddress,
                       form->Settings.ComboBox_Decp, form->Settings.ComboBox_Unit}) {
        QObject::connect(list, &QComboBox::currentIndexChanged, form.get(), count);
    }
    QObject::connect(form->Settings.Edit_P1, &QLineEdit::textChanged, form.get(), count);
    QObject::connect(form->Settings.CheckBox_Beep, &QCheckBox::toggled, form.get(), count);

    device::MeterConfig p;
    // The version is carried in hundredths: 160 is 1.60, shown without the trailing zero as "1.6".
    p.firmware = 160;
    p.LED = 7;
    p.BEP = 1;
    p.RS2 = 99;
    // RS1 is a position in the baud rate list, where 3 is 57600, whereas RS2 above is the address
    // itself, shown as "99".
    p.RS1 = 3;
    p.DP = 4;
    p.FILT = 55;
    p.MODE = 1;
    p.rAtE = 1;
    p.UnIt = 5;
    p.oFFs = 1234567.0f;
    p.tSE = 12345.678f;
    p.trA = 2147483647;
    p.P1 = -0.5f;
    p.P2 = 12.345f;
    p.P3H = 0.0f;
    p.ULO = -99999.0f;
    p.UHI = 0.0005f;
    deliver(ConfigReport(p));

    EXPECT_EQ(status(), QStringLiteral("Connected to TZ480K ver.1.6"));
    EXPECT_EQ(form->FirmwareVersion, 1.6f);
    EXPECT_TRUE(dinShown());
    EXPECT_EQ(form->Settings.ComboBoxDisplay->currentIndex(), 7);
    EXPECT_TRUE(form->Settings.CheckBox_Beep->isChecked());
    EXPECT_EQ(form->Settings.ComboBoxModbusAddress->currentText(), QStringLiteral("99"));
    EXPECT_EQ(form->Settings.ComboBoxBaudrate->currentText(), QStringLiteral("57600"));
    EXPECT_EQ(form->Settings.ComboBox_Decp->currentIndex(), 4);
    EXPECT_EQ(form->DecimalPlaces, 4);
    EXPECT_EQ(form->Settings.ComboBoxFilter->currentText(), QStringLiteral("55"));
    EXPECT_EQ(form->Settings.ComboBoxPKMode->currentIndex(), 1);
    EXPECT_EQ(form->Settings.ComboBox_Rate->currentIndex(), 1);
    EXPECT_EQ(form->Settings.ComboBox_Unit->currentIndex(), 5);
    // 1234567 has more than six integer digits, so the expected text keeps six significant digits
    // and switches to an exponent.
    EXPECT_EQ(form->Settings.Edit_Offset->text(), QStringLiteral("1.23457E6"));
    // The expected text also has six significant digits, 12345.7, here padded to four decimals and
    // grouped; the 0.678 of the input does not survive.
    EXPECT_EQ(form->Settings.Edit_TensSense->text(), QStringLiteral("12,345.7000"));
    // The largest signed 32-bit value must come through exactly. A detour through float would turn
    // it into 2147483648.
    EXPECT_EQ(form->Settings.Edit_TensRange->text(), QStringLiteral("2147483647"));
    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("-0.5"));
    EXPECT_EQ(form->Settings.Edit_P2->text(), QStringLiteral("12.345"));
    EXPECT_EQ(form->Settings.Edit_P3H->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Settings.Edit_ULO->text(), QStringLiteral("-99999"));
    EXPECT_EQ(form->Settings.Edit_UHI->text(), QStringLiteral("0.0005"));
    EXPECT_EQ(handlerRuns, 0);
}

// All steps run on one form, so their order matters. 149 comes once before 150, where the check
// box is still hidden, and once after it, where it has to stay; 150 is the first version in the
// table that shows it.
TEST_F(SettingsMessagesTest, FirmwareVersionsAndTheTriggerCheckBox) {
    start();
    struct Step {
        std::uint8_t firmware;
        const char* status;
        bool dinShown;
    };
    // Once shown, the check box stays, whatever a later message reports.
    const Step steps[] = {{0, "Connected to TZ480K ver.0", false},
                          {149, "Connected to TZ480K ver.1.49", false},
                          {150, "Connected to TZ480K ver.1.5", true},
                          {200, "Connected to TZ480K ver.2", true},
                          {149, "Connected to TZ480K ver.1.49", true}};
    for (const Step& step : steps) {
        // The cast makes the trace print a number; a std::uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(step.firmware));
        device::MeterConfig p;
        p.firmware = step.firmware;
        deliver(ConfigReport(p));
        EXPECT_EQ(status(), QString::fromLatin1(step.status));
        EXPECT_EQ(dinShown(), step.dinShown);
    }
}

TEST_F(SettingsMessagesTest, PolishStatusTextTakesTheRegionalSeparator) {
    // The decimal separator comes first, then the thousands separator. Both have to be in place
    // before start() creates the form.
    separators = {",", "\u00A0"};
    configIni = "[Options]\r\nLanguage=0\r\n";
    start();
    device::MeterConfig p;
    p.firmware = 150;
    p.tSE = 1234.5f;
    deliver(ConfigReport(p));
    EXPECT_EQ(status(), QStringLiteral("Polaczono z TZ480K ver.1,5"));
    EXPECT_EQ(form->Settings.Edit_TensSense->text(), QStringLiteral("1\u00A0234,5000"));
}

TEST_F(SettingsMessagesTest, DecimalPlacesAgreeWithTheListAfterEveryMessage) {
    start();
    EXPECT_EQ(form->DecimalPlaces, 3) << "before the first message";
    device::MeterConfig p;
    p.DP = 5;  // refused: the list keeps its first item, which still replaces the start-up value
    deliver(ConfigReport(p));
    EXPECT_EQ(form->Settings.ComboBox_Decp->currentIndex(), 0);
    EXPECT_EQ(form->DecimalPlaces, 0);
    p.DP = 2;
    deliver(ConfigReport(p));
    EXPECT_EQ(form->DecimalPlaces, 2);
    p.DP = -1;  // the byte 0xFF
    deliver(ConfigReport(p));
    // As a signed byte 0xFF is -1, which leaves the list with no selection. DecimalPlaces holds
    // the same byte unsigned, hence 255 below.
    EXPECT_EQ(form->Settings.ComboBox_Decp->currentIndex(), -1);
    EXPECT_EQ(form->DecimalPlaces, 255);
}

// Probes the length limit from both sides. With 43 bytes after the leading 0x01 nothing changes,
// not even the version in the status text; with 44 bytes the message is taken and P1 appears.
TEST_F(SettingsMessagesTest, AMessageTooShortForItsFieldsIsIgnored) {
    start();
    device::MeterConfig p;
    p.P1 = 42.0f;
    Report report = ConfigReport(p);
    report.resize(1 + 43);
    deliver(report);
    EXPECT_EQ(status(), QStringLiteral("Connected to TZ480K"));
    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("0"));
    EXPECT_EQ(form->DecimalPlaces, 3);
    // Built anew, because growing the cut report would append a zero byte rather than the one that
    // was cut off.
    report = ConfigReport(p);
    report.resize(1 + 44);
    deliver(report);
    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("42"));
}

TEST_F(SettingsMessagesTest, SavesWhileNotConnectedRewriteTheBoxesAndSendNothing) {
    start();
    // Only the form's flag is cleared; the fake device stays in the backend, so a report sent by
    // mistake would still show up in the count.
    form->Link.DeviceReady = 0;
    // Connecting may already have written reports, so the test compares counts instead of
    // expecting none.
    const auto before = backend.written("m").size();
    form->Settings.Edit_P1->setText(QStringLiteral("12.5"));
    form->Settings.Edit_ULO->setText(QStringLiteral("1e3"));
    form->Settings.Edit_UHI->setText(QStringLiteral("2000"));
    form->Btn_SavePKClick();
    form->Btn_SaveOthersClick();
    form->Btn_SaveRS485Click();
    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("12.500")) << "3 decimals until the first message";
    EXPECT_EQ(form->Settings.Edit_ULO->text(), QStringLiteral("1000"));
    EXPECT_EQ(backend.written("m").size(), before);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The page against the simulated meter: every save goes out, the meter answers, and the page refills.
class SettingsWithMeterTest : public test::FormFixture {
protected:
    std::unique_ptr<device::SimulatedHidBackend> sim = device::SimulatedHidBackend::withOneMeter();
    // Path of the single simulated meter, the key for every query to the simulator. Set in
    // SetUp().
    std::string meter;

    // Waiting for the meter's own range value makes sure a configuration has filled the page
    // before a test edits it. Without the wait, the first fill could overwrite a test's entries.
    void SetUp() override {
        meter = sim->enumerate().at(0).path;
        createForm(*sim);
        ASSERT_TRUE(
            processEventsUntil([&] { return form->Settings.Edit_TensRange->text() == QStringLiteral("1000"); }));
    }
    // The list keeps growing from the connection on, so tests note its size before an action and
    // look at what was added.
    std::vector<Report> written() const { return sim->writtenReports(meter); }
    // Lets the meter's answers, if any, arrive.
    static void idle() {
        // The condition never holds, so events are processed until the time limit. Needed before
        // checking that something did not happen, since a late answer would otherwise go
        // unnoticed.
        processEventsUntil([] { return false; }, 300);
    }
};

// P1 reads "500" although the meter uses 2 decimals: a refill writes the short form, while a save
// writes the box back with fixed decimals, as in "700.00" further down.
TEST_F(SettingsWithMeterTest, PageShowsTheMeter) {
    EXPECT_EQ(status(), QStringLiteral("Connected to TZ480K ver.1.6"));
    EXPECT_EQ(form->DecimalPlaces, 2);
    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("500"));
    EXPECT_EQ(form->Settings.Edit_TensSense->text(), QStringLiteral("2.0000"));
}

// The cases run in turn on one form and one meter, so earlier saves stay in effect. Each checks
// three things: what was sent, what the meter then holds, and what the page shows after the
// refill.
TEST_F(SettingsWithMeterTest, EverySaveRoundTripsThroughTheMeter) {
    struct Case {
        const char* name;
        std::function<void(app::TForm1&)> edit;
        void (app::TForm1::*click)();
        const char* ack;  // nullptr: the meter does not acknowledge
        std::function<void(const device::MeterConfig&)> meterHolds;
        // What the page shows once the meter's configuration has come back.
        std::function<bool(const app::TForm1&)> pageShows;
        // A box that the clicked save must leave alone, with the text the meter's value gives it.
        // P2 belongs to the relay group, so the relay case names Edit_UHI instead.
        QLineEdit* app::SettingsPage::*otherGroupsBox = &app::SettingsPage::Edit_P2;
        const char* otherGroupsMeterText = "800";
    };
    const Case cases[] = {
        {"relays",
         [](app::TForm1& f) {
             f.Settings.Edit_P1->setText(QStringLiteral("612.345"));
             f.Settings.ComboBoxPKMode->setCurrentIndex(1);
         },
         &app::TForm1::Btn_SavePKClick, "PK outputs settings saved",
         [](const device::MeterConfig& p) {
             EXPECT_EQ(p.P1, 612.345f);
             EXPECT_EQ(p.MODE, 1);
         },
         [](const app::TForm1& f) { return f.Settings.ComboBoxPKMode->currentIndex() == 1; },
         &app::SettingsPage::Edit_UHI, "1000"},
        {"measurement",
         [](app::TForm1& f) {
             // The fraction is cut off, not rounded: 2000.7 is stored as 2000 and comes back that
             // way.
             f.Settings.Edit_TensRange->setText(QStringLiteral("2000.7"));
             f.Settings.ComboBox_Decp->setCurrentIndex(3);
             f.Settings.ComboBox_Unit->setCurrentIndex(1);
         },
         &app::TForm1::Btn_SaveMeasureClick, "Measurements setting saved",
         [](const device::MeterConfig& p) {
             EXPECT_EQ(p.trA, 2000);
             EXPECT_EQ(p.DP, 3);
             EXPECT_EQ(p.UnIt, 1);
         },
         [](const app::TForm1& f) {
             return f.Settings.Edit_TensRange->text() == QStringLiteral("2000") && f.DecimalPlaces == 3;
         }},
        {"rs485",
         [](app::TForm1& f) {
             f.Settings.ComboBoxBaudrate->setCurrentIndex(4);
             // The address list starts at 1, so index 98 is address 99.
             f.Settings.ComboBoxModbusAddress->setCurrentIndex(98);
         },
         &app::TForm1::Btn_SaveRS485Click, "RS485 settings saved",
         [](const device::MeterConfig& p) {
             EXPECT_EQ(p.RS1, 4);
             EXPECT_EQ(p.RS2, 99);
         },
         [](const app::TForm1& f) {
             // The message's 4 is beyond what the page takes, so the list keeps showing 115200.
             return f.Settings.ComboBoxBaudrate->currentText() == QStringLiteral("115200") &&
                    f.Settings.ComboBoxModbusAddress->currentText() == QStringLiteral("99");
         }},
        {"others",
         [](app::TForm1& f) {
             f.Settings.Edit_ULO->setText(QStringLiteral("-5.0"));
             f.Settings.CheckBox_Beep->setChecked(false);
             f.Settings.ComboBoxDisplay->setCurrentIndex(9);
         },
         &app::TForm1::Btn_SaveOthersClick, nullptr,
         [](const device::MeterConfig& p) {
             EXPECT_EQ(p.ULO, -5.0f);
             EXPECT_EQ(p.BEP, 0);
             EXPECT_EQ(p.LED, 9);
         },
         [](const app::TForm1& f) { return f.Settings.Edit_ULO->text() == QStringLiteral("-5"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker text: an acknowledgement has to replace it, and where none is due it has to
        // survive.
        form->StatusBar->setPanelText(0, QStringLiteral("before"));
        c.edit(*form);
        // A value typed into another group is not saved, and the refill puts the meter's value back.
        QLineEdit* other = form->Settings.*c.otherGroupsBox;
        const QString otherMeterText = QString::fromLatin1(c.otherGroupsMeterText);
        other->setText(QStringLiteral("1"));
        const auto sentBefore = written().size();
        (form.get()->*c.click)();
        if (c.ack) {
            // Waits for both effects, since the acknowledgement can be shown before the
            // configuration that follows it has refilled the page.
            ASSERT_TRUE(processEventsUntil(
                [&] { return panel(0) == QString::fromLatin1(c.ack) && other->text() == otherMeterText; }));
            const auto sent = written();
            ASSERT_EQ(sent.size(), sentBefore + 2) << "the save, then the request for the configuration";
            EXPECT_EQ(CodeOf(sent.back()), 0x1E);
        } else {
            idle();
            EXPECT_EQ(panel(0), QStringLiteral("before"));
            EXPECT_EQ(other->text(), QStringLiteral("1")) << "no refill";
            ASSERT_EQ(written().size(), sentBefore + 1);
            // With no acknowledgement the page requests nothing by itself, so the refresh button
            // has to fetch the configuration.
            form->Button_RefreshClick();
            ASSERT_TRUE(processEventsUntil([&] { return other->text() == otherMeterText; }));
        }
        c.meterHolds(sim->parameters(meter));
        // A second answer to the requests made at connection may still be on its way and refill the page
        // with the values from before the save; the answer to the save's own request comes after it.
        EXPECT_TRUE(processEventsUntil([&] { return c.pageShows(*form); }));
    }
}

TEST_F(SettingsWithMeterTest, EditP1SaveAndTheMetersValueComesBack) {
    form->Settings.Edit_P1->setText(QStringLiteral("12.345"));
    // click() also covers the connection from the button to its handler, which a direct call of
    // Btn_SavePKClick() would skip.
    form->Settings.Btn_SavePK->click();
    // Checked before any events are processed, so this is the save's own rewrite. The rounding
    // affects only the text: the meter receives 12.345, and its answer restores the full value.
    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("12.35")) << "written back with the meter's 2 decimals";
    ASSERT_TRUE(processEventsUntil([&] { return panel(0) == QStringLiteral("PK outputs settings saved"); }));
    ASSERT_TRUE(processEventsUntil([&] { return form->Settings.Edit_P1->text() == QStringLiteral("12.345"); }));
    EXPECT_EQ(sim->parameters(meter).P1, 12.345f);
}

// The group's boxes are checked in order up to the first refusal. P1 passes and is rewritten, the
// empty P2 is refused, and P3H is never reached. Nothing goes out, not even the accepted P1.
TEST_F(SettingsWithMeterTest, ARefusedEntryTurnsItsBoxRedWarnsAndSendsNothing) {
    form->Settings.Edit_P1->setText(QStringLiteral("700"));
    form->Settings.Edit_P2->setText(QString());
    form->Settings.Edit_P3H->setText(QStringLiteral("abc"));
    const auto sentBefore = written().size();
    form->Settings.Btn_SavePK->click();

    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("700.00"));
    EXPECT_FALSE(app::IsMarkedRefused(form->Settings.Edit_P1));
    EXPECT_TRUE(app::IsMarkedRefused(form->Settings.Edit_P2));
    EXPECT_EQ(form->Settings.Edit_P3H->text(), QStringLiteral("abc")) << "not checked";
    EXPECT_FALSE(app::IsMarkedRefused(form->Settings.Edit_P3H));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Wrong character or improper uses a comma (try \",\" instead of \".\")"));
    EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("Parameter error"));
    EXPECT_EQ(dialogs.boxes[0].buttons, QMessageBox::Ok);
    EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Warning);
    idle();
    EXPECT_EQ(written().size(), sentBefore);

    // The box stays red through a refill and another group's save, until its own group takes it.
    form->Button_RefreshClick();
    // Getting a valid text through the refill does not clear the mark; only a save of the relay
    // group checks the box again.
    ASSERT_TRUE(processEventsUntil([&] { return form->Settings.Edit_P2->text() == QStringLiteral("800"); }));
    form->Btn_SaveRS485Click();
    ASSERT_TRUE(processEventsUntil([&] { return panel(0) == QStringLiteral("RS485 settings saved"); }));
    EXPECT_TRUE(app::IsMarkedRefused(form->Settings.Edit_P2));
    form->Btn_SavePKClick();
    EXPECT_FALSE(app::IsMarkedRefused(form->Settings.Edit_P2));
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST_F(SettingsWithMeterTest, AConfigurationMessageWhileTheWarningIsOpenRefillsThePageBehindIt) {
    device::MeterConfig changed = sim->parameters(meter);
    changed.P1 = 321.0f;
    changed.LED = 2;
    // The meter has to hold the new values too, so that any later answer from it agrees with the
    // injected report.
    sim->setParameters(meter, changed);
    // Runs inside Btn_SavePKClick() while the warning is open, so the locals captured by reference
    // are still alive.
    dialogs.whileOpen = [&] {
        sim->injectInputReport(meter, ConfigReport(changed));
        EXPECT_TRUE(processEventsUntil([&] { return form->Settings.Edit_P1->text() == QStringLiteral("321"); }));
    };
    form->Settings.Edit_P1->setText(QStringLiteral("700"));
    // The decimal separator here is the point, so "1,5" is refused and opens the warning.
    form->Settings.Edit_P2->setText(QStringLiteral("1,5"));
    const auto sentBefore = written().size();
    form->Btn_SavePKClick();
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    // P1 was accepted before P2 was refused, so writing the accepted text back after the box
    // closes would put "700.00" over the newer 321.
    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("321")) << "the refill is not overwritten after the box";
    EXPECT_EQ(form->Settings.Edit_P2->text(), QStringLiteral("800"));
    EXPECT_TRUE(app::IsMarkedRefused(form->Settings.Edit_P2));
    // The display setting is not part of the relay group, so this shows that the whole page was
    // refilled.
    EXPECT_EQ(form->Settings.ComboBoxDisplay->currentIndex(), 2);
    EXPECT_EQ(written().size(), sentBefore);
}

TEST_F(SettingsWithMeterTest, FactoryResetAsksFirst) {
    // Three values are moved away from the factory ones, so that a reset is visible in each of
    // them.
    device::MeterConfig changed = sim->parameters(meter);
    changed.P1 = 42.0f;
    changed.LED = 3;
    changed.trA = 5000;
    sim->setParameters(meter, changed);
    // Changing the simulator's parameters does not update the page; it has to ask for them.
    form->Button_RefreshClick();
    ASSERT_TRUE(processEventsUntil([&] { return form->Settings.Edit_P1->text() == QStringLiteral("42"); }));

    const auto sentBefore = written().size();
    dialogs.answer = QMessageBox::Cancel;
    form->Settings.Button_FactorSettings->click();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, QStringLiteral("Restore factory settings?"));
    EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("Settings"));
    EXPECT_EQ(dialogs.boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(dialogs.boxes[0].icon, QMessageBox::Question);
    // Gives a wrongly sent reset time to take effect before the count and the unchanged P1 are
    // checked.
    idle();
    EXPECT_EQ(written().size(), sentBefore);
    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("42"));

    dialogs.answer = QMessageBox::Ok;
    form->Button_FactorSettingsClick();
    ASSERT_TRUE(processEventsUntil([&] {
        return panel(0) == QStringLiteral("Factory settings restored") &&
               form->Settings.Edit_P1->text() == QStringLiteral("500");
    }));
    // The whole report is compared: 0x01, the reset code 0x92, then 63 zero bytes.
    Report reset(65, 0);
    reset[0] = 0x01;
    reset[1] = 0x92;
    // Indexed by the earlier count because further reports, such as a configuration request, may
    // follow the reset. The cancelled attempt added none, so this is the first one after the
    // confirmation.
    EXPECT_EQ(written().at(sentBefore), reset) << "the code alone";
    EXPECT_EQ(form->Settings.ComboBoxDisplay->currentIndex(), 5);
    EXPECT_EQ(form->Settings.Edit_TensRange->text(), QStringLiteral("1000"));
}

}  // namespace
