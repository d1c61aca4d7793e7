#pragma once

#include "acquisition/acquisition_state.h"
#include "acquisition/log_appender.h"
#include "acquisition/log_file.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tz::acquisition {

// What the log writer has found since it was last asked.
struct LogWriterNews {
    std::uint64_t recordsWritten = 0;  // records handed to the operating system
    std::uint64_t recordsDropped = 0;  // records given up because the queue was full (a medium stuck for long)
    bool failing = false;              // the latest attempt failed; `failure` says how
    bool recovered = false;            // records reached the file (or it closed cleanly) after the last failure
    LogFileResult failure;
    std::string failurePath;  // the path that failed to open, or that of the file that failed
    bool settled = false;     // nothing was queued when the writer last finished: fileOpen is the state now
    bool fileOpen = false;    // whether the file was open then
};

// Writes the log file on a thread of its own, so that the thread that takes the records (the window's, or the
// command line's) never waits for the medium: a disk that stalls a write or a sync for seconds holds up this
// thread only. Records are queued in order and reach the operating system within GatherTime of being taken,
// one write for all that came meanwhile, so a killed program loses at most the records of that moment. The
// file rules are LogAppender's: opened at the first record, closed right after a record that carries the
// close request (synced to the medium then), and records that find no file wait for the next one.
//
// All calls come from one thread, the one that takes the records.
class LogWriter {
public:
    // How long records may gather before they are written; well within the 100 ms a crash may cost.
    static constexpr std::chrono::milliseconds GatherTime{50};
    // Queued bytes that are written at once, without waiting for the gathering time.
    static constexpr std::size_t WriteAtOnce = 16 * 1024;
    // What the queue holds while the medium is stuck; beyond it the oldest records are given up (counted).
    static constexpr std::size_t MaxQueued = LogFile::MaxPending;

    explicit LogWriter(FileLayer& files = FileLayer::system());
    // Writes what is queued, closes the file and ends the thread.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // The path the file is opened under from the next opening on (UTF-8; relative to the current directory).
    void setPath(const std::string& path);
    // Takes one record (line end included); `closeAfter`: the file is closed right after it.
    void append(std::string_view record, bool closeAfter);
    // Closes the file after what is queued, without waiting.
    void close();
    // Opens the file now and waits for the outcome, so that a path that cannot be written shows at once.
    [[nodiscard]] LogFileResult openNow();
    // At the end of a run: writes what is queued, gives records that still wait for a file one more try at
    // the current path, closes the file, and waits for all of it.
    [[nodiscard]] LogFileResult finish();
    // Waits until everything queued has been handed to the operating system (or has failed).
    void waitIdle();
    // What happened since the last call.
    [[nodiscard]] LogWriterNews takeNews();

private:
    enum class Kind : unsigned char { Path, Records, Close, Open, Finish, Barrier };
    struct Op {
        Kind kind;
        std::string text;  // the path, or the records
        std::size_t records = 0;
        bool closeAfter = false;
        std::uint64_t ticket = 0;  // for the calls that wait
    };

    void enqueue(Op op, bool urgent);
    [[nodiscard]] LogFileResult enqueueAndWait(Kind kind);
    void dropOldestRecords();
    void run();
    [[nodiscard]] LogFileResult perform(Op& op, bool& closedCleanly);

    // Touched by the writer thread only.
    AcquisitionState fileState_;
    LogAppender appender_;
    std::string path_;
    std::string openedPath_;

    std::mutex mutex_;
    std::condition_variable wake_;  // the writer thread waits here
    std::condition_variable done_;  // callers of the waiting calls wait here
    std::deque<Op> queue_;
    std::size_t queuedBytes_ = 0;
    bool urgent_ = false;
    bool stopping_ = false;
    bool busy_ = false;  // the writer thread works on a batch
    std::chrono::steady_clock::time_point firstQueued_;
    std::uint64_t nextTicket_ = 1;
    std::uint64_t doneTicket_ = 0;
    LogFileResult ticketResult_;
    LogWriterNews news_;
    std::string lastPathSent_;
    bool pathSent_ = false;

    std::thread thread_;
};

}  // namespace tz::acquisition
