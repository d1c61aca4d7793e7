/*
 * Drives the simulated HID backend the way the program drives a real one: a device is plugged in
 * from a spec, found by enumeration, opened, written to and read through a reader. The path that
 * plug() returns ties these steps together, since the backend's own calls for injecting reports,
 * looking at parameters or unplugging take it. Most tests use a meter that sends no measurements,
 * so that the only input is what the test itself causes. Reads and writes need no event loop, but
 * the change notices do, so the last two tests create the Qt application first.
 */
#include "device/simulated_backend.h"

#include "device/protocol.h"
#include "qt_test_app.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace tz::device {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The report ID byte and 64 bytes of payload.
constexpr std::size_t ReportLength = 65;
// Long enough never to run out on a loaded machine, short of the test's own time limit; a blocked read
// that reports the device gone before it shows the wake-up.
constexpr int BlockingTimeoutMs = 20'000;

// With measurements off, the next input report can only be an answer or an injected report, so
// tests may compare it exactly and take an empty read as proof that nothing else was sent.
SimulatedDeviceSpec quietMeter() {
    SimulatedDeviceSpec spec = SimulatedHidBackend::meterSpec();
    spec.measuring = false;
    return spec;
}

SimulatedDeviceSpec keyboard() {
    SimulatedDeviceSpec spec;
    spec.productName = "Keyboard";
    spec.vendorId = 0x1111;
    spec.productId = 0x2222;
    return spec;
}

// value() throws when the command cannot be framed, which fails the calling test at once instead
// of sending something else.
Bytes outputReport(const Bytes& command) {
    return FrameOutputReport(command, ReportLength).value();
}

// The next input report, or an empty vector when none came within the timeout.
Bytes readReport(HidReportReader& reader, int timeoutMs) {
    // Larger than the reports used here, so the returned count shows a report's real length
    // instead of being cut to ReportLength.
    std::array<std::uint8_t, 256> buffer{};
    const int count = reader.read(buffer, timeoutMs);
    // A negative count is recorded as a failure, yet the helper goes on and returns an empty
    // vector, so callers must still check the size before they index.
    EXPECT_GE(count, 0);
    return count > 0 ? Bytes(buffer.begin(), buffer.begin() + count) : Bytes{};
}

// Model messages start at the message type, while a reader delivers the report ID in front of it;
// the ID is added here so that both can be compared whole.
Bytes asInputReport(const MeterMessage& message) {
    Bytes report{0x01};
    report.insert(report.end(), message.begin(), message.end());
    return report;
}

TEST(SimulatedBackendTest, EnumeratesPluggedDevicesInPlugOrder) {
    SimulatedHidBackend backend;
    EXPECT_TRUE(backend.enumerate().empty());

    const std::string a = backend.plug(keyboard());
    const std::string meter = backend.plug(SimulatedHidBackend::meterSpec());
    SimulatedDeviceSpec nameless;
    nameless.vendorId = 0xA5;
    nameless.productId = 0x7;
    const std::string c = backend.plug(nameless);
    // The path appears twice in each entry, first and last. A device without a product name is
    // listed all the same, with an empty one.
    EXPECT_EQ(backend.enumerate(), (std::vector<HidDeviceInfo>{{a, "Keyboard", 0x1111, 0x2222, a},
                                                               {meter, "TZ480-K", SimulatedHidBackend::MeterVendorId,
                                                                SimulatedHidBackend::MeterProductId, meter},
                                                               {c, "", 0xA5, 0x7, c}}));

    backend.unplug(meter);
    const std::string d = backend.plug(keyboard());
    // A path is not handed out again after an unplug, so an old path cannot reach a device plugged
    // in later.
    EXPECT_NE(d, meter);
    std::vector<std::string> paths;
    for (const HidDeviceInfo& info : backend.enumerate()) {
        paths.push_back(info.path);
    }
    // The new device goes to the end and does not take the place the meter left.
    EXPECT_EQ(paths, (std::vector<std::string>{a, c, d}));

    // An unknown path is ignored: no failure, and the list stays as it was.
    backend.unplug("sim:unknown");
    EXPECT_EQ(backend.enumerate().size(), 3u);
}

TEST(SimulatedBackendTest, WithOneMeterListsTheMeter) {
    const auto backend = SimulatedHidBackend::withOneMeter();
    const std::vector<HidDeviceInfo> devices = backend->enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].productName, "TZ480-K");
    const auto connection = backend->open(devices[0]);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->hasReadWriteAccess());
}

TEST(SimulatedBackendTest, OpenFailsForUnopenableAndGoneDevices) {
    SimulatedHidBackend backend;
    SimulatedDeviceSpec locked = keyboard();
    locked.openable = false;
    backend.plug(locked);
    const std::string meter = backend.plug(quietMeter());
    // Taken while both devices are present. The entry for the meter is stale after the unplug
    // below, and open() has to notice that by itself.
    const std::vector<HidDeviceInfo> devices = backend.enumerate();
    ASSERT_EQ(devices.size(), 2u);

    EXPECT_EQ(backend.open(devices[0]), nullptr);
    backend.unplug(meter);
    EXPECT_EQ(backend.open(devices[1]), nullptr);
}

TEST(SimulatedBackendTest, WithoutAccessNoReportMoves) {
    SimulatedHidBackend backend;
    SimulatedDeviceSpec spec = quietMeter();
    spec.readWriteAccess = false;
    // Two unusual and different lengths, so the check below fails if the connection reports a
    // fixed length or swaps input and output.
    spec.inputReportLength = 33;
    spec.outputReportLength = 17;
    const std::string path = backend.plug(spec);

    const auto connection = backend.open(backend.enumerate().front());
    // Missing access does not make open() fail: the connection exists and tells its report
    // lengths, but gives no reader and refuses writes. A refused write is not recorded either.
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->hasReadWriteAccess());
    const auto lengths = connection->reportLengths();
    ASSERT_TRUE(lengths.has_value());
    EXPECT_EQ(lengths->input, 33u);
    EXPECT_EQ(lengths->output, 17u);
    EXPECT_EQ(connection->openReader(), nullptr);
    EXPECT_FALSE(connection->writeReport(outputReport({CmdFactoryReset})));
    EXPECT_TRUE(backend.writtenReports(path).empty());
}

TEST(SimulatedBackendTest, UntoldReportLengthsGiveNothing) {
    SimulatedHidBackend backend;
    SimulatedDeviceSpec spec = quietMeter();
    // One unknown length is enough to make the whole result empty, although the input length is
    // left as the spec had it.
    spec.outputReportLength = 0;
    backend.plug(spec);
    EXPECT_FALSE(backend.open(backend.enumerate().front())->reportLengths().has_value());
}

TEST(SimulatedBackendTest, ReadConfigIsAnsweredWithTheConfigurationReport) {
    SimulatedHidBackend backend;
    const std::string path = backend.plug(quietMeter());
    const auto connection = backend.open(backend.enumerate().front());
    const auto reader = connection->openReader();
    ASSERT_NE(reader, nullptr);

    const Bytes request = outputReport({CmdReadConfig});
    ASSERT_TRUE(connection->writeReport(request));
    EXPECT_EQ(backend.writtenReports(path), std::vector<Bytes>{request});

    const Bytes answer = readReport(*reader, BlockingTimeoutMs);
    ASSERT_EQ(answer.size(), ReportLength);
    // The expected bytes come from a fresh model, which matches because the plugged meter has not
    // been changed since it started with its default configuration.
    EXPECT_EQ(answer, asInputReport(MeterModel().configurationMessage()));
    // A zero timeout is enough to show that there was exactly one answer, since answers are queued
    // before writeReport() returns.
    EXPECT_TRUE(readReport(*reader, 0).empty());
}

TEST(SimulatedBackendTest, SavesChangeTheMeterUntilItIsReplugged) {
    SimulatedHidBackend backend;
    const std::string path = backend.plug(quietMeter());
    const auto connection = backend.open(backend.enumerate().front());
    const auto reader = connection->openReader();

    ASSERT_TRUE(connection->writeReport(outputReport({CmdSaveRS485, 2, 17})));
    // The acknowledgement repeats the command code after the report ID and is zero in the rest of
    // its 65 bytes.
    Bytes acknowledgement(ReportLength, 0);
    acknowledgement[0] = 0x01;
    acknowledgement[1] = CmdSaveRS485;
    EXPECT_EQ(readReport(*reader, BlockingTimeoutMs), acknowledgement);
    MeterConfig expected;
    expected.RS1 = 2;
    expected.RS2 = 17;
    EXPECT_EQ(backend.parameters(path), expected);

    // Another connection to the same meter sees the same parameters.
    const auto second = backend.open(backend.enumerate().front());
    // Written through the second connection but read through the first one's reader: parameters
    // and answers belong to the meter, not to the connection that asked.
    ASSERT_TRUE(second->writeReport(outputReport({CmdReadConfig})));
    const Bytes config = readReport(*reader, BlockingTimeoutMs);
    ASSERT_GT(config.size(), 6u);
    // The configuration report has the two values in the opposite order to the save command: 2, 17
    // was sent, and byte 5 now holds 17 (RS2) and byte 6 holds 2 (RS1).
    EXPECT_EQ(config[5], 17);
    EXPECT_EQ(config[6], 2);

    backend.unplug(path);
    // The saved values live only as long as the plugged device. Plugging in the same spec again
    // makes a new meter with default parameters.
    const std::string again = backend.plug(quietMeter());
    EXPECT_EQ(backend.parameters(again), MeterConfig{});
}

TEST(SimulatedBackendTest, SaveOthersIsAppliedWithoutAnswer) {
    SimulatedHidBackend backend;
    const std::string path = backend.plug(quietMeter());
    const auto connection = backend.open(backend.enumerate().front());
    const auto reader = connection->openReader();

    // Everything except the command code and byte 2 is zero, so a value stored in the wrong field
    // would show in the checks below.
    Bytes command(11, 0);
    command[0] = CmdSaveOthers;
    command[2] = 7;  // LED
    ASSERT_TRUE(connection->writeReport(outputReport(command)));
    EXPECT_EQ(backend.parameters(path).LED, 7);
    EXPECT_EQ(backend.parameters(path).BEP, 0);
    // Answers are queued while the write runs, so nothing more can come.
    EXPECT_TRUE(readReport(*reader, 0).empty());
}

TEST(SimulatedBackendTest, OtherDevicesRecordWritesAndAnswerNothing) {
    SimulatedHidBackend backend;
    const std::string path = backend.plug(keyboard());
    const auto connection = backend.open(backend.enumerate().front());
    const auto reader = connection->openReader();
    ASSERT_NE(reader, nullptr);

    const Bytes report = outputReport({CmdReadConfig});
    EXPECT_TRUE(connection->writeReport(report));
    // The write succeeds and is recorded as for a meter; only the answer is missing.
    EXPECT_EQ(backend.writtenReports(path), std::vector<Bytes>{report});
    EXPECT_TRUE(readReport(*reader, 20).empty());
}

TEST(SimulatedBackendTest, FullQueueDropsTheOldestMeasurementsFirst) {
    SimulatedHidBackend backend;
    const std::string path = backend.plug(quietMeter());
    // The connection is a temporary that ends with this statement; the reader must go on working
    // without it.
    const auto reader = backend.open(backend.enumerate().front())->openReader();

    const Bytes config = {0x01, CmdReadConfig, 0xAB};
    // Queued before all measurements, so simply dropping the oldest report would lose this one
    // first. It has to survive because it is not a measurement.
    backend.injectInputReport(path, config);
    constexpr int Injected = 600;
    for (int i = 0; i < Injected; ++i) {
        // The index takes two bytes, low byte first, because 600 values do not fit in one: 599 is
        // sent as 0x57, 0x02.
        backend.injectInputReport(
            path, {0x01, MsgMeasurement, static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)});
    }

    std::vector<Bytes> received;
    for (Bytes report = readReport(*reader, 0); !report.empty(); report = readReport(*reader, 0)) {
        received.push_back(report);
    }
    ASSERT_EQ(received.size(), SimulatedHidBackend::InputQueueCapacity);
    EXPECT_EQ(received.front(), config);
    // One place is taken by the configuration report, so capacity - 1 measurements remain. With a
    // capacity of 101, for example, the first one kept would be 600 - 100 = 500 and the last 599.
    const int firstKept = Injected - static_cast<int>(SimulatedHidBackend::InputQueueCapacity - 1);
    for (std::size_t k = 1; k < received.size(); ++k) {
        // The shift binds tighter than the bitwise or, so this puts the two index bytes together
        // again. Entry 0 is the configuration report, hence k starts at 1 and the first
        // measurement must be `firstKept`.
        const int index = received[k][2] | received[k][3] << 8;
        ASSERT_EQ(index, firstKept + static_cast<int>(k) - 1);
    }
}

TEST(SimulatedBackendTest, MeasurementsStreamWhileEnabled) {
    const auto backend = SimulatedHidBackend::withOneMeter();
    const std::string path = backend->enumerate().front().path;
    const auto reader = backend->open(backend->enumerate().front())->openReader();

    // About 100 a second; only a loose lower bound, the machine may be busy.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    std::vector<LiveMeasurement> measurements;
    while (std::chrono::steady_clock::now() < end) {
        const Bytes report = readReport(*reader, 100);
        // A pause is no failure here; the lower bound after the loop decides whether enough came.
        if (report.empty()) {
            continue;
        }
        ASSERT_EQ(report.size(), ReportLength);
        EXPECT_EQ(report[0], 0x01);
        ASSERT_EQ(report[1], MsgMeasurement);
        LiveMeasurement m;
        // The decoder expects the message to start at its type byte, so the report ID is cut off
        // first.
        ASSERT_TRUE(DecodeMeasurement(std::span(report).subspan(1), m));
        measurements.push_back(m);
    }
    // About 50 are expected in half a second; 20 still passes on a slow machine.
    ASSERT_GE(measurements.size(), 20u);
    // The force rises during the first half cycle and the meter starts at t = 0.
    EXPECT_FLOAT_EQ(measurements.front().CurrentValue, 0.0f);
    for (std::size_t i = 1; i < measurements.size(); ++i) {
        // Holds only while the force is rising, which is also why the maximum equals the current
        // value. A collection time reaching past the first half cycle would break both checks.
        EXPECT_GE(measurements[i].CurrentValue, measurements[i - 1].CurrentValue);
        EXPECT_FLOAT_EQ(measurements[i].MaxValue, measurements[i].CurrentValue);
    }

    backend->setMeasurementsEnabled(path, false);
    // Switching off does not take back what is already queued, so the queue is emptied before
    // silence is expected. At the usual pace, the 100 ms wait that follows would otherwise bring
    // about ten measurements.
    while (!readReport(*reader, 0).empty()) {
    }
    EXPECT_TRUE(readReport(*reader, 100).empty());
    backend->setMeasurementsEnabled(path, true);
    const Bytes resumed = readReport(*reader, BlockingTimeoutMs);
    ASSERT_GT(resumed.size(), 1u);
    EXPECT_EQ(resumed[1], MsgMeasurement);
}

TEST(SimulatedBackendTest, UnplugWakesABlockedReader) {
    SimulatedHidBackend backend;
    const std::string path = backend.plug(quietMeter());
    const auto connection = backend.open(backend.enumerate().front());
    const auto reader = connection->openReader();

    // Written by the reader thread and read here only after join(), so it needs no lock.
    int result = 0;
    std::thread readerThread([&] {
        std::array<std::uint8_t, ReportLength> buffer{};
        result = reader->read(buffer, BlockingTimeoutMs);
    });
    // Unplugged only once the reader is known to wait inside read(): the unplug must wake it.
    const bool blocked = backend.awaitBlockedReader(path, std::chrono::milliseconds(BlockingTimeoutMs));
    // Unplugging and joining come before the check of `blocked`: a failed ASSERT returns from the
    // test, and destroying a thread that is still joinable would end the whole program.
    backend.unplug(path);
    readerThread.join();
    ASSERT_TRUE(blocked) << "the reader never waited for a report";
    EXPECT_EQ(result, HidReportReader::DeviceGone);

    // The connection and the reader opened earlier stay usable as objects after the unplug, but
    // writes fail and even a read with zero timeout reports the device gone.
    EXPECT_FALSE(connection->writeReport(outputReport({CmdReadConfig})));
    std::array<std::uint8_t, ReportLength> buffer{};
    EXPECT_EQ(reader->read(buffer, 0), HidReportReader::DeviceGone);
}

TEST(SimulatedBackendTest, ReaderOutlivesTheBackend) {
    std::unique_ptr<HidReportReader> reader;
    {
        const auto backend = SimulatedHidBackend::withOneMeter();
        // Only the reader leaves this block; the backend and the temporary connection are
        // destroyed. To the reader this must look like an unplugged device.
        reader = backend->open(backend->enumerate().front())->openReader();
    }
    std::array<std::uint8_t, ReportLength> buffer{};
    EXPECT_EQ(reader->read(buffer, 0), HidReportReader::DeviceGone);
}

// devicesChanged goes through the event loop.
TEST(SimulatedBackendEventsTest, DevicesChangedIsQueuedOncePerBurst) {
    test::qtApp();
    SimulatedHidBackend backend;
    int changes = 0;
    QObject::connect(&backend, &HidBackend::devicesChanged, &backend, [&changes] { ++changes; });

    const std::string meter = backend.plug(quietMeter());
    backend.plug(keyboard());
    backend.unplug(meter);
    // plug() and unplug() do not emit the signal themselves, so a handler never runs in the middle
    // of such a call. The three changes share one queued notice.
    EXPECT_EQ(changes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);

    backend.plug(keyboard());
    QCoreApplication::processEvents();
    // A delivered notice must clear the way for the next one; otherwise changes after the first
    // burst would go unnoticed.
    EXPECT_EQ(changes, 2);

    // Nothing changed, so no notice may be queued.
    backend.unplug("sim:unknown");
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2);
}

TEST(SimulatedBackendEventsTest, PendingNoticeDiesWithTheBackend) {
    test::qtApp();
    // A backend that lives on, with a notice queued at the same time: shows that the event loop ran the
    // notices that were due.
    SimulatedHidBackend survivor;
    int survivorChanges = 0;
    QObject::connect(&survivor, &HidBackend::devicesChanged, &survivor, [&] { ++survivorChanges; });
    // The receiver lives outside the inner block, so a count of 0 cannot be explained by the
    // receiver having been destroyed.
    QObject listener;
    int goneChanges = 0;
    {
        SimulatedHidBackend backend;
        QObject::connect(&backend, &HidBackend::devicesChanged, &listener, [&] { ++goneChanges; });
        // The notice is still pending when the block ends, since no events have been processed,
        // and the backend is destroyed with it.
        backend.plug(keyboard());
        survivor.plug(keyboard());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(survivorChanges, 1);
    EXPECT_EQ(goneChanges, 0) << "a notice outlived its backend";
}

}  // namespace
}  // namespace tz::device
