/*
 * Runs the form against a scripted device backend and checks what a connection pass and incoming
 * reports leave behind: status text and colour, panels, device list, link state and the reports
 * written out. A test adds its devices first; start() then creates the form and lets it settle, so
 * the first pass finds them, and reports fed afterwards reach the window's data handler. The
 * backend records writes by device path, which shows which meter got a request. A meter that
 * connects normally has already received two configuration requests, so later write counts start
 * from there.
 */
#include "device/protocol.h"
#include "device/simulated_backend.h"
#include "fake_backend.h"
#include "form_fixture.h"
#include "report_delivery.h"

#include <QListWidget>

#include <chrono>
#include <thread>

using namespace tz;
using tz::test::FakeBackend;
using tz::test::fakeDevice;
using tz::test::processEventsUntil;

namespace {

// Read by QColor::fromRgb as 0xRRGGBB, so this one is red 253, green 124, blue 102.
constexpr unsigned Red = 0xFD7C66;
constexpr unsigned Green = 0xAFD887;

// Compared byte for byte with what the form writes, so the 63 bytes after the report id and the
// code must be zero as well.
std::vector<std::uint8_t> configRequest() {
    std::vector<std::uint8_t> r(65, 0);
    r[0] = 0x01;
    r[1] = 0x1E;
    return r;
}

// The code sits at index 1 because index 0 holds the report id. Tests that need a payload fill it
// in from index 2 on.
std::vector<std::uint8_t> message(std::uint8_t code, std::uint8_t reportId = 0x01) {
    std::vector<std::uint8_t> r(65, 0);
    r[0] = reportId;
    r[1] = code;
    return r;
}

class DeviceLinkTest : public test::FormFixture {
protected:
    FakeBackend backend;

    // Devices meant for the first pass must be added before this call, since settle() is what lets
    // that pass run; createForm alone leaves the design text in the status box.
    void start() {
        createForm(backend);
        settle();
    }
    // Feeds one report and returns once the window's data handler has handled it.
    void deliver(const std::string& path, std::vector<std::uint8_t> report) {
        test::DeliverToWindow(backend, *form, path, std::move(report));
    }
};

TEST_F(DeviceLinkTest, BeforeTheFirstPassTheStatusBoxShowsItsDesignText) {
    createForm(backend);
    EXPECT_EQ(status(), QStringLiteral("USBCOM_Status"));
    EXPECT_EQ(form->Link.DeviceReady, 0);
}

struct OutcomeCase {
    const char* name;
    std::vector<FakeBackend::Device> devices;
    const char* status;
    const char* panel;
    unsigned colour;
    // 255 once a meter is connected, 0 otherwise.
    std::uint8_t deviceReady;
    // An expected 1 therefore means the pass left the flag alone, and 0 means the pass cleared it.
    std::uint8_t dataLive;  // DataLive starts at 1
    // Parallel to devices: entry i counts the writes to device i, so both lists need the same
    // length.
    std::vector<int> configRequestsPerDevice;
};

class OutcomeTest : public DeviceLinkTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, PassEndsInTheExpectedState) {
    const OutcomeCase& c = GetParam();
    for (const auto& d : c.devices) {
        backend.add(d, false);
    }
    start();
    EXPECT_EQ(status(), QString::fromUtf8(c.status));
    EXPECT_EQ(panel(1), QString::fromUtf8(c.panel));
    EXPECT_EQ(statusColour(), QColor::fromRgb(c.colour));
    EXPECT_EQ(form->Link.DeviceReady, c.deviceReady);
    EXPECT_EQ(form->LiveMeasurement.DataLive, c.dataLive);
    EXPECT_EQ(form->ListBox1->count(), static_cast<int>(c.devices.size()));
    for (std::size_t i = 0; i < c.devices.size(); ++i) {
        // Writes are looked up by path, so the devices of one case need different paths.
        SCOPED_TRACE(c.devices[i].info.path);
        const auto written = backend.written(c.devices[i].info.path);
        EXPECT_EQ(written.size(), static_cast<std::size_t>(c.configRequestsPerDevice[i]));
        // The count alone would accept any report; this also rules out other commands during the
        // pass.
        for (const auto& report : written) {
            EXPECT_EQ(report, configRequest());
        }
    }
}

// An empty product string forces the list to fall back on the ids. Both ids are short, so the
// expected text also shows the padding to four hex digits: 0xA5 becomes 00A5 and 0x7 becomes 0007.
FakeBackend::Device noName(const std::string& path) {
    auto d = fakeDevice(path, "");
    d.info.vendorId = 0xA5;
    d.info.productId = 0x7;
    return d;
}

// The product name must match exactly: another case or a trailing space leaves the device an
// ordinary one. "Disconnected" stands for devices without a meter and keeps DataLive at 1, while
// "No connection" covers both an empty list and a meter that can't be accessed, and clears it.
// With several meters the later one decides: in the last case m1 gets its two requests, yet m2
// without access still ends the pass with DeviceReady 0.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeTest,
    ::testing::Values(OutcomeCase{"NoHidDevice", {}, "No connection", "Disconnected", Red, 0, 0, {}},
                      OutcomeCase{"OtherDevicesOnly",
                                  {fakeDevice("k", "Keyboard"), fakeDevice("m", "Mouse")},
                                  "Disconnected",
                                  "Disconnected",
                                  Red,
                                  0,
                                  1,
                                  {0, 0}},
                      OutcomeCase{"NamesThatOnlyLookLikeTheMeter",
                                  {fakeDevice("a", "tz480-k"), fakeDevice("b", "TZ480-K "), noName("c")},
                                  "Disconnected",
                                  "Disconnected",
                                  Red,
                                  0,
                                  1,
                                  {0, 0, 0}},
                      OutcomeCase{"MeterWithoutAccess",
                                  {fakeDevice("k", "Keyboard"), fakeDevice("m", "TZ480-K", false)},
                                  "No connection",
                                  "Disconnected",
                                  Red,
                                  0,
                                  0,
                                  {0, 0}},
                      OutcomeCase{"MeterConnected",
                                  {fakeDevice("k", "Keyboard"), fakeDevice("m", "TZ480-K")},
                                  "Connected to TZ480K",
                                  "Connected",
                                  Green,
                                  255,
                                  1,
                                  {0, 2}},
                      OutcomeCase{"TwoMeters",
                                  {fakeDevice("m1", "TZ480-K"), fakeDevice("m2", "TZ480-K")},
                                  "Connected to TZ480K",
                                  "Connected",
                                  Green,
                                  255,
                                  1,
                                  {2, 2}},
                      OutcomeCase{"MeterWithAccessBeforeMeterWithout",
                                  {fakeDevice("m1", "TZ480-K"), fakeDevice("m2", "TZ480-K", false)},
                                  "No connection",
                                  "Disconnected",
                                  Red,
                                  0,
                                  0,
                                  {2, 0}}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceLinkTest, ADeviceWithoutProductStringIsListedByItsIds) {
    backend.add(noName("c"), false);
    start();
    ASSERT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->ListBox1->item(0)->text(), QStringLiteral("Device VID=00A5 PID=0007"));
    EXPECT_FALSE(form->ListBox1->isVisible());
}

// Both meters start with two writes. Code 0x91 from m1 changes the panel without asking for
// anything; 0x81 from m1 does cause a request, which goes to m2, so m1 stays at 2 and m2 rises to
// 3.
TEST_F(DeviceLinkTest, TwoMetersBothDeliverAndTheLaterOneGetsTheCommands) {
    backend.add(fakeDevice("m1", "TZ480-K"), false);
    backend.add(fakeDevice("m2", "TZ480-K"), false);
    start();
    EXPECT_EQ(form->Link.MeterDevice, form->ListBox1->deviceAt(1));
    deliver("m1", message(0x91));
    EXPECT_EQ(panel(0), QStringLiteral("MIN/MAX value reset"));
    deliver("m1", message(0x81));
    EXPECT_EQ(backend.written("m1").size(), 2u);
    EXPECT_EQ(backend.written("m2").size(), 3u) << "the answer's request goes to MeterDevice";
}

TEST_F(DeviceLinkTest, AcknowledgementsWriteTheirTextAndRequestTheConfigurationAgain) {
    struct Row {
        std::uint8_t code;
        const char* text;  // nullptr: the first panel keeps what it showed
        std::size_t requests;
    };
    const Row rows[] = {{0x81, "PK outputs settings saved", 1},
                        {0x82, "Measurements setting saved", 1},
                        {0x83, "RS485 settings saved", 1},
                        {0x92, "Factory settings restored", 1},
                        {0x91, "MIN/MAX value reset", 0},
                        {0x84, nullptr, 0},
                        {0x1E, nullptr, 0},
                        {0x55, nullptr, 0}};
    backend.add(fakeDevice("m", "TZ480-K"), false);
    start();
    // All rows run on one form, so each resets the panel to a marker text and takes its own write
    // count as the baseline; otherwise a text or request from the previous row could pass for this
    // one's.
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.code));
        form->StatusBar->setPanelText(0, QStringLiteral("before"));
        const auto before = backend.written("m").size();
        deliver("m", message(row.code));
        EXPECT_EQ(panel(0), row.text ? QString::fromUtf8(row.text) : QStringLiteral("before"));
        const auto written = backend.written("m");
        ASSERT_EQ(written.size(), before + row.requests);
        if (row.requests) {
            EXPECT_EQ(written.back(), configRequest());
        }
    }
}

TEST_F(DeviceLinkTest, MeasurementFillsLiveMeasurementWhateverTheReportId) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    start();
    // Already 1 after the connection, so it is cleared to prove that the report sets it again.
    form->LiveMeasurement.DataLive = 0;
    auto report = message(0x20, 0x05);
    report[2] = 0x07;
    // Writing the bit pattern keeps the floats exact, which is why they can be compared with ==
    // below. The value takes bytes 3 to 6 and the voltage bytes 23 to 26.
    device::WriteUInt32LE(device::FloatBits(1.0f), &report[3]);
    device::WriteUInt32LE(device::FloatBits(5.37f), &report[23]);
    deliver("m", report);
    EXPECT_EQ(form->LiveMeasurement.StatusBits, 0x07);
    EXPECT_EQ(form->LiveMeasurement.CurrentValue, 1.0f);
    EXPECT_EQ(form->LiveMeasurement.OutputVoltage, 5.37f);
    EXPECT_EQ(form->LiveMeasurement.DataLive, 1);

    // A report too short for the measurement changes nothing.
    auto shortReport = message(0x20);
    // Twenty bytes end before the voltage at byte 23. The status byte is present and set to 0, so
    // a handler that took the report in part would turn 0x07 into 0.
    shortReport.resize(20);
    shortReport[2] = 0;
    deliver("m", shortReport);
    EXPECT_EQ(form->LiveMeasurement.StatusBits, 0x07);
}

TEST_F(DeviceLinkTest, NothingIsWrittenWhileNotReadyEvenWithAMeterDevice) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    start();
    const auto before = backend.written("m").size();
    // Only the flag changes and the meter stays plugged in, so the flag by itself must hold back
    // both buttons. Setting it to 255 again lets the same click write one report with code 0x91.
    form->Link.DeviceReady = 0;
    form->Button_RefreshClick();
    form->ButtonResetMinMaxClick();
    EXPECT_EQ(backend.written("m").size(), before);
    form->Link.DeviceReady = 255;
    form->ButtonResetMinMaxClick();
    ASSERT_EQ(backend.written("m").size(), before + 1);
    EXPECT_EQ(backend.written("m").back()[1], 0x91);
}

// One meter reports no lengths at all and the other gives 1 as its second length, too little for a
// 65-byte command. Both still count as connected, so DeviceReady reaches 255 although nothing was
// written.
TEST_F(DeviceLinkTest, ACommandIsDroppedWhenTheOutputReportLengthCannotCarryIt) {
    auto meter = fakeDevice("m", "TZ480-K");
    meter.lengths = std::nullopt;
    backend.add(meter, false);
    auto tiny = fakeDevice("t", "TZ480-K");
    tiny.lengths = device::HidReportLengths{65, 1};
    backend.add(tiny, false);
    start();
    EXPECT_EQ(form->Link.DeviceReady, 255);
    EXPECT_TRUE(backend.written("m").empty());
    EXPECT_TRUE(backend.written("t").empty());
}

TEST_F(DeviceLinkTest, RefreshWhileNotConnectedChangesNothing) {
    backend.add(fakeDevice("k", "Keyboard"), false);
    start();
    const QString before = status();
    form->Button_RefreshClick();
    EXPECT_EQ(status(), before);
    EXPECT_TRUE(backend.written("k").empty());
}

TEST_F(DeviceLinkTest, UnplugAndReplugTheMeter) {
    backend.add(fakeDevice("k", "Keyboard"), false);
    backend.add(fakeDevice("m", "TZ480-K"), false);
    start();
    ASSERT_EQ(form->Link.DeviceReady, 255);
    form->LiveMeasurement.DataLive = 1;

    // The keyboard stays plugged in, so this pass ends in "Disconnected" and not in "No
    // connection".
    backend.remove("m");
    settle();
    EXPECT_EQ(status(), QStringLiteral("Disconnected"));
    EXPECT_EQ(panel(1), QStringLiteral("Disconnected"));
    EXPECT_EQ(form->Link.DeviceReady, 0);
    EXPECT_EQ(form->LiveMeasurement.DataLive, 1) << "kept while other devices remain";
    EXPECT_EQ(form->ListBox1->count(), 1);

    auto again = fakeDevice("m", "TZ480-K");
    // Same path but a new instance id, as for a device that was plugged in again.
    again.info.instanceId = "m#2";
    backend.add(again);
    settle();
    EXPECT_EQ(status(), QStringLiteral("Connected to TZ480K"));
    EXPECT_EQ(form->Link.DeviceReady, 255);
    // Exactly two requests, not four: the record for this path starts afresh with the new device,
    // and the replugged meter is asked for its configuration like a new one.
    EXPECT_EQ(backend.written("m"), (std::vector<std::vector<std::uint8_t>>{configRequest(), configRequest()}));

    // With the keyboard gone too the list is empty, which is the case that clears DataLive.
    backend.remove("k");
    backend.remove("m");
    settle();
    EXPECT_EQ(status(), QStringLiteral("No connection"));
    EXPECT_EQ(form->LiveMeasurement.DataLive, 0);
}

TEST_F(DeviceLinkTest, SimulatedMeterConnectsAndItsMeasurementsArrive) {
    auto sim = device::SimulatedHidBackend::withOneMeter();
    createForm(*sim);
    settle();
    // The meter's configuration message, once it has arrived, adds the firmware version.
    EXPECT_TRUE(status().startsWith(QStringLiteral("Connected to TZ480K"))) << qPrintable(status());
    EXPECT_EQ(statusColour(), QColor::fromRgb(Green));
    // Cleared first so that the wait can end only when a further measurement arrives, not on the
    // value left from connecting.
    form->LiveMeasurement.DataLive = 0;
    ASSERT_TRUE(processEventsUntil([&] { return form->LiveMeasurement.DataLive == 1; }));
    // Checks the whole round trip: the click sends the command, and the panel text appears only
    // when the meter's answer comes back.
    form->ButtonResetMinMaxClick();
    ASSERT_TRUE(processEventsUntil([&] { return panel(0) == QStringLiteral("MIN/MAX value reset"); }));
}

TEST_F(DeviceLinkTest, SimulatedBackendDrivesEveryOutcome) {
    device::SimulatedHidBackend sim;
    createForm(sim);
    settle();
    EXPECT_EQ(status(), QStringLiteral("No connection")) << "no HID device at all";
    EXPECT_EQ(form->LiveMeasurement.DataLive, 0);

    // The keyboard stays in until the end, so removing the meter later leads to "Disconnected" and
    // only removing the keyboard leads back to "No connection".
    const auto keyboard = sim.plug(device::SimulatedDeviceSpec{"Keyboard", 0x046D, 0xC31C});
    ASSERT_TRUE(processEventsUntil([&] { return status() == QStringLiteral("Disconnected"); }));

    auto lockedSpec = device::SimulatedHidBackend::meterSpec();
    lockedSpec.readWriteAccess = false;
    const auto locked = sim.plug(lockedSpec);
    ASSERT_TRUE(processEventsUntil([&] { return status() == QStringLiteral("No connection"); }));
    EXPECT_EQ(form->Link.DeviceReady, 0);
    // Without read and write access the meter is recognised but gets no configuration request.
    EXPECT_TRUE(sim.writtenReports(locked).empty());

    sim.unplug(locked);
    const auto meter = sim.plug(device::SimulatedHidBackend::meterSpec());
    ASSERT_TRUE(processEventsUntil([&] { return status().startsWith(QStringLiteral("Connected to TZ480K")); }));
    EXPECT_EQ(form->Link.DeviceReady, 255);
    EXPECT_EQ(sim.writtenReports(meter), (std::vector<std::vector<std::uint8_t>>{configRequest(), configRequest()}));
    form->LiveMeasurement.DataLive = 0;
    ASSERT_TRUE(processEventsUntil([&] { return form->LiveMeasurement.DataLive == 1; }));

    sim.unplug(meter);
    ASSERT_TRUE(processEventsUntil([&] { return status() == QStringLiteral("Disconnected"); }));
    EXPECT_EQ(form->Link.DeviceReady, 0);
    EXPECT_EQ(form->ListBox1->count(), 1) << "the keyboard is still there";
    sim.unplug(keyboard);
    ASSERT_TRUE(processEventsUntil([&] { return status() == QStringLiteral("No connection"); }));
}

}  // namespace

namespace {

// More reports than the reader's queue holds, while the window takes none: the loss is counted and told.
TEST_F(DeviceLinkTest, ReportsTheReadersQueueCouldNotHoldAreCountedAndToldInTheFirstPanel) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    start();
    ASSERT_NE(form->Link.MeterDevice, nullptr);
    constexpr int Extra = 616;
    // The queue fills to its capacity while the window takes nothing, so exactly Extra reports
    // find no room, whatever the capacity is.
    const int total = static_cast<int>(device::ReportReaderThread::DefaultQueueCapacity) + Extra;
    auto traffic = backend.traffic("m");
    // Taken under the lock because the reader works on another thread, and before feeding, so that
    // the wait below counts only this test's reports.
    const int takenBefore = [&] {
        std::lock_guard lock(traffic->mutex);
        return traffic->readsTaken;
    }();
    for (int i = 0; i < total; ++i) {
        backend.feed("m", message(0x20));
    }
    {
        // The window is busy: nothing is handed over while the reader reads them all.
        std::unique_lock lock(traffic->mutex);
        // wait_for releases the mutex while it waits, which lets the reader go on. Events must not
        // be processed here, or the window would empty the queue and fewer reports would be lost.
        ASSERT_TRUE(traffic->changed.wait_for(lock, std::chrono::seconds(60),
                                              [&] { return traffic->readsTaken == takenBefore + total; }));
    }
    // The backend counts a read as it hands the report over; the reader books it a moment later.
    device::HidDevice* meter = form->Link.MeterDevice;
    const auto booked = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Sleeps instead of processing events, for the same reason. If the deadline passes, the loop
    // just ends and the check of ReportsLost fails.
    while (meter->LostReports() < static_cast<std::uint64_t>(Extra) && std::chrono::steady_clock::now() < booked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Called directly, since waiting for the timer would need the event loop. It takes over the
    // device's loss count and puts the message in the first panel.
    form->DisplayTimerTimer();
    EXPECT_EQ(form->ReportsLost, static_cast<std::uint64_t>(Extra));
    EXPECT_EQ(panel(0), QStringLiteral("616 messages from the meter were lost: the program was too busy to take them"));
    // Now the window may catch up. Once everything read has been handed over, a second tick must
    // leave the total at 616 and not add the same loss again.
    ASSERT_TRUE(processEventsUntil([&] { return meter->ReportsHandedOver() == meter->ReportsRead(); }, 60000));
    form->DisplayTimerTimer();
    EXPECT_EQ(form->ReportsLost, static_cast<std::uint64_t>(Extra)) << "told once, not counted again";
}

}  // namespace
