#pragma once

#include "review/sample_series.h"
#include "runs/log_reader.h"
#include "userfile/user_file.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tz::review {

// A log read a piece at a time through the runs core's log reader, for a window that must not wait for it:
// each piece gives a block of samples to hand over; the file stays open so that it can be followed as it grows.
class LogLoad {
public:
    static constexpr std::size_t PieceBytes = 1024 * 1024;

    explicit LogLoad(double rate = 100.0) : stream_(rate), rate_(rate) {}

    // Opens the file; a folder, FIFO, device or a file without access is refused with the message of the
    // project's user-file rules.
    [[nodiscard]] userfile::FileResult open(const std::string& path);
    // Reads up to one piece on and fills `block` with its samples (cleared first). False at the end of what
    // the file holds for now, or on an error (then in error()).
    bool readPiece(SampleBlock& block);
    // The end of the file for good: a last line without a line end is read. Samples go to `block`.
    void finish(SampleBlock& block);

    [[nodiscard]] const runs::LogReading& reading() const { return stream_.reading(); }
    [[nodiscard]] std::uintmax_t bytesRead() const { return bytesRead_; }
    [[nodiscard]] std::uintmax_t fileSize() const { return file_.size(); }
    [[nodiscard]] std::uintmax_t currentSize() { return file_.currentSize(); }
    [[nodiscard]] const userfile::FileResult& error() const { return error_; }
    [[nodiscard]] TimeSource timeSource() const { return source_; }
    [[nodiscard]] double rate() const { return rate_; }
    [[nodiscard]] bool sawSample() const { return sawSample_; }

private:
    void take(const runs::LogSample& s, SampleBlock& block);

    userfile::UserFileReader file_;
    runs::LogSampleStream stream_;
    double rate_;
    std::vector<char> buffer_;
    userfile::FileResult error_;
    std::uintmax_t bytesRead_ = 0;
    TimeSource source_ = TimeSource::Counted;
    bool sawSample_ = false;
};

// What a whole load came to.
struct LoadOutcome {
    userfile::FileResult file;  // the refusal or the read error, if any
    runs::LogReading reading;
    bool cancelled = false;
};

// Loads a whole file into `series` (cleared first), calling `progress` with the share read (0..1) after each
// piece; stops early when `cancel` is set.
LoadOutcome LoadLog(const std::string& path, double rate, SampleSeries& series, const std::atomic<bool>& cancel,
                    const std::function<void(double)>& progress = {});

}  // namespace tz::review
