#pragma once

#include "device/hid_backend.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace tz::device {

// Reads one device's input reports on a thread of its own and hands each report to the user-interface
// thread through its event queue, one at a time and in order: the reader does not read the next report
// until the handler has returned. stop() never deadlocks: a report waiting in the hand-over is delivered
// by stop() itself on the user-interface thread so that the reader can end, and a report the reader had
// already read when the stop came is delivered after it has ended; no report that was read is lost.
// When the reader finds its device gone it ends and calls `gone` once on the user-interface thread (or
// from stop(), should the stop come first), so that the owner can ask for a look at the devices.
class ReportReaderThread {
public:
    using Deliver = std::function<void(std::span<const std::uint8_t> report)>;
    using Gone = std::function<void()>;

    // How long one blocking read waits before the stop flag is looked at again.
    static constexpr int ReadTimeoutMs = 50;
    // Large enough for any HID report the meter or another device sends.
    static constexpr std::size_t ReadBufferSize = 4096;

    // Created on the user-interface thread; `deliver` runs there.
    ReportReaderThread(std::unique_ptr<HidReportReader> reader, Deliver deliver, Gone gone = {});
    ~ReportReaderThread();

    ReportReaderThread(const ReportReaderThread&) = delete;
    ReportReaderThread& operator=(const ReportReaderThread&) = delete;

    // Called on the user-interface thread. Returns once the reader thread has ended.
    void stop();

private:
    enum class State { Idle, Pending, Delivering };
    struct HandOver {
        std::mutex mutex;
        std::condition_variable changed;
        State state = State::Idle;
        bool stopping = false;
        std::vector<std::uint8_t> report;
        Deliver deliver;
        bool gonePending = false;
        Gone gone;
    };

    static void deliverPending(const std::shared_ptr<HandOver>& handOver);
    static void tellGone(const std::shared_ptr<HandOver>& handOver);
    void run(std::unique_ptr<HidReportReader> reader);

    std::shared_ptr<HandOver> handOver_;
    // Lives on the user-interface thread; queued deliveries die with it.
    std::unique_ptr<QObject> context_;
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

}  // namespace tz::device
