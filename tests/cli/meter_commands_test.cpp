// The commands that find the meter and send it one command, against the simulated meter.
#include "cli/udev_rule.h"
#include "cli_fixture.h"
#include "device/protocol.h"
#include "device/simulated_backend.h"

#include <gtest/gtest.h>

namespace tz::test {
namespace {

using cli::ExitCode;
using device::SimulatedDeviceSpec;
using device::SimulatedHidBackend;
using namespace std::chrono_literals;

// Gives the tests a device that must be listed but never taken for the meter; its ids appear in
// the list as 046D:C31C.
SimulatedDeviceSpec Keyboard() {
    SimulatedDeviceSpec spec;
    spec.productName = "USB Keyboard";
    spec.vendorId = 0x046D;
    spec.productId = 0xC31C;
    return spec;
}

// Still recognised as a meter by its name and ids; only opening it for reading and writing is
// denied.
SimulatedDeviceSpec MeterWithoutAccess() {
    SimulatedDeviceSpec spec = SimulatedHidBackend::meterSpec();
    spec.readWriteAccess = false;
    return spec;
}

// A device that carries the meter's name but never answers.
SimulatedDeviceSpec SilentMeter() {
    SimulatedDeviceSpec spec = SimulatedHidBackend::meterSpec();
    // Name and ids stay those of a meter, so the command is still sent to it and fails only for
    // want of an answer.
    spec.isMeter = false;
    return spec;
}

// Builds the full 65-byte report the backend should have recorded: 0x01, the command code, then 63
// zeros. Tests compare whole vectors, so a different length or a stray byte in the tail fails too.
std::vector<std::uint8_t> Report(std::uint8_t code) {
    std::vector<std::uint8_t> report(65, 0);
    report[0] = 0x01;
    report[1] = code;
    return report;
}

TEST(List, MarksTheMeterAmongTheDevices) {
    SimulatedHidBackend backend;
    backend.plug(Keyboard());
    backend.plug(SimulatedHidBackend::meterSpec());
    const CliRun run = RunCli(backend, "list");
    EXPECT_EQ(run.code, ExitCode::Done) << run.err;
    // Ids follow the order of plugging: the keyboard came first and is sim:1, the meter sim:2. Two
    // leading spaces stand where the meter's line has its star.
    EXPECT_TRUE(Contains(run.out, "  sim:1  046D:C31C  read-write  USB Keyboard\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "* sim:2  7A48:0480  read-write  TZ480-K  (meter)\n")) << run.out;
}

TEST(List, NoMeterOrNoAccessExitsTwo) {
    struct Case {
        const char* name;
        std::vector<SimulatedDeviceSpec> devices;
        const char* message;
    };
    // All three cases end in the same exit code, so the message on the error stream is what tells
    // them apart.
    const Case cases[] = {
        {"nothing plugged", {}, "no HID device found"},
        {"other devices only", {Keyboard()}, "no TZ480-K meter"},
        {"meter without access", {MeterWithoutAccess()}, "cannot be opened for reading and writing"},
    };
    for (const auto& c : cases) {
        // A fresh backend for each case, or devices plugged for an earlier one would still be
        // present.
        SimulatedHidBackend backend;
        for (const auto& spec : c.devices) {
            backend.plug(spec);
        }
        const CliRun run = RunCli(backend, "list");
        EXPECT_EQ(run.code, ExitCode::NoMeter) << c.name;
        EXPECT_TRUE(Contains(run.err, c.message)) << c.name << ": " << run.err;
    }
}

TEST(List, ANoAccessMeterComesWithTheUdevRuleThatFixesIt) {
    SimulatedHidBackend backend;
    backend.plug(MeterWithoutAccess());
    const CliRun run = RunCli(backend, "list");
    // "none" is padded to the width of "read-write": 4 letters and 6 spaces make 10, then 2 spaces
    // separate the columns.
    EXPECT_TRUE(Contains(run.out, "* sim:1  7A48:0480  none        TZ480-K  (meter)")) << run.out;
    // The rule goes to the error stream, while the device list stays on standard output.
    EXPECT_TRUE(Contains(run.err, std::string(cli::MeterUdevRule))) << run.err;
    EXPECT_TRUE(Contains(std::string(cli::MeterUdevRule), "ATTRS{product}==\"TZ480-K\""));
}

TEST(MeterCommands, ResetMinMaxSendsTheCommandAndWaitsForItsAcknowledgement) {
    SimulatedHidBackend backend;
    const std::string meter = backend.plug(SimulatedHidBackend::meterSpec());
    const CliRun run = RunCli(backend, "reset-minmax");
    EXPECT_EQ(run.code, ExitCode::Done) << run.err;
    EXPECT_EQ(run.err, "tz480k: MIN/MAX value reset\n");
    // Comparing the whole list also proves that the command went out exactly once and nothing else
    // was written.
    EXPECT_EQ(backend.writtenReports(meter), std::vector<std::vector<std::uint8_t>>{Report(device::CmdResetMinMax)});
}

TEST(MeterCommands, FactoryResetRestoresTheFactorySettings) {
    SimulatedHidBackend backend;
    const std::string meter = backend.plug(SimulatedHidBackend::meterSpec());
    // Starts from the meter's present settings and moves two of them, so the comparison with a
    // default MeterConfig at the end fails if the reset did nothing.
    device::MeterConfig changed = backend.parameters(meter);
    changed.P1 = 123.0f;
    changed.LED = 2;
    backend.setParameters(meter, changed);
    const CliRun run = RunCli(backend, "factory-reset --yes");
    EXPECT_EQ(run.code, ExitCode::Done) << run.err;
    EXPECT_EQ(run.err, "tz480k: Factory settings restored\n");
    EXPECT_EQ(backend.parameters(meter), device::MeterConfig{});
}

TEST(MeterCommands, AMeterThatDoesNotAnswerExitsThree) {
    SimulatedHidBackend backend;
    const std::string meter = backend.plug(SilentMeter());
    const CliRun run = RunCli(backend, "reset-minmax", 300ms);
    EXPECT_EQ(run.code, ExitCode::MeterFailed);
    EXPECT_TRUE(Contains(run.err, "did not acknowledge")) << run.err;
    // One report in total: the command was sent, and it is not repeated when no acknowledgement
    // comes.
    EXPECT_EQ(backend.writtenReports(meter).size(), 1u);
}

// All four runs share one backend, and the written reports add up across them, so the order of the
// runs matters to the counts.
TEST(MeterCommands, DeviceOptionPicksOneOfSeveralMeters) {
    SimulatedHidBackend backend;
    const std::string first = backend.plug(SimulatedHidBackend::meterSpec());
    const std::string keyboard = backend.plug(Keyboard());
    const std::string second = backend.plug(SimulatedHidBackend::meterSpec());

    CliRun run = RunCli(backend, "--device " + second + " reset-minmax");
    EXPECT_EQ(run.code, ExitCode::Done) << run.err;
    EXPECT_TRUE(backend.writtenReports(first).empty());
    EXPECT_EQ(backend.writtenReports(second).size(), 1u);

    // Without the option the choice falls on the meter plugged first. Its count goes from 0 after
    // the previous run to 1 here, and the run still succeeds, with a note naming the meter used.
    run = RunCli(backend, "reset-minmax");
    EXPECT_EQ(run.code, ExitCode::Done);
    EXPECT_EQ(backend.writtenReports(first).size(), 1u) << "the first meter is the default";
    EXPECT_TRUE(Contains(run.err, "2 meters are plugged in; using " + first)) << run.err;

    // Naming a device does not bypass the check that it is a meter: the keyboard is turned down
    // before anything is written to it.
    run = RunCli(backend, "--device " + keyboard + " reset-minmax");
    EXPECT_EQ(run.code, ExitCode::NoMeter);
    EXPECT_TRUE(Contains(run.err, "is not a TZ480-K meter")) << run.err;
    EXPECT_TRUE(backend.writtenReports(keyboard).empty());

    // A path that matches no device gives the same exit code as a device of the wrong kind, but
    // its own message.
    run = RunCli(backend, "--device /dev/hidraw99 reset-minmax");
    EXPECT_EQ(run.code, ExitCode::NoMeter);
    EXPECT_TRUE(Contains(run.err, "no HID device at /dev/hidraw99")) << run.err;
}

TEST(MeterCommands, NothingIsSentToAMeterWithoutAccess) {
    SimulatedHidBackend backend;
    const std::string meter = backend.plug(MeterWithoutAccess());
    const CliRun run = RunCli(backend, "reset-minmax");
    EXPECT_EQ(run.code, ExitCode::NoMeter);
    // The exit code alone would not show whether a write was tried first; the empty list does.
    EXPECT_TRUE(backend.writtenReports(meter).empty());
}

}  // namespace
}  // namespace tz::test
