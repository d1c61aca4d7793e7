/*
 * Tests the Linux HID backend and the helpers under it: text conversion, sysfs lookups, reduction
 * of hidapi's device list, sorting of read errors and the signalling of device changes. The pure
 * functions run through tables of cases. Where files matter, the tests point the backend at a
 * temporary tree named after the process id, built before each test and removed after it. Device
 * changes arrive through a settle timer, so those tests run the Qt event loop, either until an
 * expected count is reached or for three settle times to show that nothing more comes.
 */
#include "device/linux/hidraw_support.h"
#include "device/linux/linux_hid_backend.h"
#include "qt_test_app.h"

#include <hidapi/hidapi.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tz::device {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The meter's descriptor: vendor page, report 1, 64 bytes in and out.
const Bytes MeterDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
                               0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};
// Unnumbered reports: 8 bytes in, 1 byte out (a boot keyboard cut down to its main items).
const Bytes UnnumberedDescriptor = {0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x91, 0x02};

struct Utf8Case {
    // Becomes the last part of the test's name, where gtest accepts only letters, digits and
    // underscores.
    const char* name;
    std::vector<wchar_t> wide;  // without the terminating 0
    std::string utf8;
};

class WideToUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(WideToUtf8, Converts) {
    // The parameter is const and has no terminator, so a copy gets one; the "Empty" case is then a
    // lone 0 rather than a null pointer.
    std::vector<wchar_t> terminated = GetParam().wide;
    terminated.push_back(L'\0');
    EXPECT_EQ(wideToUtf8(terminated.data()), GetParam().utf8);
}

// Each wchar_t is a whole code point on Linux: 0x20AC becomes the three bytes E2 82 AC. A
// surrogate, a value above 0x10FFFF or a negative one becomes a single U+FFFD (EF BF BD), and the
// conversion goes on with the next character, as the "a" after 0xD800 shows. That literal is split
// in two because the hex escape would otherwise swallow the "a" as one more digit.
INSTANTIATE_TEST_SUITE_P(Strings, WideToUtf8,
                         testing::Values(Utf8Case{"Ascii", {L'T', L'Z', L'4', L'8', L'0', L'-', L'K'}, "TZ480-K"},
                                         Utf8Case{"Empty", {}, ""},
                                         Utf8Case{"TwoByte", {0x142, 0xF3}, "\xC5\x82\xC3\xB3"},  // "łó"
                                         Utf8Case{"ThreeByte", {0x20AC}, "\xE2\x82\xAC"},
                                         Utf8Case{"FourByte", {0x1F600}, "\xF0\x9F\x98\x80"},
                                         Utf8Case{"LastCodePoint", {0x10FFFF}, "\xF4\x8F\xBF\xBF"},
                                         Utf8Case{"Surrogate",
                                                  {0xD800, L'a'},
                                                  "\xEF\xBF\xBD"
                                                  "a"},
                                         Utf8Case{"BeyondUnicode", {0x110000}, "\xEF\xBF\xBD"},
                                         Utf8Case{"Negative", {static_cast<wchar_t>(-5)}, "\xEF\xBF\xBD"}),
                         [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

// A null pointer is legal input, since hidapi leaves a string null when the device gives none.
TEST(WideToUtf8Null, GivesEmptyText) {
    EXPECT_EQ(wideToUtf8(nullptr), "");
}

struct SysfsPathCase {
    const char* node;
    // nullopt means that the node's name is refused and no path is built from it.
    std::optional<std::string> expected;
};

class ReportDescriptorPath : public testing::TestWithParam<SysfsPathCase> {};

TEST_P(ReportDescriptorPath, FromNodePath) {
    const auto path = reportDescriptorPath(GetParam().node);
    // Must stop the test on a mismatch: the comparison below dereferences the expected value
    // whenever a path came back.
    ASSERT_EQ(path.has_value(), GetParam().expected.has_value()) << GetParam().node;
    if (path) {
        EXPECT_EQ(path->string(), *GetParam().expected);
    }
}

// Only the last component of the node counts, and it has to be "hidraw" followed by digits and
// nothing else. A bare "hidraw0" therefore passes, while a missing number, a trailing letter or a
// trailing slash does not. The case with ".." shows that a crafted name cannot lead the lookup out
// of the sysfs folder.
INSTANTIATE_TEST_SUITE_P(
    Nodes, ReportDescriptorPath,
    testing::Values(SysfsPathCase{"/dev/hidraw3", "/sys/class/hidraw/hidraw3/device/report_descriptor"},
                    SysfsPathCase{"/dev/hidraw12", "/sys/class/hidraw/hidraw12/device/report_descriptor"},
                    SysfsPathCase{"hidraw0", "/sys/class/hidraw/hidraw0/device/report_descriptor"},
                    SysfsPathCase{"/dev/hidraw", std::nullopt}, SysfsPathCase{"/dev/hidraw1a", std::nullopt},
                    SysfsPathCase{"/dev/hidraw3/", std::nullopt}, SysfsPathCase{"/dev/null", std::nullopt},
                    SysfsPathCase{"/dev/hidraw/../../etc", std::nullopt}, SysfsPathCase{"", std::nullopt}));

// A sysfs tree of its own under a temporary directory, with hidraw nodes that are plain files.
class FakeSysfs : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart; the removal below clears
        // what an earlier process with the same id may have left.
        root_ = fs::temp_directory_path() / ("tz_fake_sysfs_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "dev");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates the node and its report descriptor; returns the node's path. The node is a directory:
    // it exists, and no one can open it for reading and writing.
    std::string addNode(const std::string& name, const Bytes& descriptor) {
        const fs::path dir = root_ / "class" / "hidraw" / name / "device";
        fs::create_directories(dir);
        // The stream is a temporary, closed at the end of the statement, so the descriptor is
        // complete on disk before any test reads it.
        std::ofstream(dir / "report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(descriptor.data()), static_cast<std::streamsize>(descriptor.size()));
        const fs::path node = root_ / "dev" / name;
        // File permissions would not stop a test run as root, but opening a directory for writing
        // fails for root as well.
        fs::create_directory(node);
        return node.string();
    }

    fs::path root_;
};

// The lengths include the report number byte even for unnumbered reports, where hidapi expects a 0
// in its place. The meter's 64 bytes give 65 each way; the keyboard's 8 in and 1 out give 9 and 2.
TEST_F(FakeSysfs, ReportLengthsOfNode) {
    const std::string meter = addNode("hidraw7", MeterDescriptor);
    const std::string keyboard = addNode("hidraw8", UnnumberedDescriptor);
    const std::string truncated = addNode("hidraw9", Bytes(MeterDescriptor.begin(), MeterDescriptor.end() - 2));

    const auto meterLengths = reportLengthsOfNode(meter, root_);
    ASSERT_TRUE(meterLengths.has_value());
    EXPECT_EQ(meterLengths->input, 65u);
    EXPECT_EQ(meterLengths->output, 65u);

    const auto keyboardLengths = reportLengthsOfNode(keyboard, root_);
    ASSERT_TRUE(keyboardLengths.has_value());
    EXPECT_EQ(keyboardLengths->input, 9u);
    EXPECT_EQ(keyboardLengths->output, 2u);

    // A descriptor cut short gives no lengths at all rather than those of the part that could be
    // read; a node without any sysfs entry gives none either.
    EXPECT_FALSE(reportLengthsOfNode(truncated, root_).has_value());
    EXPECT_FALSE(reportLengthsOfNode((root_ / "dev" / "hidraw10").string(), root_).has_value());
}

// A node that cannot be opened for reading and writing gives the connection without access, whose
// lengths still come from sysfs.
TEST_F(FakeSysfs, NodeThatCannotBeOpenedGivesConnectionWithoutAccess) {
    const std::string node = addNode("hidraw7", MeterDescriptor);
    // The lengths are looked up below root_ instead of the machine's own sysfs, so the result does
    // not depend on the devices plugged in.
    LinuxHidBackend backend({.hotplugSource = HotplugSource::Kernel, .sysfsRoot = root_});

    HidDeviceInfo meter;
    meter.path = node;
    meter.productName = "TZ480-K";
    const auto connection = backend.open(meter);
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->hasReadWriteAccess());
    const auto lengths = connection->reportLengths();
    ASSERT_TRUE(lengths.has_value());
    EXPECT_EQ(lengths->output, 65u);
    // Asked a second time on purpose: the first call must not use up the answer.
    EXPECT_EQ(connection->reportLengths()->input, 65u);

    // The report has the full length of 65, so the refusal below comes from the missing access and
    // not from a wrong size.
    const Bytes report(65, 0);
    EXPECT_FALSE(connection->writeReport(report));
    EXPECT_EQ(connection->openReader(), nullptr);
}

// Here the node does not exist at all, and open() gives null. A node that exists but cannot be
// opened gives a connection instead, which lets the caller tell "gone" from "no access".
TEST_F(FakeSysfs, DeviceThatIsGoneCannotBeOpened) {
    LinuxHidBackend backend({.hotplugSource = HotplugSource::Kernel, .sysfsRoot = root_});
    HidDeviceInfo gone;
    gone.path = (root_ / "dev" / "hidraw4").string();
    EXPECT_EQ(backend.open(gone), nullptr);
}

TEST_F(FakeSysfs, InstanceIsTheResolvedSysfsPathOfTheNode) {
    // As in sysfs: the class entry links to the node under its HID device, named anew at every plugging.
    const fs::path device = root_ / "devices" / "usb1" / "1-1:1.0" / "0003:1234:5678.000A";
    fs::create_directories(device / "hidraw" / "hidraw5");
    fs::create_directories(root_ / "class" / "hidraw");
    fs::create_directory_symlink(device / "hidraw" / "hidraw5", root_ / "class" / "hidraw" / "hidraw5");

    // canonical() is needed on the expected side too, because the temporary directory may itself
    // be reached through a symbolic link.
    EXPECT_EQ(hidInstanceOf("/dev/hidraw5", root_), fs::canonical(device / "hidraw" / "hidraw5").string());
    // An empty text covers both a node without a class entry and a name that is no hidraw node.
    EXPECT_EQ(hidInstanceOf("/dev/hidraw6", root_), "");
    EXPECT_EQ(hidInstanceOf("/dev/null", root_), "");
}

// The hidapi list is linked by hand from its end to its start, since each entry points to the
// next. It runs keyboard, keyboardConsumer, nameless, withoutPath, meter: five entries, from which
// three devices remain.
TEST(DeviceListFrom, KeepsOrderAndListsEachNodeOnce) {
    wchar_t keyboardName[] = L"Keyboard";
    wchar_t meterName[] = L"TZ480-K";
    char keyboardPath[] = "/dev/hidraw0";
    char namelessPath[] = "/dev/hidraw1";
    char meterPath[] = "/dev/hidraw2";

    hid_device_info meter{};
    meter.path = meterPath;
    meter.product_string = meterName;
    meter.vendor_id = 0x1234;
    meter.product_id = 0x5678;

    hid_device_info withoutPath{};  // hidapi never gives one; it must not be taken for a device
    // Placed in the middle, so that the meter is found only if the entry is skipped and the walk
    // continues.
    withoutPath.next = &meter;

    hid_device_info nameless{};
    nameless.path = namelessPath;
    nameless.vendor_id = 0xA5;
    nameless.product_id = 0x7;
    nameless.next = &withoutPath;

    // The keyboard's second top-level collection (consumer keys) on the same node.
    hid_device_info keyboardConsumer{};
    keyboardConsumer.path = keyboardPath;
    keyboardConsumer.product_string = keyboardName;
    keyboardConsumer.usage_page = 0x0C;
    keyboardConsumer.next = &nameless;

    // The copy also takes over the link to nameless, so next has to be set anew below or the
    // second collection would drop out of the list.
    hid_device_info keyboard = keyboardConsumer;
    keyboard.usage_page = 0x01;
    keyboard.next = &keyboardConsumer;

    // Both keyboard entries share a path and fold into one, at the place of the first. The missing
    // product name turns into an empty text, and the instance stays empty in this list.
    const std::vector<HidDeviceInfo> expected = {
        {.path = keyboardPath, .productName = "Keyboard", .vendorId = 0, .productId = 0, .instanceId = ""},
        {.path = namelessPath, .productName = "", .vendorId = 0xA5, .productId = 0x7, .instanceId = ""},
        {.path = meterPath, .productName = "TZ480-K", .vendorId = 0x1234, .productId = 0x5678, .instanceId = ""},
    };
    EXPECT_EQ(deviceListFrom(&keyboard), expected);
    EXPECT_TRUE(deviceListFrom(nullptr).empty());
}

TEST(ChangesDeviceSet, OnlyArrivalAndRemoval) {
    EXPECT_TRUE(changesDeviceSet("add"));
    EXPECT_TRUE(changesDeviceSet("remove"));
    // The action has to match as a whole: "added" begins with "add" and still does not count. The
    // others concern a device that is already there or its driver.
    for (const char* action : {"change", "bind", "unbind", "move", "", "added"}) {
        EXPECT_FALSE(changesDeviceSet(action)) << action;
    }
    EXPECT_FALSE(changesDeviceSet(nullptr));
}

// This machine has no HID devices and may have no udevd; the backend must come up, list and go down
// quietly with either monitor source.
class QuietBackend : public testing::TestWithParam<HotplugSource> {
protected:
    void SetUp() override {
        // Qt allows one application object per process, and another test may already have created
        // it.
        if (QCoreApplication::instance() == nullptr) {
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        }
    }

    // QCoreApplication keeps references to argc and argv, so they are members, declared before
    // app_ in order to be destroyed after it.
    int argc_ = 1;
    char name_[16] = "device_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

TEST_P(QuietBackend, ComesUpListsAndGoesDownWithoutSignalling) {
    std::error_code error;
    // The overloads with an error code do not throw where the folder is missing or cannot be read.
    if (fs::exists("/sys/class/hidraw", error) && !fs::is_empty("/sys/class/hidraw", error)) {
        GTEST_SKIP() << "this machine has HID devices, which may come and go while the test listens";
    }
    auto backend = std::make_unique<LinuxHidBackend>(LinuxHidBackendOptions{.hotplugSource = GetParam()});
    int changes = 0;
    QObject::connect(backend.get(), &HidBackend::devicesChanged, backend.get(), [&changes] { ++changes; });

    EXPECT_TRUE(backend->enumerate().empty());

    // Give a spurious event every chance to come through the settle timer.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3 * DeviceChangeSettleTime.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(changes, 0);
    // Destroyed here and not at the end of the scope, as going down is part of what is tested.
    backend.reset();
}

INSTANTIATE_TEST_SUITE_P(Sources, QuietBackend, testing::Values(HotplugSource::Udev, HotplugSource::Kernel),
                         [](const testing::TestParamInfo<HotplugSource>& info) {
                             return info.param == HotplugSource::Udev ? "Udev" : "Kernel";
                         });

struct ReadFailureCase {
    const char* name;
    // 0 stands for a hang-up that comes without an errno value.
    int errorNumber;
    bool nodeExists;
    ReadFailure expected;
};

class ClassifyReadFailure : public testing::TestWithParam<ReadFailureCase> {};

TEST_P(ClassifyReadFailure, Classifies) {
    EXPECT_EQ(classifyReadFailure(GetParam().errorNumber, GetParam().nodeExists), GetParam().expected);
}

// The error number decides first: interruptions are retried, and a hang-up, EIO or ENODEV means
// gone even while the node exists. Only for other errors does the node settle it, so EINVAL is
// Failed with the node there and Gone without it.
INSTANTIATE_TEST_SUITE_P(Errors, ClassifyReadFailure,
                         testing::Values(
                             // A signal to the reader thread interrupts the wait; the device is fine.
                             ReadFailureCase{"Interrupted", EINTR, true, ReadFailure::Retry},
                             ReadFailureCase{"WouldBlock", EAGAIN, true, ReadFailure::Retry},
                             // The node is still there for a moment while the kernel removes the device.
                             ReadFailureCase{"HangUp", 0, true, ReadFailure::Gone},
                             ReadFailureCase{"IoErrorOnRemovedDevice", EIO, true, ReadFailure::Gone},
                             ReadFailureCase{"NoDevice", ENODEV, true, ReadFailure::Gone},
                             ReadFailureCase{"OtherErrorNodeThere", EINVAL, true, ReadFailure::Failed},
                             ReadFailureCase{"OtherErrorNodeRemoved", EINVAL, false, ReadFailure::Gone}),
                         [](const testing::TestParamInfo<ReadFailureCase>& info) { return info.param.name; });

// The watch on the device nodes, with a folder of its own in place of /dev and a control socket that a
// test creates and removes in place of a udev daemon starting and stopping.
class NodeWatch : public testing::Test {
protected:
    void SetUp() override {
        // The settle timer runs on the event loop, so the application has to exist before the
        // backend.
        test::qtApp();
        root_ = fs::temp_directory_path() / ("tz_node_watch_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // Both folders are made before the backend, so that the node folder is there to be
        // watched. No socket exists in "run" yet, so each test starts without a daemon.
        fs::create_directories(root_ / "dev");
        fs::create_directories(root_ / "run");
        backend_ = std::make_unique<LinuxHidBackend>(LinuxHidBackendOptions{
            .hotplugSource = HotplugSource::Udev,
            .sysfsRoot = root_ / "sys",
            .nodeDir = root_ / "dev",
            .udevControlSocket = root_ / "run" / "control",
        });
        QObject::connect(backend_.get(), &HidBackend::devicesChanged, backend_.get(), [this] { ++changes_; });
    }
    void TearDown() override {
        // The backend goes first, so that it does not see its own watched folder being deleted.
        backend_.reset();
        if (daemon_ >= 0) {
            ::close(daemon_);
        }
        fs::remove_all(root_);
    }

    void makeNode(const std::string& name) { std::ofstream(root_ / "dev" / name).put('\0'); }
    // A listening socket, as a running daemon keeps it.
    void startDaemon() {
        // Unix sockets connect only to a socket of the same type, and udevd's control socket is
        // SOCK_SEQPACKET.
        daemon_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        ASSERT_GE(daemon_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (root_ / "run" / "control").string();
        // The kernel limits socket paths to the size of sun_path, terminator included; a very long
        // temporary directory fails here instead of being cut off.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(daemon_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // No accept() is needed: once the socket listens, a connection succeeds by waiting in the
        // backlog.
        ASSERT_EQ(::listen(daemon_, 4), 0);
    }
    // The daemon ends and, as udevd does, leaves its socket file behind.
    void stopDaemon() {
        ::close(daemon_);
        // Keeps TearDown() from closing the descriptor a second time.
        daemon_ = -1;
    }
    // Runs the event loop long enough for the settle timer to fire for anything that started it.
    void settle() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3 * DeviceChangeSettleTime.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    fs::path root_;
    std::unique_ptr<LinuxHidBackend> backend_;
    int changes_ = 0;
    int daemon_ = -1;
};

TEST_F(NodeWatch, WithoutADaemonHidrawNodesComingAndGoingAreOneChangePerBurst) {
    ASSERT_TRUE(backend_->watchesNodes());
    makeNode("hidraw3");
    makeNode("hidraw4");
    // Reaching 1 shows that the burst was noticed; the settle() after it shows that the second
    // node did not bring a signal of its own.
    ASSERT_TRUE(test::processEventsUntil([&] { return changes_ == 1; }));
    settle();
    EXPECT_EQ(changes_, 1);

    fs::remove(root_ / "dev" / "hidraw3");
    ASSERT_TRUE(test::processEventsUntil([&] { return changes_ == 2; }));

    // Other nodes are no HID devices.
    makeNode("ttyUSB0");
    // A name without a number is refused here just as in reportDescriptorPath().
    makeNode("hidraw");
    fs::create_directory(root_ / "dev" / "input");
    settle();
    EXPECT_EQ(changes_, 2);
}

TEST_F(NodeWatch, WhileADaemonRunsItsOwnEventIsAwaitedAndAfterItStopsTheNodesCountAgain) {
    // An ASSERT inside a helper leaves only the helper, so this wrapper is what ends the test if
    // the socket could not be set up.
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    EXPECT_TRUE(udevDaemonRunning(root_ / "run" / "control"));
    makeNode("hidraw3");
    fs::remove(root_ / "dev" / "hidraw3");
    settle();
    EXPECT_EQ(changes_, 0);

    stopDaemon();
    // The file alone proves nothing: with no one listening, the socket counts as no daemon
    // although its file is still there.
    ASSERT_TRUE(fs::exists(root_ / "run" / "control"));
    EXPECT_FALSE(udevDaemonRunning(root_ / "run" / "control"));
    // The same backend answers differently now, so the daemon is looked for again at later events
    // and not just once at construction.
    makeNode("hidraw5");
    ASSERT_TRUE(test::processEventsUntil([&] { return changes_ == 1; }));
}

// A reader's news of its device gone and the node's removal are one pass.
TEST_F(NodeWatch, DeviceGoneIsFoldedWithTheRemoval) {
    makeNode("hidraw3");
    ASSERT_TRUE(test::processEventsUntil([&] { return changes_ == 1; }));
    backend_->deviceGone();
    fs::remove(root_ / "dev" / "hidraw3");
    ASSERT_TRUE(test::processEventsUntil([&] { return changes_ == 2; }));
    settle();
    EXPECT_EQ(changes_, 2);

    // With no removal to go with it, the request alone still leads to one signal, but through the
    // event loop, so the caller is not re-entered.
    backend_->deviceGone();
    EXPECT_EQ(changes_, 2) << "not from inside the call";
    ASSERT_TRUE(test::processEventsUntil([&] { return changes_ == 3; }));
}

// Node watching belongs to the udev source alone: kernel events come without a daemon, and an
// empty nodeDir leaves nothing to watch.
TEST(NodeWatchSources, KernelEventsNeedNoWatchAndAnEmptyFolderTurnsItOff) {
    test::qtApp();
    EXPECT_FALSE(LinuxHidBackend({.hotplugSource = HotplugSource::Kernel}).watchesNodes());
    EXPECT_FALSE(LinuxHidBackend({.hotplugSource = HotplugSource::Udev, .nodeDir = {}}).watchesNodes());
}

}  // namespace
}  // namespace tz::device
