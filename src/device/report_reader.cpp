#include "device/report_reader.h"

#include <QMetaObject>

#include <exception>

#include <pthread.h>

namespace tz::device {

ReportReaderThread::ReportReaderThread(std::unique_ptr<HidReportReader> reader, Deliver deliver, Gone gone)
    : handOver_(std::make_shared<HandOver>()), context_(std::make_unique<QObject>()) {
    handOver_->deliver = std::move(deliver);
    handOver_->gone = std::move(gone);
    thread_ = std::thread([this, r = std::move(reader)]() mutable { run(std::move(r)); });
}

ReportReaderThread::~ReportReaderThread() {
    try {
        stop();
    } catch (...) {
        // A handler that fails while its device is torn down has nobody left to tell.
    }
}

void ReportReaderThread::run(std::unique_ptr<HidReportReader> reader) {
    pthread_setname_np(pthread_self(), "hid-reader");
    std::vector<std::uint8_t> buffer(ReadBufferSize);
    while (!stopRequested_.load(std::memory_order_acquire)) {
        const int n = reader->read(buffer, ReadTimeoutMs);
        if (n == 0) {
            continue;
        }
        if (n == HidReportReader::DeviceGone) {
            {
                std::lock_guard lock(handOver_->mutex);
                handOver_->gonePending = true;
            }
            std::weak_ptr<HandOver> weak = handOver_;
            QMetaObject::invokeMethod(
                context_.get(),
                [weak] {
                    if (auto h = weak.lock()) {
                        tellGone(h);
                    }
                },
                Qt::QueuedConnection);
            break;
        }
        if (n < 0) {
            break;  // the device failed while still there: nothing more comes from it
        }
        std::unique_lock lock(handOver_->mutex);
        handOver_->report.assign(buffer.begin(), buffer.begin() + n);
        handOver_->state = State::Pending;
        if (handOver_->stopping) {
            break;  // stop() delivers this last report once the thread has ended
        }
        lock.unlock();

        std::weak_ptr<HandOver> weak = handOver_;
        QMetaObject::invokeMethod(
            context_.get(),
            [weak] {
                if (auto h = weak.lock()) {
                    deliverPending(h);
                }
            },
            Qt::QueuedConnection);

        lock.lock();
        handOver_->changed.wait(lock, [this] { return handOver_->state == State::Idle; });
    }
}

void ReportReaderThread::deliverPending(const std::shared_ptr<HandOver>& handOver) {
    std::vector<std::uint8_t> report;
    {
        std::lock_guard lock(handOver->mutex);
        if (handOver->state != State::Pending) {
            return;  // already delivered by stop()
        }
        report.swap(handOver->report);
        handOver->state = State::Delivering;
    }
    // The reader must go on even when the handler throws; the exception itself travels on to the
    // application's error box.
    struct Release {
        HandOver& h;
        ~Release() {
            {
                std::lock_guard lock(h.mutex);
                h.state = State::Idle;
            }
            h.changed.notify_all();
        }
    } release{*handOver};
    if (handOver->deliver) {
        handOver->deliver(report);
    }
}

void ReportReaderThread::tellGone(const std::shared_ptr<HandOver>& handOver) {
    Gone gone;
    {
        std::lock_guard lock(handOver->mutex);
        if (!handOver->gonePending) {
            return;  // already told by stop()
        }
        handOver->gonePending = false;
        gone = handOver->gone;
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
    bool pending = false;
    {
        std::lock_guard lock(handOver_->mutex);
        handOver_->stopping = true;
        pending = handOver_->state == State::Pending;
    }
    std::exception_ptr failure;
    const auto deliverCaught = [&] {
        try {
            deliverPending(handOver_);
        } catch (...) {
            failure = std::current_exception();  // raised again once the reader has ended
        }
    };
    if (pending) {
        deliverCaught();  // lets a reader waiting in the hand-over go on and see the stop
    }
    thread_.join();
    // A report read after the stop was asked for, but before the reader saw it, is not lost either.
    deliverCaught();
    // Nor is the news that the device has gone, which the devices' owner may not have heard otherwise.
    tellGone(handOver_);
    {
        std::lock_guard lock(handOver_->mutex);
        handOver_->deliver = nullptr;
        handOver_->gone = nullptr;
    }
    context_.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace tz::device
