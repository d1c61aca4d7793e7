/*
 * Tests which meter is picked from a list of devices and how a MeterLink holds on to it from pass
 * to pass. The first half gives hand-made lists to SelectMeter and ClaimsDevice under the window
 * and command-line policies, without a backend. The second half runs a MeterLink and a
 * HidDeviceController over a FakeBackend: a test adds or removes devices, calls pass() itself and
 * compares the state, the claims and the backend's count of opens. The two policies differ
 * throughout: the window claims whatever is listed, the command line holds a single meter.
 */
#include "device/meter_link.h"
#include "fake_backend.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

using namespace tz::device;
using tz::test::FakeBackend;
using tz::test::fakeDevice;
using tz::test::qtApp;

namespace {

// ---------------------------------------------------------------- the selection, device lists × policies

ListedDevice meter(std::string path, bool access = true, bool claimed = true) {
    // With claimed set to false the entry is a device whose claim failed or, on the command line,
    // one that was not claimed in the first place.
    return {std::move(path), "TZ480-K", 0x1234, 0x1, access, true, claimed};
}
ListedDevice other(std::string path, bool claimed = true) {
    return {std::move(path), "Keyboard", 0x46D, 0xC31C, true, false, claimed};
}

// A plain value for the case table, turned into a real LinkPolicy by policyOf(). In the two-device
// cases, "/dev/b" is the path of the second entry, index 1.
enum class Policy { Window, CommandLine, CommandLineAtB };

LinkPolicy policyOf(Policy p) {
    switch (p) {
        case Policy::Window:
            return LinkPolicy::Window();
        case Policy::CommandLine:
            return LinkPolicy::CommandLine(std::nullopt);
        case Policy::CommandLineAtB:
            return LinkPolicy::CommandLine("/dev/b");
    }
    // Reached only by a value outside the enumeration; the switch handles each named one.
    return {};
}

struct SelectionCase {
    const char* name;
    std::vector<ListedDevice> devices;
    Policy policy;
    LinkState state;
    std::vector<std::size_t> meters;  // taken up in this order; the last is in use
};

class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, FindsTheMeterAndTheOutcome) {
    const SelectionCase& c = GetParam();
    const LinkSelection s = SelectMeter(c.devices, policyOf(c.policy));
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.meters, c.meters);
    // Keeps back() off an empty list, where it would be undefined; no meters has to mean no meter
    // in use.
    if (c.meters.empty()) {
        EXPECT_EQ(s.meter, std::nullopt);
    } else {
        EXPECT_EQ(s.meter, c.meters.back());
    }
}

// The window takes every claimed meter, and the last one decides: with a accessible and b not, the
// meters are {0, 1} and the state is NoAccess because of index 1. The command line stops at the
// first claimed meter, so its later entries are unclaimed. An empty list is NoHidDevice even when
// a path was given. With a path, a different kind of device there is NotAMeter, while nothing
// there is MeterAbsent, even if a meter is listed elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Lists, SelectionTest,
    ::testing::Values(
        SelectionCase{"NothingWindow", {}, Policy::Window, LinkState::NoHidDevice, {}},
        SelectionCase{"NothingCommandLine", {}, Policy::CommandLine, LinkState::NoHidDevice, {}},
        SelectionCase{"NothingAtPath", {}, Policy::CommandLineAtB, LinkState::NoHidDevice, {}},
        SelectionCase{"OthersOnlyWindow", {other("/dev/a")}, Policy::Window, LinkState::MeterAbsent, {}},
        SelectionCase{"OthersOnlyCommandLine", {other("/dev/a")}, Policy::CommandLine, LinkState::MeterAbsent, {}},
        SelectionCase{"OneMeterWindow", {other("/dev/a"), meter("/dev/b")}, Policy::Window, LinkState::Connected, {1}},
        SelectionCase{"OneMeterCommandLine",
                      {other("/dev/a", false), meter("/dev/b")},
                      Policy::CommandLine,
                      LinkState::Connected,
                      {1}},
        SelectionCase{"TwoMetersTheWindowTakesBothTheLastWins",
                      {meter("/dev/a"), meter("/dev/b")},
                      Policy::Window,
                      LinkState::Connected,
                      {0, 1}},
        SelectionCase{"TwoMetersTheCommandLineTakesTheFirst",
                      {meter("/dev/a"), meter("/dev/b", true, false)},
                      Policy::CommandLine,
                      LinkState::Connected,
                      {0}},
        SelectionCase{"TheLastMeterWithoutAccessDecidesInTheWindow",
                      {meter("/dev/a"), meter("/dev/b", false)},
                      Policy::Window,
                      LinkState::NoAccess,
                      {0, 1}},
        SelectionCase{"TheFirstMeterWithoutAccessDecidesOnTheCommandLine",
                      {meter("/dev/a", false), meter("/dev/b", true, false)},
                      Policy::CommandLine,
                      LinkState::NoAccess,
                      {0}},
        SelectionCase{"AMeterWhoseClaimFailedCountsAsAbsent",
                      {meter("/dev/a", true, false)},
                      Policy::Window,
                      LinkState::MeterAbsent,
                      {}},
        SelectionCase{"AClaimFailedTheNextMeterIsTaken",
                      {meter("/dev/a", true, false), meter("/dev/b")},
                      Policy::CommandLine,
                      LinkState::Connected,
                      {1}},
        SelectionCase{"TheMeterAtThePath",
                      {meter("/dev/a", true, false), meter("/dev/b")},
                      Policy::CommandLineAtB,
                      LinkState::Connected,
                      {1}},
        SelectionCase{"NotAMeterAtThePath",
                      {meter("/dev/a", true, false), other("/dev/b", false)},
                      Policy::CommandLineAtB,
                      LinkState::NotAMeter,
                      {}},
        SelectionCase{"NothingAtThePathWhileAMeterIsElsewhere",
                      {meter("/dev/a", true, false)},
                      Policy::CommandLineAtB,
                      LinkState::MeterAbsent,
                      {}},
        SelectionCase{
            "TheWindowIgnoresAPath", {meter("/dev/a"), other("/dev/b")}, Policy::Window, LinkState::Connected, {0}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST(SelectionPathTest, ALinkToTheDeviceNodeNamesTheSameDevice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path node = dir.filePath(QStringLiteral("hidraw3")).toStdString();
    const std::filesystem::path link = dir.filePath(QStringLiteral("meter")).toStdString();
    { std::ofstream{node}; }
    std::error_code linkError;
    // The error code overload reports a refusal instead of throwing, so the test can be skipped.
    std::filesystem::create_symlink(node, link, linkError);
    if (linkError) {
        // Windows without developer mode makes no symbolic links, and its meter paths are no files anyway.
        GTEST_SKIP() << "no symbolic links here: " << linkError.message();
    }
    const LinkPolicy atLink = LinkPolicy::CommandLine(link.string());

    // The list holds the node's own path while the policy holds the link's, so comparing the two
    // as text would find no match.
    const std::vector<ListedDevice> devices{other("/dev/hidraw0", false), meter(node.string())};
    const LinkSelection s = SelectMeter(devices, atLink);
    EXPECT_EQ(s.state, LinkState::Connected);
    EXPECT_EQ(s.meter, 1u);
    // The last argument tells whether a meter is already held. On the command line that rules out
    // a further claim, and a device that is no meter is not claimed at all; the window claims in
    // either case.
    EXPECT_TRUE(ClaimsDevice(devices[1], atLink, false));
    EXPECT_FALSE(ClaimsDevice(devices[1], atLink, true)) << "one meter is held at a time";
    EXPECT_FALSE(ClaimsDevice(devices[0], LinkPolicy::CommandLine(std::nullopt), false));
    EXPECT_TRUE(ClaimsDevice(devices[0], LinkPolicy::Window(), true));
}

// ---------------------------------------------------------------- the link over a controller

class MeterLinkTest : public ::testing::Test {
protected:
    // Needed before any controller or link is made, as they rely on a running Qt application
    // object.
    void SetUp() override { qtApp(); }
    FakeBackend backend;
};

TEST_F(MeterLinkTest, TheWindowClaimsEveryDeviceAfreshOnEveryPass) {
    // Passing false leaves out devicesChanged: the test starts each pass itself.
    backend.add(fakeDevice("k", "Keyboard"), false);
    backend.add(fakeDevice("m", "TZ480-K"), false);
    // The declaration order matters: the link refers to the controller and both refer to the
    // backend, so they have to be destroyed in reverse.
    HidDeviceController controller(backend);
    MeterLink link(backend, controller, LinkPolicy::Window());
    std::vector<std::string> listed;
    link.setOnListed([&](const ListedDevice& d, HidDevice* claim) {
        EXPECT_NE(claim, nullptr);
        listed.push_back(d.name);
    });

    EXPECT_EQ(link.pass().state, LinkState::Connected);
    EXPECT_EQ(listed, (std::vector<std::string>{"Keyboard", "TZ480-K"}));
    ASSERT_NE(link.claim(0), nullptr);
    EXPECT_EQ(link.meterDevice(), link.claim(1));
    // Only the difference is compared later, so the test does not depend on how often the first
    // pass opens a device.
    const int opens = backend.opens;

    EXPECT_EQ(link.pass().state, LinkState::Connected);
    // Two devices, each opened once more: the window gives up its old claims and does not reuse
    // them.
    EXPECT_EQ(backend.opens, opens + 2) << "released and claimed again";
    EXPECT_EQ(link.devices().size(), 2u);
}

TEST_F(MeterLinkTest, TheCommandLineKeepsItsMeterAndClaimsNothingElse) {
    backend.add(fakeDevice("k", "Keyboard"), false);
    backend.add(fakeDevice("m", "TZ480-K"), false);
    HidDeviceController controller(backend);
    MeterLink link(backend, controller, LinkPolicy::CommandLine(std::nullopt));

    ASSERT_EQ(link.pass().state, LinkState::Connected);
    // Nothing was held before the first pass, so the meter is new here; it counts as kept from the
    // second pass on.
    EXPECT_FALSE(link.keptMeter());
    EXPECT_EQ(link.claim(0), nullptr) << "the keyboard is listed, not claimed";
    HidDevice* held = link.meterDevice();
    ASSERT_NE(held, nullptr);
    const int opens = backend.opens;

    backend.add(fakeDevice("n", "Mouse"));
    ASSERT_EQ(link.pass().state, LinkState::Connected);
    EXPECT_TRUE(link.keptMeter());
    // The same pointer as before the pass, so code that holds on to the meter's device is not left
    // with a stale one.
    EXPECT_EQ(link.meterDevice(), held);
    EXPECT_EQ(link.meter()->path, "m");
    EXPECT_EQ(link.devices().size(), 3u);
    EXPECT_EQ(backend.opens, opens + 2) << "the keyboard and the mouse are looked at; the meter is not reopened";

    // Once its device has left the list, the kept meter is dropped with everything that names it.
    backend.remove("m");
    EXPECT_EQ(link.pass().state, LinkState::MeterAbsent);
    EXPECT_EQ(link.meterDevice(), nullptr);
    EXPECT_EQ(link.meter(), std::nullopt);
}

TEST_F(MeterLinkTest, TheCommandLineLetsAMeterWithoutAccessGoAndStillNamesIt) {
    backend.add(fakeDevice("m", "TZ480-K", false), false);
    HidDeviceController controller(backend);
    MeterLink link(backend, controller, LinkPolicy::CommandLine(std::nullopt));

    EXPECT_EQ(link.pass().state, LinkState::NoAccess);
    // The claim is given up, but meter() still describes the device, so a message can say which
    // one lacks access.
    EXPECT_EQ(link.meterDevice(), nullptr);
    ASSERT_TRUE(link.meter());
    EXPECT_EQ(link.meter()->path, "m");

    // A controller of its own keeps the window's claims apart from those of the first link on the
    // same backend.
    HidDeviceController windowController(backend);
    MeterLink window(backend, windowController, LinkPolicy::Window());
    EXPECT_EQ(window.pass().state, LinkState::NoAccess);
    EXPECT_NE(window.meterDevice(), nullptr) << "the window keeps its claim";
}

TEST_F(MeterLinkTest, TheConfigurationRequestIsOneCodeInAWholeReport) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    HidDeviceController controller(backend);
    MeterLink link(backend, controller, LinkPolicy::CommandLine(std::nullopt));
    ASSERT_EQ(link.pass().state, LinkState::Connected);

    EXPECT_TRUE(RequestConfiguration(*link.meterDevice()));
    // A whole report is 65 bytes: the report number 0x01, the code 0x1E and 63 zeros. Comparing
    // with a list of one also shows that nothing else was written.
    std::vector<std::uint8_t> expected(65, 0);
    expected[0] = 0x01;
    expected[1] = 0x1E;
    EXPECT_EQ(backend.written("m"), (std::vector<std::vector<std::uint8_t>>{expected}));

    // Releasing drops the claim and the device list together, so no index into the old list can
    // still find a device.
    link.release();
    EXPECT_EQ(link.meterDevice(), nullptr);
    EXPECT_TRUE(link.devices().empty());
}

}  // namespace
