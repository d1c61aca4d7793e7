#pragma once

#include "runs/batch.h"
#include "runs/detector.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tz::runs {

// "12.5" or "12,5": a log or runs file may come from a PC with either decimal separator.
// The line of `text` that starts at `from`, without its LF or CR LF, and `from` moved past it; nothing once the
// text is used up.
[[nodiscard]] std::optional<std::string_view> NextLine(std::string_view text, std::size_t& from);
[[nodiscard]] std::optional<double> ReadEitherDecimal(std::string_view text);
// "5-3-2024" (day-month-year, as the log writes it): the date, with the time of day zero.
[[nodiscard]] std::optional<Timestamp> ReadLogDate(std::string_view text);
// "14:7:9:45" (hour:minute:second:millisecond); year, month and day zero.
[[nodiscard]] std::optional<Timestamp> ReadLogTime(std::string_view text);

// One record of the window's CSV log, with whichever of the optional fields it holds.
struct LogRecordFields {
    std::optional<Timestamp> date;
    std::optional<Timestamp> time;
    std::optional<long long> counter;
    std::optional<double> value;  // absent when the log says "---"
    int decimals = 0;             // of the value as written
    bool outputs = false;
    std::uint8_t status = 0;  // PK1 bit 0, PK2 bit 1, from "HI"/"LO"
};

// A line of the log without its line end; nothing when it is not a record.
[[nodiscard]] std::optional<LogRecordFields> ReadLogRecord(std::string_view line);

// Seconds since 1970 of a date and time read as they stand (no time zone), and back.
[[nodiscard]] double PlainSeconds(const Timestamp& t);
[[nodiscard]] Timestamp PlainTimestamp(double seconds);

// A whole log as samples for the detector. The time of a sample comes from its time field (with the date when
// there is one; a time that goes back by more than half a day is taken as the next day), else from the
// record counter, else from the record's line, at `rate` records a second. `stamp` is the record's own date
// and time (year 0 when it has only a time, absent with neither).
struct LogSample {
    Sample sample;
    int decimals = 0;
    std::optional<Timestamp> stamp;
};
// What a log held beside its samples.
struct LogReading {
    long records = 0;                      // lines that are records, with a value or "---"
    long damagedLines = 0;                 // lines that are not records (cut by a power loss, damaged), passed over
    std::optional<long> firstDamagedLine;  // its number, from 1
};
// Calls `take` for every record with a value, in order, passing over lines that are not records. An empty
// last line is the end of the file, not a line.
[[nodiscard]] LogReading ReadLogSamples(std::string_view text, double rate,
                                        const std::function<void(const LogSample&)>& take);

// Seconds from one record of a log to the next on the meter's clock, for the detector. The meter sends 100
// measurements a second, and a log holds every one of them or every N-th, N from the acquisition speeds ("50 / s."
// every 2nd ... "1 / h." every 360,000th); its time field holds the PC's arrival times, which repeat and jump
// under load. So for a log with a time field (`timed`): the speed's period nearest to the median step between
// its first records (`firstTimes`, the first LogPeriodRecords of them or all a shorter log has; a log of one
// record, the meter's period). A log without one says nothing of its speed: 1 / `rate`, the rate its times were
// counted at. The same records give the same period to tz480k runs --from-csv and to the review.
inline constexpr std::size_t LogPeriodRecords = 101;
[[nodiscard]] double LogPeriod(bool timed, std::span<const double> firstTimes, double rate);

// The same reading of a log that arrives in pieces (a long file read a piece at a time, a file still being
// written): a line is read once its line end has come; finish() takes a last line without one.
class LogSampleStream {
public:
    explicit LogSampleStream(double rate) : rate_(rate) {}

    void feed(std::string_view piece, const std::function<void(const LogSample&)>& take);
    // The end of the file: a last line without a line end is read (or counted as damaged when cut short).
    void finish(const std::function<void(const LogSample&)>& take);

    [[nodiscard]] const LogReading& reading() const { return reading_; }
    [[nodiscard]] long lines() const { return lineNumber_; }
    // Bytes of a line whose end has not come yet.
    [[nodiscard]] std::size_t pending() const { return partial_.size(); }

private:
    void line(std::string_view line, const std::function<void(const LogSample&)>& take);

    double rate_;
    LogReading reading_;
    long lineNumber_ = 0;
    double dayOffset_ = 0.0;  // time-only logs: days passed since the first record
    double previousTimeOfDay_ = -1.0;
    std::string partial_;
};

}  // namespace tz::runs
