// The program against the virtual meter, inside the test VM (tests/vm/program_check runs it there):
// the window on the real Linux HID backend (hidapi on hidraw, hot-plug from udevd's events or, with no
// udevd running, from the hidraw nodes and the meter's reader), a meter
// behind /dev/uhid, and what each side sees of the other. Everything is awaited with generous limits:
// the VM is emulated and may be starved by a busy machine, so no test measures time.
#include "device/hid_device_controller.h"
#include "device/linux/linux_hid_backend.h"
#include "form_fixture.h"
#include "widgets/flat_button.h"

#include <QCheckBox>
#include <QColor>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tz::vmtest {
namespace {

namespace fs = std::filesystem;

// Under emulation a plug-in, its udev round and the program's pass take seconds on a loaded machine.
constexpr int WaitMs = 30'000;
// How long the program is given to do something it must not do (a third request, a late report).
constexpr int QuietMs = 1'500;
constexpr int MeterStartMs = 10'000;
constexpr int MeterStopMs = 30'000;

constexpr const char* MeterName = "TZ480-K";
// The line of a hidraw node's uevent that carries the device's product string.
constexpr std::string_view HidNameKey = "HID_NAME=";
constexpr const char* MeterProgramVariable = "TZ_VIRTUAL_METER";
constexpr const char* NoAccessLogVariable = "TZ_NO_ACCESS_METER_LOG";

constexpr std::uint8_t DeviceReadyConnected = 255;
const QColor ConnectedColour(0xAF, 0xD8, 0x87);
const QColor NotConnectedColour(0xFD, 0x7C, 0x66);

// One output report as the meter logs it: report ID 1, the command code, zeros up to 64 data bytes.
std::string LoggedCommand(const char* codeHex) {
    constexpr int ZeroBytes = 63;
    std::string line = std::string("01 ") + codeHex;
    for (int i = 0; i < ZeroBytes; ++i) {
        line += " 00";
    }
    return line;
}
const std::string ConfigRequest = LoggedCommand("1E");
const std::string ResetMinMax = LoggedCommand("91");

bool WaitFor(const std::function<bool()>& done, int timeoutMs = WaitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ::usleep(5'000);
    }
    return true;
}

// Keeps the event loop running for a while, so that whatever the program would still do gets done.
void RunEventsFor(int ms) {
    (void)WaitFor([] { return false; }, ms);
}

std::vector<std::string> ReadLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The HID_NAME of every hidraw node the kernel has, read from sysfs (not through the program).
std::vector<std::string> HidrawNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/class/hidraw", error)) {
        std::ifstream uevent(entry.path() / "device" / "uevent");
        std::string name;
        for (std::string line; std::getline(uevent, line);) {
            if (line.starts_with(HidNameKey)) {
                name = line.substr(HidNameKey.size());
            }
        }
        names.push_back(name);
    }
    return names;
}

int CountMeterNodes() {
    int count = 0;
    for (const auto& name : HidrawNames()) {
        count += name == MeterName ? 1 : 0;
    }
    return count;
}

// Lets udevd finish the events of the devices that are there, so that none of them reaches the window
// after it is built and starts a pass of its own.
void SettleUdev() {
    (void)QProcess::execute(QStringLiteral("udevadm"), {QStringLiteral("settle"), "--timeout=30"});
}

// One tz480k-virtual-meter process, logging the output reports it receives.
class VirtualMeter {
public:
    explicit VirtualMeter(const fs::path& log, const QStringList& extra = {}) : log_(log) {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        // A test program that dies must not leave its meters plugged in for the next one.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.setProgram(qEnvironmentVariable(MeterProgramVariable));
        process_.setArguments(QStringList{"--log", QString::fromStdString(log.string())} + extra);
    }
    ~VirtualMeter() { stop(); }
    VirtualMeter(const VirtualMeter&) = delete;
    VirtualMeter& operator=(const VirtualMeter&) = delete;

    [[nodiscard]] bool start() {
        process_.start();
        return process_.waitForStarted(MeterStartMs);
    }
    void unplug() const { ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1); }
    void plug() const { ::kill(static_cast<pid_t>(process_.processId()), SIGUSR2); }
    void stop() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(MeterStopMs)) {
            process_.kill();
            process_.waitForFinished(MeterStopMs);
        }
    }
    [[nodiscard]] std::vector<std::string> log() const { return ReadLines(log_); }

private:
    fs::path log_;
    QProcess process_;
};

// A window on the real backend with udevd's hot-plug events, as the program runs by default.
class ProgramFixture : public test::FormFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty(MeterProgramVariable))
            << MeterProgramVariable << " must name the tz480k-virtual-meter program";
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(CountMeterNodes(), 0) << "a meter of an earlier test is still plugged in";
    }

    void TearDown() override {
        test::FormFixture::TearDown();
        backend.reset();
        meters.clear();  // each stops and unplugs its meter
        // The next test must find no meter of this one.
        EXPECT_TRUE(WaitFor([] { return CountMeterNodes() == 0; }));
    }

    VirtualMeter& startMeter(const QStringList& extra = {}) {
        const fs::path log = fs::path(dir.path().toStdString()) / ("meter" + std::to_string(meters.size()) + ".log");
        meters.push_back(std::make_unique<VirtualMeter>(log, extra));
        EXPECT_TRUE(meters.back()->start())
            << "cannot start " << qPrintable(qEnvironmentVariable(MeterProgramVariable));
        return *meters.back();
    }

    // Starts the window once `meterCount` meters are plugged in and udevd (if it runs) is done with them.
    void createWindow(int meterCount, device::LinuxHidBackendOptions options = {}, const QByteArray& configIni = {}) {
        ASSERT_TRUE(WaitFor([&] { return CountMeterNodes() == meterCount; })) << "the meters did not appear";
        SettleUdev();
        const bool watchNodes = !options.nodeDir.empty();
        backend = std::make_unique<device::LinuxHidBackend>(std::move(options));
        ASSERT_TRUE(backend->watchesHotplug());
        ASSERT_EQ(backend->watchesNodes(), watchNodes);
        createForm(*backend, configIni);
    }

    [[nodiscard]] bool connected() const {
        return form->Link.DeviceReady == DeviceReadyConnected &&
               status().startsWith(QStringLiteral("Connected to TZ480K"));
    }

    // Waits until the meter's log holds at least `count` lines.
    [[nodiscard]] static bool logReaches(const VirtualMeter& meter, std::size_t count) {
        return WaitFor([&] { return meter.log().size() >= count; });
    }

    void expectConnectedState() const {
        // Once the configuration message is shown, the firmware version follows the text.
        EXPECT_TRUE(status().startsWith(QStringLiteral("Connected to TZ480K"))) << qPrintable(status());
        EXPECT_EQ(statusColour(), ConnectedColour);
        EXPECT_EQ(panel(1), QStringLiteral("Connected"));
        EXPECT_EQ(form->Link.DeviceReady, DeviceReadyConnected);
        ASSERT_NE(form->Link.MeterDevice, nullptr);
        EXPECT_TRUE(form->Link.MeterDevice->IsReading());
    }

    // After an unplug: the link ends, and the window shows what is left.
    void expectMeterGone() {
        ASSERT_TRUE(WaitFor([&] { return form->Link.DeviceReady == 0; })) << "the unplug was not noticed";
        // A late measurement message must not bring the link back to life.
        RunEventsFor(QuietMs);
        // Whatever other HID devices this machine has decides between the two outcomes.
        const std::size_t others = HidrawNames().size();
        ASSERT_EQ(static_cast<std::size_t>(form->ListBox1->count()), others);
        for (int i = 0; i < form->ListBox1->count(); ++i) {
            EXPECT_NE(form->ListBox1->item(i)->text(), QString::fromLatin1(MeterName));
        }
        EXPECT_EQ(panel(1), QStringLiteral("Disconnected"));
        EXPECT_EQ(statusColour(), NotConnectedColour);
        EXPECT_EQ(form->Link.DeviceReady, 0);
        if (others == 0) {  // no HID device at all
            EXPECT_EQ(status(), QStringLiteral("No connection"));
            EXPECT_EQ(form->LiveMeasurement.DataLive, 0);
        } else {  // the meter is absent, other devices are there
            EXPECT_EQ(status(), QStringLiteral("Disconnected"));
            EXPECT_EQ(form->LiveMeasurement.DataLive, 1);
        }
    }

    std::unique_ptr<device::LinuxHidBackend> backend;
    std::vector<std::unique_ptr<VirtualMeter>> meters;
};

using Connected = ProgramFixture;

TEST_F(Connected, MeterPresentAtStartIsConnectedAndAskedForItsConfigurationTwice) {
    VirtualMeter& meter = startMeter();
    createWindow(1);
    ASSERT_TRUE(WaitFor([&] { return connected(); })) << qPrintable(status());
    expectConnectedState();
    ASSERT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->ListBox1->item(0)->text(), QString::fromLatin1(MeterName));

    ASSERT_TRUE(logReaches(meter, 2));
    RunEventsFor(QuietMs);
    EXPECT_EQ(meter.log(), (std::vector<std::string>{ConfigRequest, ConfigRequest}));
}

TEST_F(Connected, MeasurementMessagesReachLiveMeasurement) {
    startMeter();
    createWindow(1);
    ASSERT_TRUE(WaitFor([&] { return connected(); })) << qPrintable(status());

    form->LiveMeasurement.DataLive = 0;
    ASSERT_TRUE(WaitFor([&] { return form->LiveMeasurement.DataLive == 1; })) << "no measurement message arrived";
    // The meter's force runs through a slow cycle: later messages carry other values.
    const float first = form->LiveMeasurement.CurrentValue;
    ASSERT_TRUE(WaitFor([&] { return form->LiveMeasurement.CurrentValue != first; }));

    // Fields from the right offsets: the force stays within the meter's range and between the held
    // minimum and maximum, the output voltage within 0..10 V.
    const device::LiveMeasurement m = form->LiveMeasurement;
    EXPECT_GE(m.CurrentValue, 0.0f);
    EXPECT_LE(m.CurrentValue, 1000.0f);
    EXPECT_LE(m.MinValue, m.CurrentValue);
    EXPECT_GE(m.MaxValue, m.CurrentValue);
    EXPECT_GE(m.OutputVoltage, 0.0f);
    EXPECT_LE(m.OutputVoltage, 10.0f);
}

// The meter at its fastest, a thousand messages a second for five seconds, while the window is kept busy for a
// whole second (far beyond the 64 reports the kernel keeps): every message reaches the window and its record.
TEST_F(Connected, AThousandNumberedMessagesASecondWhileTheWindowIsBusyForASecondAllArrive) {
    constexpr int Total = 5000;
    startMeter({"--numbered", "1000,5"});
    const QString file = dir.filePath(QStringLiteral("numbered.csv"));
    createWindow(1, {},
                 "[Options]\r\nCheckbox_DataAcquistion=1\r\nDataAcquistionSpeed=0\r\nSaveDate=0\r\nSaveTime=0\r\n"
                 "SaveDataCnt=0\r\nSaveOutputs=0\r\nFileName=" +
                     file.toUtf8() + "\r\n");
    ASSERT_TRUE(WaitFor([&] { return connected(); })) << qPrintable(status());
    // The numbers begin with the first command, the configuration request sent on connecting.
    ASSERT_TRUE(WaitFor([&] { return form->AcquisitionState.RecordCounter >= 500; })) << "no numbered message came";
    ::sleep(1);  // the window is busy
    ASSERT_TRUE(WaitFor([&] { return form->AcquisitionState.RecordCounter >= Total; }, 120'000))
        << form->AcquisitionState.RecordCounter << " of " << Total << ", lost by the reader's queue "
        << form->ReportsLost;
    RunEventsFor(QuietMs);
    form->Acquisition.Checkbox_Acquistion->click();
    form->waitForLogFile();

    EXPECT_EQ(form->ReportsLost, 0u);
    const std::vector<std::string> lines = ReadLines(file.toStdString());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Total));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(std::lround(std::stod(lines[i])), static_cast<long>(i + 1)) << lines[i];
    }
}

TEST_F(Connected, RefreshAndResetReachTheMeterByteForByte) {
    VirtualMeter& meter = startMeter();
    createWindow(1);
    ASSERT_TRUE(WaitFor([&] { return connected(); })) << qPrintable(status());
    ASSERT_TRUE(logReaches(meter, 2));

    form->Connection.Button_Refresh->click();
    ASSERT_TRUE(logReaches(meter, 3));
    EXPECT_EQ(meter.log().at(2), ConfigRequest);

    form->Measure.ButtonResetMinMax->click();
    ASSERT_TRUE(logReaches(meter, 4));
    EXPECT_EQ(meter.log().at(3), ResetMinMax);
    // The meter acknowledges the reset; the program shows it and sends nothing more.
    ASSERT_TRUE(WaitFor([&] { return panel(0) == QStringLiteral("MIN/MAX value reset"); })) << qPrintable(panel(0));
    RunEventsFor(QuietMs);
    EXPECT_EQ(meter.log().size(), 4u);
}

using Hotplug = ProgramFixture;

TEST_F(Hotplug, UnplugEndsTheLinkAndReplugConnectsAgainWithNewRequests) {
    VirtualMeter& meter = startMeter();
    createWindow(1);
    ASSERT_TRUE(WaitFor([&] { return connected(); })) << qPrintable(status());
    ASSERT_TRUE(WaitFor([&] { return form->LiveMeasurement.DataLive == 1; }));
    ASSERT_TRUE(logReaches(meter, 2));

    QElapsedTimer noticed;
    noticed.start();
    meter.unplug();
    ASSERT_TRUE(WaitFor([&] { return form->Link.DeviceReady == 0; })) << "the unplug was not noticed";
    // For the log, not checked: under emulation on a busy machine any time may pass.
    std::cout << "unplug noticed after " << noticed.elapsed() << " ms\n";
    ASSERT_NO_FATAL_FAILURE(expectMeterGone());
    EXPECT_EQ(meter.log().size(), 2u) << "nothing is sent while the meter is away";

    noticed.restart();
    meter.plug();
    ASSERT_TRUE(WaitFor([&] { return connected(); })) << qPrintable(status());
    std::cout << "replug connected after " << noticed.elapsed() << " ms\n";
    expectConnectedState();
    ASSERT_TRUE(logReaches(meter, 4));
    RunEventsFor(QuietMs);
    EXPECT_EQ(meter.log(), (std::vector<std::string>(4, ConfigRequest)));
    form->LiveMeasurement.DataLive = 0;
    EXPECT_TRUE(WaitFor([&] { return form->LiveMeasurement.DataLive == 1; })) << "no measurements after the replug";
}

// A meter's reader is the one to notice an unplug where nothing else tells (no udevd, and the nodes not
// to be watched, as in a container): with the node watch off, its failure alone must end the link.
TEST_F(Hotplug, UnplugIsNoticedByTheMetersReaderAlone) {
    VirtualMeter& meter = startMeter();
    createWindow(1, device::LinuxHidBackendOptions{.nodeDir = {}});
    ASSERT_TRUE(WaitFor([&] { return connected(); })) << qPrintable(status());
    ASSERT_TRUE(logReaches(meter, 2));

    meter.unplug();
    ASSERT_NO_FATAL_FAILURE(expectMeterGone());
    EXPECT_EQ(meter.log().size(), 2u);
}

class TwoMeters : public ProgramFixture {
protected:
    // Measurement messages delivered per device. A member: the readers may still deliver while the
    // window is torn down, after the test body has ended.
    std::map<device::HidDevice*, int> measurements;
};

TEST_F(TwoMeters, BothAreServedAndTheLaterOneIsTheMeterDevice) {
    VirtualMeter& first = startMeter();
    ASSERT_TRUE(WaitFor([] { return CountMeterNodes() == 1; }));
    VirtualMeter& second = startMeter();
    createWindow(2);
    ASSERT_TRUE(WaitFor([&] { return connected(); })) << qPrintable(status());
    expectConnectedState();

    ASSERT_EQ(form->ListBox1->count(), 2);
    EXPECT_EQ(form->ListBox1->item(0)->text(), QString::fromLatin1(MeterName));
    EXPECT_EQ(form->ListBox1->item(1)->text(), QString::fromLatin1(MeterName));
    device::HidDevice* earlier = form->ListBox1->deviceAt(0);
    device::HidDevice* later = form->ListBox1->deviceAt(1);
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(form->Link.MeterDevice, later);
    EXPECT_TRUE(earlier->IsReading());
    EXPECT_TRUE(later->IsReading());

    ASSERT_TRUE(logReaches(first, 2));
    ASSERT_TRUE(logReaches(second, 2));
    RunEventsFor(QuietMs);
    EXPECT_EQ(first.log(), (std::vector<std::string>{ConfigRequest, ConfigRequest}));
    EXPECT_EQ(second.log(), (std::vector<std::string>{ConfigRequest, ConfigRequest}));

    // Which device each report came from is not kept in LiveMeasurement: count the deliveries of each
    // reader on the way to the window's own handler.
    // The window itself, not `form`: a report may still come while the window is destroyed, when `form`
    // is already empty.
    app::TForm1* window = form.get();
    for (device::HidDevice* device : {earlier, later}) {
        device->SetDataEvent(
            [this, window](device::HidDevice* HidDev, std::uint8_t ReportID, std::span<const std::uint8_t> Data) {
                if (!Data.empty() && Data[0] == device::MsgMeasurement) {
                    ++measurements[HidDev];
                }
                window->DeviceData(HidDev, ReportID, Data);
            });
    }
    form->LiveMeasurement.DataLive = 0;
    EXPECT_TRUE(WaitFor([&] { return measurements[earlier] > 0 && measurements[later] > 0; }))
        << "from the earlier meter " << measurements[earlier] << ", from the later " << measurements[later];
    EXPECT_EQ(form->LiveMeasurement.DataLive, 1);
}

// A meter whose hidraw node this user may not open. The meter runs as root, started by
// tests/vm/program_check, which runs this test as an unprivileged user and names the meter's log.
class NoAccess : public test::FormFixture {
protected:
    std::unique_ptr<device::LinuxHidBackend> backend;

    void TearDown() override {
        test::FormFixture::TearDown();
        backend.reset();
    }
};

TEST_F(NoAccess, MeterThatCannotBeOpenedIsNotConnectedAndGetsNothing) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may open every node; tests/vm/program_check runs this as an unprivileged user";
    }
    const QString logPath = qEnvironmentVariable(NoAccessLogVariable);
    ASSERT_FALSE(logPath.isEmpty()) << NoAccessLogVariable << " must name the meter's log";
    const fs::path log = logPath.toStdString();
    ASSERT_TRUE(WaitFor([] { return CountMeterNodes() == 1; })) << "the meter is not plugged in";
    SettleUdev();

    backend = std::make_unique<device::LinuxHidBackend>(
        device::LinuxHidBackendOptions{.hotplugSource = device::HotplugSource::Udev});
    createForm(*backend);
    ASSERT_TRUE(WaitFor([&] { return form->ListBox1->count() > 0 && status() == QStringLiteral("No connection"); }))
        << qPrintable(status());

    ASSERT_EQ(form->ListBox1->count(), static_cast<int>(HidrawNames().size()));
    ASSERT_NE(form->Link.MeterDevice, nullptr);
    EXPECT_FALSE(form->Link.MeterDevice->HasReadWriteAccess());
    EXPECT_FALSE(form->Link.MeterDevice->IsReading());
    EXPECT_EQ(panel(1), QStringLiteral("Disconnected"));
    EXPECT_EQ(statusColour(), NotConnectedColour);
    EXPECT_EQ(form->Link.DeviceReady, 0);
    EXPECT_EQ(form->LiveMeasurement.DataLive, 0);

    // Without a link the buttons send nothing either.
    form->Connection.Button_Refresh->click();
    form->Measure.ButtonResetMinMax->click();
    RunEventsFor(QuietMs);
    EXPECT_EQ(form->LiveMeasurement.DataLive, 0);
    EXPECT_TRUE(ReadLines(log).empty());
}

}  // namespace
}  // namespace tz::vmtest
