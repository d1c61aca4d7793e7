#pragma once

#include "acquisition/file_layer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tz::acquisition {

// What went wrong with the log file, if anything.
struct LogFileResult {
    enum class Fault : unsigned char {
        None,
        Open,     // the file could not be opened (no folder, no access, ...)
        Write,    // a write, flush or close failed (disk full, medium gone, ...)
        Removed,  // the file was deleted while it was open: what went into it since is gone
    };
    Fault fault = Fault::None;
    int error = 0;  // the system's errno

    [[nodiscard]] bool ok() const { return fault == Fault::None; }
};

// The name the save dialog's choice is stored under: the name itself when its extension (from the last
// "." that stands after every "/", "\" and ":") is exactly ".csv", byte for byte; otherwise the name with
// ".csv" appended, so "data" and "data.CSV" become "data.csv" and "data.CSV.csv".
[[nodiscard]] std::string WithCsvExtension(std::string name);

// The system's text for an errno value.
[[nodiscard]] std::string SystemErrorText(int error);

// The CSV log file: opened for appending (created when missing; every write goes to its end), records
// collected in a buffer and written in blocks (flush() hands them to the operating system at once); close()
// also makes them durable on the medium.
//
// Failures are reported, never swallowed. The file only ever holds whole records: when a block is written
// only in part (disk full, file size limit), the piece of the record that was cut is taken off the file
// again, so the records before it stay as they were and nothing torn follows them. Records that could not
// be written stay pending, also across close and open, and go first into the file at the next write that
// succeeds (the disk has room again, the medium is back, another file was chosen); only beyond MaxPending
// are the oldest of them given up.
class LogFile {
public:
    static constexpr std::size_t BufferSize = 16 * 1024;
    // About a quarter of an hour of records at 100 a second.
    static constexpr std::size_t MaxPending = 4 * 1024 * 1024;

    explicit LogFile(FileLayer& files = FileLayer::system()) : files_(files) {}
    // Writes what is buffered and closes; failures can no longer be reported here, so callers that care
    // close first.
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens `path` (UTF-8; relative to the current directory) for appending. Closes a file still open.
    [[nodiscard]] LogFileResult open(const std::string& path);
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    // Bytes of records waiting in the buffer; 0 right after a block has been written.
    [[nodiscard]] std::size_t buffered() const { return buffer_.size(); }
    // Records (lines) handed to the operating system since the object was made.
    [[nodiscard]] std::uint64_t recordsWritten() const { return recordsWritten_; }
    // Buffers one record; writes the buffer when it is full. After a failed write the records stay pending
    // and the file stays open.
    [[nodiscard]] LogFileResult write(std::string_view record);
    // Keeps a record that cannot go into a file now (none could be opened) pending for the next one that
    // opens.
    void hold(std::string_view record);
    // Writes what is buffered.
    [[nodiscard]] LogFileResult flush();
    // Writes what is buffered, syncs it to the medium and closes the file; closed afterwards in every case,
    // with the records that could not be written still pending. Reports the first failure, and a file that
    // was deleted while it was open.
    [[nodiscard]] LogFileResult close();

private:
    void keepPendingWithinLimit();

    FileLayer& files_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t recordsWritten_ = 0;
};

}  // namespace tz::acquisition
