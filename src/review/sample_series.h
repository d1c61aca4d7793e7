#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tz::review {

// Where the times of a log's samples come from.
enum class TimeSource : unsigned char {
    DateAndTime,  // seconds since 1970 of the records' own date and time, read as they stand (no time zone)
    TimeOnly,     // seconds from the midnight before the first record (a day added when the clock turns over)
    Counted,      // record counter or line number over the rate: seconds from the start of the recording
};

// Samples as they arrive in one piece of a log.
struct SampleBlock {
    std::vector<double> times;
    std::vector<double> values;
    std::vector<std::uint8_t> status;
    std::vector<std::uint8_t> decimals;
    [[nodiscard]] std::size_t size() const { return times.size(); }
    void clear() {
        times.clear();
        values.clear();
        status.clear();
        decimals.clear();
    }
};

struct MinMax {
    double min = 0.0;
    double max = 0.0;
    bool any = false;
    void take(double v) {
        if (!any) {
            min = max = v;
            any = true;
        } else {
            min = v < min ? v : min;
            max = v > max ? v : max;
        }
    }
    void take(const MinMax& m) {
        if (m.any) {
            take(m.min);
            take(m.max);
        }
    }
};

// A point of a drawn curve.
struct CurvePoint {
    double time = 0.0;
    double value = 0.0;
};

// Every sample of a log, in order of time, with a pyramid of min/max blocks kept up to date as samples come,
// so that the extremes of any span cost a few dozen look-ups however many samples it holds.
class SampleSeries {
public:
    static constexpr std::size_t BaseBlock = 16;  // samples under one block of the lowest level

    void reserve(std::size_t samples);
    void append(const SampleBlock& block);
    void clear();

    [[nodiscard]] std::size_t size() const { return times_.size(); }
    [[nodiscard]] bool empty() const { return times_.empty(); }
    [[nodiscard]] const std::vector<double>& times() const { return times_; }
    [[nodiscard]] const std::vector<double>& values() const { return values_; }
    [[nodiscard]] const std::vector<std::uint8_t>& status() const { return status_; }
    [[nodiscard]] const std::vector<std::uint8_t>& decimals() const { return decimals_; }
    [[nodiscard]] int shownDecimals() const { return shownDecimals_; }
    [[nodiscard]] TimeSource timeSource() const { return source_; }
    void setTimeSource(TimeSource source) { source_ = source; }
    // Records a second that the times of a Counted series were counted at.
    [[nodiscard]] double rate() const { return rate_; }
    void setRate(double rate) { rate_ = rate; }

    // The first sample at or after `time`, size() when none.
    [[nodiscard]] std::size_t indexAtOrAfter(double time) const;
    // The sample nearest in time; size() when there is none.
    [[nodiscard]] std::size_t nearest(double time) const;
    // The extremes of samples first .. last - 1.
    [[nodiscard]] MinMax extremes(std::size_t first, std::size_t last) const;
    // The extremes of the samples whose time lies in [from, to].
    [[nodiscard]] MinMax extremesIn(double from, double to) const;

    // The curve of the time span [from, to] cut into `columns` columns: where a column holds more than two
    // samples its minimum and maximum (ordered to join the previous column with the shorter line), else its
    // samples at their own times; the sample just before and just after the span continue the line to the
    // edges. No extreme of any column is lost at any zoom. `out` is reused.
    void curve(double from, double to, int columns, std::vector<CurvePoint>& out) const;

private:
    void grow(std::size_t fromLevel);

    std::vector<double> times_;
    std::vector<double> values_;
    std::vector<std::uint8_t> status_;
    std::vector<std::uint8_t> decimals_;
    // levels_[0][i]: samples i*16 .. i*16+15; levels_[k+1][i]: blocks 2i and 2i+1 of level k. Whole blocks only.
    std::vector<std::vector<MinMax>> levels_;
    int shownDecimals_ = 0;
    TimeSource source_ = TimeSource::Counted;
    double rate_ = 100.0;
};

}  // namespace tz::review
