#pragma once

#include "device/hid_backend.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace tz::device {

// When a report came in from the device: the wall clock for the date and time of what it records, the
// monotonic clock for intervals between reports (the wall clock may be set meanwhile).
struct ReportArrival {
    std::chrono::system_clock::time_point wall{};
    std::chrono::steady_clock::time_point monotonic{};

    [[nodiscard]] static ReportArrival now() {
        return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
    }
};

// Reads one device's input reports on a thread of its own, stamps each with its arrival and puts it into a
// bounded queue; the user-interface thread takes them out in order and hands each to `deliver`, one at a
// time. The reader never waits for the user-interface thread: the kernel keeps only 64 reports of a hidraw
// device, so a reader that waited for a busy window would let the kernel drop them. The user-interface
// thread is woken once per batch, not once per report. Should the queue fill all the same (a window stalled
// for longer than the queue holds), the reports that find no room are counted (lostReports), never dropped
// silently.
//
// stop() never deadlocks: it stops the reader, joins it and then delivers, on the calling (user-interface)
// thread, every report still queued, so no report that was read is lost. When the reader finds its device
// gone it ends and calls `gone` once on the user-interface thread (or from stop(), should the stop come
// first).
class ReportReaderThread {
public:
    using Deliver = std::function<void(std::span<const std::uint8_t> report, const ReportArrival& arrival)>;
    using Gone = std::function<void()>;

    // How long one blocking read waits before the stop flag is looked at again.
    static constexpr int ReadTimeoutMs = 50;
    // Large enough for any HID report the meter or another device sends.
    static constexpr std::size_t ReadBufferSize = 4096;
    // Reports the queue holds: over 16 s of the meter's 1000 reports a second at its fastest, 160 s at the
    // usual 100.
    static constexpr std::size_t DefaultQueueCapacity = 16384;
    // Reports that come within this time of the first one waiting are handed over together, with one wake of
    // the user-interface thread: at the meter's 100 reports a second that halves the wakes or better, and
    // the display, which draws every 100 ms, still shows the newest value at each frame.
    static constexpr int DefaultBatchWindowMs = 30;

    // Created on the user-interface thread; `deliver` runs there.
    ReportReaderThread(std::unique_ptr<HidReportReader> reader, Deliver deliver, Gone gone = {},
                       std::size_t queueCapacity = DefaultQueueCapacity, int batchWindowMs = DefaultBatchWindowMs);
    ~ReportReaderThread();

    ReportReaderThread(const ReportReaderThread&) = delete;
    ReportReaderThread& operator=(const ReportReaderThread&) = delete;

    // Called on the user-interface thread. Returns once the reader thread has ended and every report it
    // queued has been delivered.
    void stop();

    // Reports read but dropped because the queue was full, since the reader started.
    [[nodiscard]] std::uint64_t lostReports() const { return shared_->lost.load(std::memory_order_relaxed); }
    // Reports read from the device (queued or lost), and reports whose hand-over has returned: equal when
    // nothing waits (for tests that hand in a report and wait for its handling).
    [[nodiscard]] std::uint64_t reportsRead() const { return shared_->read.load(std::memory_order_acquire); }
    [[nodiscard]] std::uint64_t reportsHandedOver() const {
        return shared_->handedOver.load(std::memory_order_acquire) + shared_->lost.load(std::memory_order_acquire);
    }

private:
    struct Entry {
        std::vector<std::uint8_t> bytes;
        ReportArrival arrival;
    };
    struct Shared {
        std::mutex mutex;
        std::vector<Entry> ring;  // a fixed ring: entries keep their storage from one lap to the next
        std::size_t head = 0;     // the oldest queued report
        std::size_t count = 0;
        bool wakePosted = false;  // a drain is on its way to the user-interface thread, or running
        bool draining = false;    // a drain is on the user-interface thread's stack
        std::atomic<std::uint64_t> lost{0};
        std::atomic<std::uint64_t> read{0};
        std::atomic<std::uint64_t> handedOver{0};
        Deliver deliver;
        bool gonePending = false;
        Gone gone;
    };

    // Takes out and delivers the reports queued when it starts (later ones come with the next drain).
    // `all`: until the queue is empty, for stop(), which may come from inside a handler.
    static void drain(const std::shared_ptr<Shared>& shared, QObject* context, bool all);
    static void postDrain(const std::shared_ptr<Shared>& shared, QObject* context);
    static void tellGone(const std::shared_ptr<Shared>& shared);
    void run(std::unique_ptr<HidReportReader> reader);

    std::shared_ptr<Shared> shared_;
    // Lives on the user-interface thread; queued drains die with it.
    std::unique_ptr<QObject> context_;
    std::atomic<bool> stopRequested_{false};
    const int batchWindowMs_;
    std::thread thread_;
};

}  // namespace tz::device
