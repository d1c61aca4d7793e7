/*
 * Drives the device controller against a fake backend and watches three things: when it signals a
 * change, who owns a device, and how reports travel. Devices are added to the backend, Enumerate
 * offers them by index, and CheckOutByIndex hands out an object that holds the claim until it is
 * destroyed. Setting a data handler starts a reader thread, which passes its reports one by one to
 * the UI thread. Much of the file deals with endings: a reader stopped while it holds a report, a
 * device that disappears, and a backend destroyed first.
 */
#include "device/hid_device_controller.h"
#include "fake_backend.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tz::device;
using tz::test::FakeBackend;
using tz::test::fakeDevice;
using tz::test::processEventsUntil;
using tz::test::qtApp;

namespace {

// The backend is a fixture member and so outlives the controllers and claimed devices that are
// locals of a test. The application object is requested before each test because the queued
// signals need an event loop.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override { qtApp(); }

    // Runs Enumerate and claims every device, as the program's enumeration step does.
    std::vector<std::unique_ptr<HidDevice>> claimAll(HidDeviceController& c) {
        std::vector<std::unique_ptr<HidDevice>> claimed;
        c.setOnEnumerate([&](HidDevice*, int idx) {
            std::unique_ptr<HidDevice> d;
            EXPECT_TRUE(c.CheckOutByIndex(d, idx));
            // Keeping the object keeps the claim; letting it go here would hand the device back at
            // once.
            claimed.push_back(std::move(d));
            return true;
        });
        c.Enumerate();
        return claimed;
    }

    FakeBackend backend;
};

TEST_F(ControllerTest, SignalsOneDeviceChangeOnceTheEventLoopRuns) {
    backend.add(fakeDevice("a", "Keyboard"), false);
    HidDeviceController controller(backend);
    int changes = 0;
    QObject::connect(&controller, &HidDeviceController::DeviceChange, &controller, [&] { ++changes; });
    // The handler is connected after construction, so a signal from the constructor would be lost.
    // The first one has to wait for the event loop.
    EXPECT_EQ(changes, 0) << "not from inside the constructor";
    ASSERT_TRUE(processEventsUntil([&] { return changes == 1; }));
    // Gives a second queued signal the chance to show itself before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
}

TEST_F(ControllerTest, EnumeratesInListOrderWithArrivalsBehindAndLeavesOutUnopenableDevices) {
    backend.add(fakeDevice("b", "Mouse"), false);
    backend.add(fakeDevice("a", "Keyboard"), false);
    auto broken = fakeDevice("x", "Broken");
    broken.openable = false;
    backend.add(broken, false);
    HidDeviceController controller(backend);
    // Arrives after the controller was built and is found by Enumerate without the event loop
    // having run.
    backend.add(fakeDevice("c", "TZ480-K"));

    std::vector<std::pair<std::string, int>> seen;
    controller.setOnEnumerate([&](HidDevice* d, int idx) {
        seen.emplace_back(d->GetProductName(), idx);
        return true;
    });
    controller.Enumerate();
    // The order is that of adding, not of the node names. The device that cannot be opened is not
    // offered but still uses up index 2, so the late arrival has index 3. Indexes can therefore
    // have gaps.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"Mouse", 0}, {"Keyboard", 1}, {"TZ480-K", 3}}));
}

TEST_F(ControllerTest, ADeviceIsClaimedOnceAndHandedBackWhenItsObjectDies) {
    backend.add(fakeDevice("a", "TZ480-K"), false);
    HidDeviceController controller(backend);
    controller.Enumerate();
    std::unique_ptr<HidDevice> first, second;
    EXPECT_TRUE(controller.CheckOutByIndex(first, 0));
    EXPECT_FALSE(controller.CheckOutByIndex(second, 0));
    // A failed claim leaves the caller's pointer empty.
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(controller.CheckOutByIndex(second, 1)) << "out of range";
    EXPECT_FALSE(controller.CheckOutByIndex(second, -1));
    // Destroying the object is what returns the device; no separate call is needed.
    first.reset();
    EXPECT_TRUE(controller.CheckOutByIndex(second, 0));
}

TEST_F(ControllerTest, ArrivalRemovalAndAFreshPluggingOnTheSameNodeAreChanges) {
    backend.add(fakeDevice("a", "Keyboard"), false);
    HidDeviceController controller(backend);
    int changes = 0;
    QObject::connect(&controller, &HidDeviceController::DeviceChange, &controller, [&] { ++changes; });
    // The start-up signal is taken first, so that the counts below belong to the changes made
    // here.
    ASSERT_TRUE(processEventsUntil([&] { return changes == 1; }));

    backend.add(fakeDevice("m", "TZ480-K"));
    // Once started, the controller signals from within the backend's own notice, so the count is
    // right without running the event loop.
    EXPECT_EQ(changes, 2);
    Q_EMIT backend.devicesChanged();  // nothing new: no pass
    EXPECT_EQ(changes, 2);

    // Unplugged and plugged again before anyone looked: same node, another instance.
    auto again = fakeDevice("m", "TZ480-K");
    again.info.instanceId = "m#2";
    backend.remove("m");
    // Removal and return count as one change each, although the node name is the same before and
    // after.
    EXPECT_EQ(changes, 3);
    backend.add(again);
    EXPECT_EQ(changes, 4);
}

// A handler that is still running must not be entered again, so the change it causes is held back
// until it has returned. The depth counter would reach 2 if the signal were nested.
TEST_F(ControllerTest, AChangeDuringAHandlerIsSignalledAfterItReturnsNotInsideIt) {
    HidDeviceController controller(backend);
    int depth = 0, maxDepth = 0, changes = 0;
    QObject::connect(&controller, &HidDeviceController::DeviceChange, &controller, [&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // Only the first call adds a device; otherwise the handler would keep causing its own next
        // signal.
        if (++changes == 1) {
            backend.add(fakeDevice("late", "Mouse"));
        }
        --depth;
    });
    ASSERT_TRUE(processEventsUntil([&] { return changes == 2; }));
    EXPECT_EQ(maxDepth, 1);
}

TEST_F(ControllerTest, ReportsReachTheHandlerOnTheUiThreadOneAtATimeInOrder) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    HidDeviceController controller(backend);
    auto claimed = claimAll(controller);
    ASSERT_EQ(claimed.size(), 1u);
    auto traffic = backend.traffic("m");

    std::vector<int> order;
    bool offThread = false, overlapped = false;
    const auto uiThread = std::this_thread::get_id();
    claimed[0]->SetDataEvent([&](HidDevice*, std::uint8_t reportId, std::span<const std::uint8_t> data) {
        offThread |= std::this_thread::get_id() != uiThread;
        EXPECT_EQ(reportId, 0x05) << "any report ID is delivered";
        EXPECT_EQ(data.size(), 64u);
        {
            // The reader must not have taken the next report while this one is handled.
            std::lock_guard lock(traffic->mutex);
            // While report n is handled, exactly n reads may have been taken. For the first report
            // the list is still empty and the count must be 1.
            overlapped |= traffic->readsTaken != static_cast<int>(order.size()) + 1;
        }
        // The data starts behind the report ID, so data[1] is the counter stored in report[2].
        order.push_back(data[1]);
    });
    // All fifty reports are queued before the event loop runs, which gives the reader every chance
    // to run ahead or mix up the order.
    for (int i = 0; i < 50; ++i) {
        std::vector<std::uint8_t> report(65, 0);
        report[0] = 0x05;
        report[1] = 0x20;
        report[2] = static_cast<std::uint8_t>(i);
        backend.feed("m", report);
    }
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_FALSE(offThread);
    EXPECT_FALSE(overlapped);
}

// The reader waits for the UI thread to take its report while the UI thread waits for the reader
// to end. The release has to break this circle by delivering the held report itself.
TEST_F(ControllerTest, ReleasingWhileTheReaderHoldsAReportDoesNotDeadlockAndDeliversItOnce) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    HidDeviceController controller(backend);
    auto claimed = claimAll(controller);
    auto traffic = backend.traffic("m");
    int delivered = 0;
    claimed[0]->SetDataEvent([&](HidDevice*, std::uint8_t, std::span<const std::uint8_t>) { ++delivered; });

    backend.feed("m", std::vector<std::uint8_t>(65, 0x20));
    {
        // Wait until the reader has taken the report: it now waits for the UI thread, which is busy here.
        std::unique_lock lock(traffic->mutex);
        // The condition is checked under the traffic lock, and the five seconds keep a reader that
        // never starts from hanging the test.
        ASSERT_TRUE(traffic->changed.wait_for(lock, std::chrono::seconds(5), [&] { return traffic->readsTaken == 1; }));
    }
    claimed[0].reset();  // stops the reader and waits for it
    // Delivered by the release itself, as no events have been processed yet.
    EXPECT_EQ(delivered, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1) << "the queued hand-over must not deliver it a second time";
}

// The second device is claimed like the first but lacks read and write access. Setting a handler
// on it starts no reader, and a write fails without reaching the backend.
TEST_F(ControllerTest, RemovingTheHandlerStopsTheReaderAndADeviceWithoutAccessNeverReads) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    backend.add(fakeDevice("n", "TZ480-K", false), false);
    HidDeviceController controller(backend);
    auto claimed = claimAll(controller);
    int delivered = 0;
    const auto count = [&](HidDevice*, std::uint8_t, std::span<const std::uint8_t>) { ++delivered; };
    claimed[0]->SetDataEvent(count);
    claimed[1]->SetDataEvent(count);
    EXPECT_TRUE(claimed[0]->IsReading());
    EXPECT_FALSE(claimed[1]->IsReading());
    EXPECT_FALSE(claimed[1]->HasReadWriteAccess());
    EXPECT_FALSE(claimed[1]->WriteFile(std::vector<std::uint8_t>(65, 1)));
    EXPECT_TRUE(backend.written("n").empty());

    // An empty handler ends the reader, so the report fed afterwards is not delivered even when
    // events run.
    claimed[0]->SetDataEvent(nullptr);
    EXPECT_FALSE(claimed[0]->IsReading());
    backend.feed("m", std::vector<std::uint8_t>(65, 0x20));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

TEST_F(ControllerTest, AReaderWhoseDeviceLeavesEndsOnItsOwn) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    HidDeviceController controller(backend);
    auto claimed = claimAll(controller);
    int delivered = 0;
    claimed[0]->SetDataEvent([&](HidDevice*, std::uint8_t, std::span<const std::uint8_t>) { ++delivered; });
    // Fetched before the removal because the test goes on to use it once the device has left the
    // backend.
    auto traffic = backend.traffic("m");
    backend.remove("m");
    // The reader's own notice that the device is gone, while the device is still claimed.
    ASSERT_TRUE(processEventsUntil([&] { return backend.goneRequests == 1; }));
    ASSERT_TRUE(traffic->failureReturned);
    // Takes the number of read calls under the lock and lets go of it again, so the later
    // comparison has a fixed value.
    const int readCalls = [&] {
        std::lock_guard lock(traffic->mutex);
        return traffic->readCalls;
    }();

    // A report that turns up now would be read by a reader that had not ended.
    {
        std::lock_guard lock(traffic->mutex);
        // Makes the device look present again with a report waiting. A reader still looping would
        // take it and raise the counts checked at the end.
        traffic->gone = false;
        traffic->inputs.push_back(std::vector<std::uint8_t>(65, 0x20));
        traffic->changed.notify_all();
    }
    claimed.clear();  // joins a reader that has already ended
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.goneRequests, 1) << "told once, not again when the device is released";
    std::lock_guard lock(traffic->mutex);
    EXPECT_EQ(traffic->readCalls, readCalls) << "the reader read on after its device had gone";
    EXPECT_EQ(traffic->readsTaken, 0);
    EXPECT_EQ(delivered, 0);
}

// Without a udev daemon nothing announces an unplug: the reader's failure must bring the pass.
TEST_F(ControllerTest, AReaderThatFindsItsDeviceGoneBringsThePassThatDropsIt) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    HidDeviceController controller(backend);
    int changes = 0;
    QObject::connect(&controller, &HidDeviceController::DeviceChange, &controller, [&] { ++changes; });
    auto claimed = claimAll(controller);
    claimed[0]->SetDataEvent([](HidDevice*, std::uint8_t, std::span<const std::uint8_t>) {});
    // Uses up the start-up signal, so the second one can come only from the reader's failure.
    ASSERT_TRUE(processEventsUntil([&] { return changes == 1; }));

    backend.vanish("m");
    ASSERT_TRUE(processEventsUntil([&] { return changes == 2; }));
    // The device is dropped from the list although its claimed object still exists.
    EXPECT_EQ(controller.Count(), 0);
    EXPECT_EQ(backend.goneRequests, 1);
    claimed.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.goneRequests, 1) << "told once, not again when the device is released";
}

// What a read returns and how many notices of a missing device should reach the backend because of
// it.
struct ReadFailureCase {
    const char* name;
    int failure;
    int goneRequests;
};

class ReaderFailure : public ControllerTest, public testing::WithParamInterface<ReadFailureCase> {};

// Released before the event loop ran again: the news of a device gone is still passed on, by the
// release itself; a device that fails while still there is no reason for a pass.
TEST_P(ReaderFailure, IsPassedOnOnlyWhenTheDeviceIsGone) {
    backend.add(fakeDevice("m", "TZ480-K"), false);
    HidDeviceController controller(backend);
    auto claimed = claimAll(controller);
    claimed[0]->SetDataEvent([](HidDevice*, std::uint8_t, std::span<const std::uint8_t>) {});
    auto traffic = backend.traffic("m");

    backend.failReads("m", GetParam().failure);
    // Waits without running the event loop, so the reader's news stays queued and the release is
    // left to pass it on.
    while (!traffic->failureReturned) {
        std::this_thread::yield();
    }
    claimed.clear();
    EXPECT_EQ(backend.goneRequests, GetParam().goneRequests);
    QCoreApplication::processEvents();
    // Running the events afterwards must not repeat the notice that the release already gave.
    EXPECT_EQ(backend.goneRequests, GetParam().goneRequests);
}

// Only the code for a missing device leads to a notice; -1 stands for a failed read and leads to
// none.
INSTANTIATE_TEST_SUITE_P(Failures, ReaderFailure,
                         testing::Values(ReadFailureCase{"Gone", HidReportReader::DeviceGone, 1},
                                         ReadFailureCase{"Failed", -1, 0}),
                         [](const testing::TestParamInfo<ReadFailureCase>& info) { return info.param.name; });

// When the program ends the backend may go before the window releases its devices.
TEST_F(ControllerTest, ADeviceGoneAndReleasedAfterItsBackendDoesNotReachForIt) {
    // Counts outside the backend, so that a call after its end still shows.
    int goneRequests = 0;
    struct CountingBackend : FakeBackend {
        explicit CountingBackend(int& told) : told_(told) {}
        void deviceGone() override {
            ++told_;
            // Still runs the base behaviour, so the fake acts as usual while the calls are
            // counted.
            FakeBackend::deviceGone();
        }
        int& told_;
    };
    auto ownBackend = std::make_unique<CountingBackend>(goneRequests);
    ownBackend->add(fakeDevice("m", "TZ480-K"), false);
    HidDeviceController controller(*ownBackend);
    std::vector<std::unique_ptr<HidDevice>> claimed;
    controller.setOnEnumerate([&](HidDevice*, int idx) {
        std::unique_ptr<HidDevice> d;
        EXPECT_TRUE(controller.CheckOutByIndex(d, idx));
        claimed.push_back(std::move(d));
        return true;
    });
    controller.Enumerate();
    ASSERT_EQ(claimed.size(), 1u);
    int delivered = 0;
    claimed[0]->SetDataEvent([&](HidDevice*, std::uint8_t, std::span<const std::uint8_t>) { ++delivered; });
    auto traffic = ownBackend->traffic("m");

    ownBackend->vanish("m");
    // The failure has to be returned before the backend goes, so that the reader has news to pass
    // on when its device is released.
    while (!traffic->failureReturned) {
        std::this_thread::yield();
    }
    // The backend goes first while the controller and the claimed device still exist. The release
    // on the next line then has to notice that there is nobody left to tell.
    ownBackend.reset();
    claimed.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(goneRequests, 0) << "the news reached a backend that no longer exists";
    EXPECT_EQ(delivered, 0);
}

}  // namespace
