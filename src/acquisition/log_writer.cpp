/*
 * Passes log records from the calling thread to a writer thread through a mutex-guarded queue of
 * operations. The writer swaps the whole queue out, performs it in order with the mutex released,
 * flushes, and then publishes the outcome under the mutex. Queue order decides which path and
 * which close apply to a record, so a path has to be set before the records meant for it. Calls
 * that wait put a numbered ticket in the queue and sleep until the writer reports that number.
 */
#include "acquisition/log_writer.h"

#include <pthread.h>

#include <optional>
#include <utility>

namespace tz::acquisition {

LogWriter::LogWriter(FileLayer& files) : appender_(fileState_, files) {
    // Started in the body, when the members run() uses are already constructed.
    thread_ = std::thread([this] { run(); });
}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(mutex_);
        // Queued under the same lock that sets stopping_, so the writer still finds this close and
        // leaves only once the queue is empty. firstQueued_ needs no update, because stopping_
        // ends the gathering wait at once.
        queue_.push_back(Op{Kind::Close, {}, 0, false, 0});
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LogWriter::enqueue(Op op, bool urgent) {
    bool notify = false;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            // Set for the first entry only: the deadline counts from the oldest waiting record,
            // and later ones do not push it back.
            firstQueued_ = std::chrono::steady_clock::now();
            notify = true;
        }
        queuedBytes_ += op.text.size();
        queue_.push_back(std::move(op));
        if (queuedBytes_ > MaxQueued) {
            dropOldestRecords();
        }
        if (urgent || queuedBytes_ >= WriteAtOnce) {
            // A batch that is already urgent has had its wake-up; only the change to urgent needs
            // another.
            notify = notify || !urgent_;
            urgent_ = true;
        }
    }
    // Woken once per batch: the first record starts the gathering time, the rest only join the queue.
    if (notify) {
        wake_.notify_one();
    }
}

void LogWriter::setPath(const std::string& path) {
    // These two fields belong to the calling thread and need no lock. pathSent_ lets the first
    // call through even if its path is empty like the initial lastPathSent_.
    if (pathSent_ && path == lastPathSent_) {
        return;
    }
    lastPathSent_ = path;
    pathSent_ = true;
    enqueue(Op{Kind::Path, path, 0, false, 0}, false);
}

void LogWriter::append(std::string_view record, bool closeAfter) {
    {
        std::lock_guard lock(mutex_);
        // Records that follow one another share one entry: taking a record costs a copy, not an allocation.
        if (!queue_.empty() && queue_.back().kind == Kind::Records && !queue_.back().closeAfter) {
            Op& last = queue_.back();
            last.text.append(record);
            ++last.records;
            last.closeAfter = closeAfter;
            queuedBytes_ += record.size();
            if (queuedBytes_ > MaxQueued) {
                dropOldestRecords();
            }
            if (queuedBytes_ >= WriteAtOnce && !urgent_) {
                urgent_ = true;
                wake_.notify_one();
            }
            return;
        }
    }
    // The lock is released by now, as enqueue takes the same non-recursive mutex itself.
    enqueue(Op{Kind::Records, std::string(record), 1, closeAfter, 0}, false);
}

// Needs mutex_ held. Entries of other kinds are passed over, and emptied ones stay in the queue,
// so path changes and close requests survive. With 40-byte records and 4194320 bytes queued, one
// record goes and 4194280 remain, within the limit of 4194304.
void LogWriter::dropOldestRecords() {
    for (Op& op : queue_) {
        while (op.kind == Kind::Records && op.records > 0 && queuedBytes_ > MaxQueued) {
            const std::size_t end = op.text.find('\n');
            const std::size_t cut = end == std::string::npos ? op.text.size() : end + 1;
            op.text.erase(0, cut);
            queuedBytes_ -= cut;
            --op.records;
            ++news_.recordsDropped;
        }
        if (queuedBytes_ <= MaxQueued) {
            return;
        }
    }
}

void LogWriter::close() {
    enqueue(Op{Kind::Close, {}, 0, false, 0}, true);
}

LogFileResult LogWriter::enqueueAndWait(Kind kind) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        ticket = nextTicket_++;
    }
    enqueue(Op{kind, {}, 0, false, ticket}, true);
    std::unique_lock lock(mutex_);
    // The predicate also covers a writer that finished before this wait began. ticketResult_ holds
    // one result only, which suffices because a single thread makes the calls and waits for one
    // ticket at a time.
    done_.wait(lock, [&] { return doneTicket_ >= ticket; });
    return ticketResult_;
}

LogFileResult LogWriter::openNow() {
    return enqueueAndWait(Kind::Open);
}
LogFileResult LogWriter::finish() {
    return enqueueAndWait(Kind::Finish);
}
void LogWriter::waitIdle() {
    (void)enqueueAndWait(Kind::Barrier);
}

LogWriterNews LogWriter::takeNews() {
    std::lock_guard lock(mutex_);
    LogWriterNews news = news_;
    // While a batch is being worked on the queue may be empty, so busy_ is checked too; otherwise
    // fileOpen could be taken as current when it is about to change.
    news.settled = news_.settled && queue_.empty() && !busy_;
    // Counts and recovered are handed over once; failing and the failure details stay until a
    // later batch changes them.
    news_.recordsWritten = 0;
    news_.recordsDropped = 0;
    news_.recovered = false;
    return news;
}

// Runs on the writer thread without the mutex, so it uses only that thread's own members.
LogFileResult LogWriter::perform(Op& op, bool& closedCleanly) {
    const bool wasOpen = appender_.isOpen();
    LogFileResult result;
    switch (op.kind) {
        case Kind::Path:
            path_ = std::move(op.text);
            return {};
        case Kind::Records:
            // appender_ refers to fileState_, so this is how the entry's close request reaches it.
            fileState_.LogCloseRequest = op.closeAfter ? 1 : 0;
            result = appender_.append(path_, op.text);
            break;
        case Kind::Close:
            result = appender_.close();
            // Closing a file that was not open also succeeds, but proves nothing about the medium
            // and must not count as a recovery.
            closedCleanly = result.ok() && wasOpen;
            return result;
        case Kind::Open:
            result = appender_.open(path_);
            break;
        case Kind::Finish:
            result = appender_.finish(path_);
            closedCleanly = result.ok();
            break;
        case Kind::Barrier:
            return {};
    }
    if (!wasOpen && result.fault != LogFileResult::Fault::Open) {
        // Kept apart from path_, which may change while a file is open: if a.csv is open and b.csv
        // has been set, a failed write is still reported for a.csv.
        openedPath_ = path_;  // it opened, even if it has been closed again since
    }
    return result;
}

void LogWriter::run() {
    pthread_setname_np(pthread_self(), "log-writer");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) {
            break;  // stopping, and nothing left
        }
        // Let the records of the next few tens of milliseconds join this write.
        wake_.wait_until(lock, firstQueued_ + GatherTime, [&] { return urgent_ || stopping_; });
        std::deque<Op> batch;
        batch.swap(queue_);
        queuedBytes_ = 0;
        urgent_ = false;
        busy_ = true;
        lock.unlock();

        const std::uint64_t writtenBefore = appender_.recordsWritten();
        std::optional<std::pair<LogFileResult, std::string>> failure;
        bool recovered = false;
        std::uint64_t lastTicket = 0;
        LogFileResult lastTicketResult;
        // The last telling outcome of the batch wins. A success that put no record into the file
        // and closed nothing leaves an earlier failure standing, since the records may merely be
        // buffered.
        const auto note = [&](const LogFileResult& result, bool cleanClose) {
            if (!result.ok()) {
                failure.emplace(result, result.fault == LogFileResult::Fault::Open ? path_ : openedPath_);
                recovered = false;
            } else if (cleanClose) {
                failure.reset();
                recovered = true;
            }
        };
        for (Op& op : batch) {
            bool cleanClose = false;
            std::uint64_t written = appender_.recordsWritten();
            LogFileResult result = perform(op, cleanClose);
            if (op.kind == Kind::Barrier || op.kind == Kind::Open || op.kind == Kind::Finish) {
                // Everything before a waiting call reaches the operating system before it returns.
                const LogFileResult flushed = appender_.flush();
                if (result.ok()) {
                    result = flushed;
                }
            }
            note(result, cleanClose || (result.ok() && appender_.recordsWritten() > written));
            if (op.ticket != 0) {
                lastTicket = op.ticket;
                lastTicketResult = result;
            }
        }
        const std::uint64_t beforeFlush = appender_.recordsWritten();
        const LogFileResult flushed = appender_.flush();
        note(flushed, flushed.ok() && appender_.recordsWritten() > beforeFlush);

        const bool open = appender_.isOpen();
        lock.lock();
        busy_ = false;
        news_.settled = queue_.empty();
        news_.fileOpen = open;
        // Added up, because several batches may finish between two calls of takeNews.
        news_.recordsWritten += appender_.recordsWritten() - writtenBefore;
        if (failure) {
            news_.failing = true;
            news_.recovered = false;
            news_.failure = failure->first;
            news_.failurePath = failure->second;
        } else if (recovered) {
            news_.failing = false;
            news_.recovered = true;
        }
        // Published after the news, under the same lock, so a caller that wakes finds the news of
        // its batch complete.
        if (lastTicket != 0) {
            doneTicket_ = lastTicket;
            ticketResult_ = lastTicketResult;
            done_.notify_all();
        }
    }
}

}  // namespace tz::acquisition
