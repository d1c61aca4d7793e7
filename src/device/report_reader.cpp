#include "device/report_reader.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <exception>

#include <pthread.h>

namespace tz::device {

ReportReaderThread::ReportReaderThread(std::unique_ptr<HidReportReader> reader, Deliver deliver, Gone gone,
                                       std::size_t queueCapacity, int batchWindowMs)
    : shared_(std::make_shared<Shared>()), context_(std::make_unique<QObject>()), batchWindowMs_(batchWindowMs) {
    shared_->ring.resize(std::max<std::size_t>(queueCapacity, 1));
    shared_->deliver = std::move(deliver);
    shared_->gone = std::move(gone);
    thread_ = std::thread([this, r = std::move(reader)]() mutable { run(std::move(r)); });
}

ReportReaderThread::~ReportReaderThread() {
    try {
        stop();
    } catch (...) {
        // A handler that fails while its device is torn down has nobody left to tell.
    }
}

void ReportReaderThread::postDrain(const std::shared_ptr<Shared>& shared, QObject* context) {
    std::weak_ptr<Shared> weak = shared;
    QMetaObject::invokeMethod(
        context,
        [weak, context] {
            if (auto s = weak.lock()) {
                drain(s, context, false);
            }
        },
        Qt::QueuedConnection);
}

void ReportReaderThread::run(std::unique_ptr<HidReportReader> reader) {
    pthread_setname_np(pthread_self(), "hid-reader");
    std::vector<std::uint8_t> buffer(ReadBufferSize);
    QObject* const context = context_.get();
    const auto window = std::chrono::milliseconds(batchWindowMs_);
    // Reports queued since the last wake, and when the first of them came: the user-interface thread is
    // woken once for all that come within the batch window, not once per report.
    bool unannounced = false;
    std::chrono::steady_clock::time_point firstUnannounced;
    const auto announce = [&] {
        bool wake = false;
        {
            std::lock_guard lock(shared_->mutex);
            wake = !shared_->wakePosted;
            shared_->wakePosted = true;
        }
        unannounced = false;
        if (wake) {
            postDrain(shared_, context);
        }
    };
    while (!stopRequested_.load(std::memory_order_acquire)) {
        int timeoutMs = ReadTimeoutMs;
        if (unannounced) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(firstUnannounced + window -
                                                                           std::chrono::steady_clock::now());
            timeoutMs = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, ReadTimeoutMs));
        }
        const int n = timeoutMs > 0 || !unannounced ? reader->read(buffer, timeoutMs) : 0;
        if (n == HidReportReader::DeviceGone) {
            if (unannounced) {
                announce();  // the reports first, then the news that the device has gone
            }
            {
                std::lock_guard lock(shared_->mutex);
                shared_->gonePending = true;
            }
            std::weak_ptr<Shared> weak = shared_;
            QMetaObject::invokeMethod(
                context,
                [weak] {
                    if (auto s = weak.lock()) {
                        tellGone(s);
                    }
                },
                Qt::QueuedConnection);
            break;
        }
        if (n < 0) {
            break;  // the device failed while still there: nothing more comes from it
        }
        const ReportArrival arrival = n > 0 ? ReportArrival::now() : ReportArrival{};
        bool wake = false;
        {
            std::lock_guard lock(shared_->mutex);
            if (n > 0) {
                shared_->read.fetch_add(1, std::memory_order_release);
                if (shared_->count == shared_->ring.size()) {
                    shared_->lost.fetch_add(1, std::memory_order_relaxed);
                } else {
                    Entry& entry = shared_->ring[(shared_->head + shared_->count) % shared_->ring.size()];
                    entry.bytes.assign(buffer.begin(), buffer.begin() + n);
                    entry.arrival = arrival;
                    ++shared_->count;
                    if (!shared_->wakePosted && !unannounced) {
                        unannounced = true;
                        firstUnannounced = arrival.monotonic;
                    }
                }
            }
            if (unannounced && (shared_->wakePosted || std::chrono::steady_clock::now() - firstUnannounced >= window)) {
                // A drain on its way or running takes these too (it posts another for what it leaves).
                wake = !shared_->wakePosted;
                shared_->wakePosted = true;
                unannounced = false;
            }
        }
        if (wake) {
            postDrain(shared_, context);
        }
    }
    if (unannounced) {
        announce();  // a reader that ended on a failure still hands over what it read
    }
}

void ReportReaderThread::drain(const std::shared_ptr<Shared>& shared, QObject* context, bool all) {
    std::size_t batch = 0;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->draining && !all) {
            return;  // a handler up the stack runs an event loop: the drain below it goes on once it returns
        }
        shared->draining = true;
        batch = shared->count;
    }
    // The drain ends with the reports that were queued when it began, so that a reader faster than the
    // handler cannot keep the user-interface thread from its other events; what came meanwhile gets a drain
    // of its own. Until then the reader posts nothing: one wake per batch.
    const auto finish = [&] {
        bool repost = false;
        {
            std::lock_guard lock(shared->mutex);
            shared->draining = false;
            repost = shared->count > 0 && !all;
            shared->wakePosted = repost;
        }
        if (repost) {
            postDrain(shared, context);
        }
    };
    std::vector<std::uint8_t> bytes;
    ReportArrival arrival;
    for (std::size_t i = 0; all || i < batch; ++i) {
        Deliver deliver;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->count == 0) {
                break;
            }
            // Swapped, not copied: the entry keeps a buffer for the reader to fill next time round.
            Entry& entry = shared->ring[shared->head];
            bytes.swap(entry.bytes);
            arrival = entry.arrival;
            shared->head = (shared->head + 1) % shared->ring.size();
            --shared->count;
            deliver = shared->deliver;
        }
        struct Count {
            std::atomic<std::uint64_t>& handedOver;
            ~Count() { handedOver.fetch_add(1, std::memory_order_release); }
        } count{shared->handedOver};
        if (!deliver) {
            continue;
        }
        try {
            deliver(bytes, arrival);
        } catch (...) {
            // The exception travels on to the application's error box; the reports behind this one still
            // come, in a drain of their own.
            finish();
            throw;
        }
    }
    finish();
}

void ReportReaderThread::tellGone(const std::shared_ptr<Shared>& shared) {
    Gone gone;
    {
        std::lock_guard lock(shared->mutex);
        if (!shared->gonePending) {
            return;  // already told by stop()
        }
        shared->gonePending = false;
        gone = shared->gone;
    }
    if (gone) {
        gone();
    }
}

void ReportReaderThread::stop() {
    if (!thread_.joinable()) {
        return;
    }
    stopRequested_.store(true, std::memory_order_release);
    // The reader never waits for this thread, so it sees the flag within one read timeout.
    thread_.join();
    // Reports read before the stop are not lost: they are delivered here, in order.
    std::exception_ptr failure;
    for (;;) {
        try {
            drain(shared_, context_.get(), true);
            break;
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();  // raised again once every report has been delivered
            }
        }
    }
    // Nor is the news that the device has gone, which the devices' owner may not have heard otherwise.
    tellGone(shared_);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->deliver = nullptr;
        shared_->gone = nullptr;
    }
    context_.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace tz::device
