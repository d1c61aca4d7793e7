// The reader's queue between the device and the user-interface thread: a busy window loses no report, every
// report keeps the time it came in, and a queue that fills all the same counts what it could not keep.

#include "device/report_reader.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace tz::device;
using tz::test::processEventsUntil;
using Clock = std::chrono::steady_clock;

namespace {

// A meter sending numbered reports at a fixed pace; remembers when it sent each one.
class PacedReader : public HidReportReader {
public:
    // `sentAt` must already hold `total` entries, because read() assigns by index, and it must
    // outlive the reader thread: only a reference is kept.
    PacedReader(int total, std::chrono::microseconds period, std::vector<Clock::time_point>& sentAt)
        : total_(total), period_(period), sentAt_(sentAt) {}

    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        // Once everything is sent, the meter falls silent: the call takes its whole timeout and
        // returns 0, as a read without a report does.
        if (sent_ == total_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
        // The schedule starts with the first read, so the time the thread needs to get going does
        // not make the first reports overdue.
        if (sent_ == 0) {
            start_ = Clock::now();
        }
        // Each report has an absolute due time, so one late wake-up does not push back the others.
        // With a period of 1000 µs the report at index 200 is due 200 ms after the start; overdue
        // ones go out without any sleep.
        std::this_thread::sleep_until(start_ + period_ * sent_);
        const std::uint32_t number = static_cast<std::uint32_t>(sent_) + 1;
        buffer[0] = 0x01;
        std::memcpy(&buffer[1], &number, sizeof number);
        // Noted before read() returns, so the arrival stamp the reader adds afterwards cannot be
        // earlier. The first test relies on this order.
        sentAt_[static_cast<std::size_t>(sent_)] = Clock::now();
        ++sent_;
        return 65;
    }

private:
    int total_;
    std::chrono::microseconds period_;
    std::vector<Clock::time_point>& sentAt_;
    int sent_ = 0;
    Clock::time_point start_;
};

struct Delivered {
    std::uint32_t number;
    ReportArrival arrival;
    Clock::time_point handledAt;
};

// Reads the number from bytes 1 to 4, in the byte order read() stored it. The report must have at
// least five bytes; nothing checks it here.
std::uint32_t NumberOf(std::span<const std::uint8_t> report) {
    std::uint32_t number = 0;
    std::memcpy(&number, &report[1], sizeof number);
    return number;
}

TEST(ReportQueue, AUserInterfaceBlockedForTwoSecondsLosesNoneOfAThousandReportsASecond) {
    tz::test::qtApp();
    constexpr int Total = 3000;  // three seconds at 1000 a second; the window is blocked for two of them
    std::vector<Clock::time_point> sentAt(Total);
    std::vector<Delivered> delivered;
    ReportReaderThread reader(std::make_unique<PacedReader>(Total, std::chrono::microseconds(1000), sentAt),
                              [&](std::span<const std::uint8_t> report, const ReportArrival& arrival) {
                                  delivered.push_back({NumberOf(report), arrival, Clock::now()});
                              });

    // The stream has to be running before the block starts; 200 reports take about 0.2 s.
    ASSERT_TRUE(processEventsUntil([&] { return delivered.size() >= 200; }, 20000));
    const std::size_t beforeBlock = delivered.size();
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the window is busy
    const auto unblocked = Clock::now();
    ASSERT_TRUE(processEventsUntil([&] { return delivered.size() == Total; }, 60000))
        << delivered.size() << " of " << Total;
    reader.stop();

    EXPECT_EQ(reader.lostReports(), 0u);
    std::size_t waited = 0;
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        const Delivered& d = delivered[i];
        ASSERT_EQ(d.number, i + 1) << "every report, in order";
        // Stamped when it came in, not when it was handled.
        EXPECT_GE(d.arrival.monotonic, sentAt[i]) << i;
        EXPECT_LE(d.arrival.monotonic, d.handledAt) << i;
        if (i > 0) {
            EXPECT_GE(d.arrival.monotonic, delivered[i - 1].arrival.monotonic) << i;
        }
        // Counts only reports not yet delivered when the block began and sent at least 100 ms
        // before it ended. The margin covers the gap between sending a report and stamping it.
        if (i >= beforeBlock && sentAt[i] < unblocked - std::chrono::milliseconds(100)) {
            ++waited;
            EXPECT_LT(d.arrival.monotonic, unblocked) << "report " << i + 1 << " came in while the window was busy";
        }
    }
    // About 1900 reports fall into that span at full pace, so 1000 leaves room for a slow machine.
    EXPECT_GT(waited, 1000u) << "most of the two seconds' reports waited in the queue";
}

TEST(ReportQueue, AFullQueueCountsTheReportsItCouldNotKeepAndDeliversTheRestInOrder) {
    tz::test::qtApp();
    constexpr int Total = 200;
    std::vector<Clock::time_point> sentAt(Total);
    std::vector<std::uint32_t> numbers;
    ReportReaderThread reader(
        std::make_unique<PacedReader>(Total, std::chrono::microseconds(0), sentAt),
        [&](std::span<const std::uint8_t> report, const ReportArrival&) { numbers.push_back(NumberOf(report)); }, {},
        50);
    // Nothing is taken until the meter has sent everything.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // This loop sleeps without running the event loop, so the queue is not emptied. With room for
    // 50, the count reaches 150 only when all 200 reports have been read; the deadline keeps a
    // wrong count from hanging the test.
    while (reader.lostReports() < Total - 50 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reader.stop();
    EXPECT_EQ(reader.lostReports(), static_cast<std::uint64_t>(Total - 50));
    ASSERT_EQ(numbers.size(), 50u) << "stop() delivers what the queue held";
    for (std::uint32_t i = 0; i < 50; ++i) {
        // The numbers 1 to 50 show that a full queue turns away the newcomers and keeps what it
        // already holds.
        EXPECT_EQ(numbers[i], i + 1);
    }
}

TEST(ReportQueue, AHandlerThatRunsTheEventLoopIsNotEnteredAgainAndTheReportsFollowInOrder) {
    tz::test::qtApp();
    constexpr int Total = 300;
    std::vector<Clock::time_point> sentAt(Total);
    std::vector<std::uint32_t> numbers;
    int depth = 0;
    bool nested = false;
    ReportReaderThread reader(std::make_unique<PacedReader>(Total, std::chrono::microseconds(200), sentAt),
                              [&](std::span<const std::uint8_t> report, const ReportArrival&) {
                                  // A call entered from inside another one finds the depth at 2,
                                  // and `nested` then stays true.
                                  nested |= ++depth != 1;
                                  QCoreApplication::processEvents();
                                  // Noted after the inner event loop has run, so a nested call
                                  // would put its later number first and break the order checked
                                  // below.
                                  numbers.push_back(NumberOf(report));
                                  --depth;
                              });
    ASSERT_TRUE(processEventsUntil([&] { return numbers.size() == Total; }, 30000));
    reader.stop();
    EXPECT_FALSE(nested);
    for (std::uint32_t i = 0; i < Total; ++i) {
        ASSERT_EQ(numbers[i], i + 1);
    }
}

}  // namespace
