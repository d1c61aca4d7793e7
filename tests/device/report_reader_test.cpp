// The reader thread when the data handler throws: the program's application object shows the failure and the
// event loop goes on, and so must the reader.
#include "device/report_reader.h"
#include "fake_backend.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tz::device {
namespace {

using test::FakeBackend;
using test::fakeDevice;
using test::processEventsUntil;
using test::TestApplication;

std::vector<std::uint8_t> report(std::uint8_t tag) {
    std::vector<std::uint8_t> bytes(65, 0);
    bytes[0] = 0x01;
    bytes[1] = tag;
    return bytes;
}

class ReportReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = dynamic_cast<TestApplication*>(&test::qtApp());
        ASSERT_NE(app_, nullptr) << "another application object was made first";
        app_->catchHandlerFailures = true;
        app_->handlerFailures.clear();
        backend_.add(fakeDevice("m", "TZ480-K"), false);
        connection_ = backend_.open(backend_.enumerate().front());
        ASSERT_NE(connection_, nullptr);
        traffic_ = backend_.traffic("m");
    }
    void TearDown() override {
        if (app_ != nullptr) {
            app_->catchHandlerFailures = false;
        }
    }

    // A reader whose handler notes each report's tag and throws at the tag `failing`.
    std::unique_ptr<ReportReaderThread> startReader(std::uint8_t failing) {
        return std::make_unique<ReportReaderThread>(
            connection_->openReader(),
            [this, failing](std::span<const std::uint8_t> r, const ReportArrival&) {
                delivered_.push_back(r[1]);
                if (r[1] == failing) {
                    throw std::runtime_error("the handler failed");
                }
            },
            [this] { ++gone_; });
    }

    // Waits until the reader has taken `count` reports; the last one then waits in the reader's queue for the
    // user-interface thread, which is here.
    void awaitReportsTaken(int count) {
        std::unique_lock lock(traffic_->mutex);
        ASSERT_TRUE(
            traffic_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return traffic_->readsTaken == count; }));
    }

    int readCalls() {
        std::lock_guard lock(traffic_->mutex);
        return traffic_->readCalls;
    }

    TestApplication* app_ = nullptr;
    FakeBackend backend_;
    std::unique_ptr<HidConnection> connection_;
    std::shared_ptr<FakeBackend::Traffic> traffic_;
    std::vector<int> delivered_;
    int gone_ = 0;
};

TEST_F(ReportReaderTest, GoesOnAfterAHandlerThatThrowsAndStillTellsThatTheDeviceWentAway) {
    auto reader = startReader(1);
    for (std::uint8_t tag = 1; tag <= 3; ++tag) {
        backend_.feed("m", report(tag));
    }
    ASSERT_TRUE(processEventsUntil([&] { return delivered_.size() == 3; }));
    EXPECT_EQ(delivered_, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(app_->handlerFailures, std::vector<std::string>{"the handler failed"});

    backend_.vanish("m");
    ASSERT_TRUE(processEventsUntil([&] { return gone_ == 1; }));
    reader->stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(gone_, 1);
    EXPECT_EQ(delivered_.size(), 3u);
}

// stop() delivers the report waiting in the queue itself; when its handler throws, the failure comes out
// of stop() only once the reader has ended, and nothing is delivered twice.
TEST_F(ReportReaderTest, StopRaisesTheWaitingReportsFailureOnceTheReaderHasEnded) {
    auto reader = startReader(1);
    backend_.feed("m", report(1));
    awaitReportsTaken(1);

    EXPECT_THROW(reader->stop(), std::runtime_error);
    EXPECT_EQ(delivered_, std::vector<int>{1});
    const int callsAtStop = readCalls();
    backend_.feed("m", report(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered_, std::vector<int>{1}) << "the queued hand-over delivered it again";
    EXPECT_EQ(readCalls(), callsAtStop) << "the reader read on after stop() returned";
    EXPECT_NO_THROW(reader->stop()) << "a second stop does nothing";
    EXPECT_TRUE(app_->handlerFailures.empty());
}

// Torn down with such a report waiting (the device is released): delivered, and the failure goes no further.
TEST_F(ReportReaderTest, DestroyingItWithAFailingReportWaitingDeliversItAndDoesNotThrow) {
    auto reader = startReader(1);
    backend_.feed("m", report(1));
    awaitReportsTaken(1);
    EXPECT_NO_THROW(reader.reset());
    EXPECT_EQ(delivered_, std::vector<int>{1});
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered_, std::vector<int>{1});
}

}  // namespace
}  // namespace tz::device
