/*
 * Reads the text of a meter's log into samples with a time in seconds. LogSampleStream joins the
 * pieces it is fed into lines, ReadLogRecord splits a line into typed fields, and the stream turns
 * date, time, counter or line number into the sample's time before passing it to the callback.
 * Line count, day offset and previous time of day carry over from line to line, so pieces must
 * come in file order, with finish after the last. Calendar helpers convert between dates and
 * seconds without a time zone, and LogPeriod works out the spacing of the records.
 */
#include "runs/log_reader.h"

#include "acquisition/scheduler.h"
#include "numtext/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace tz::runs {

// Moves `from` behind the line break, so a text that ends in a break yields no extra empty line.
// After an unterminated last line `from` is one beyond the size, which the first test covers.
std::optional<std::string_view> NextLine(std::string_view text, std::size_t& from) {
    if (from >= text.size()) {
        return std::nullopt;
    }
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) {
        end = text.size();
    }
    std::string_view line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

namespace {

// Plain decimal digits only, as the log writes its numbers (no sign, no blanks).
std::optional<long long> Digits(std::string_view text) {
    // Eighteen digits always fit a long long.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;  // from_chars would take a minus sign
    }
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

// Exactly N parts joined by `joint`, each plain digits.
template <std::size_t N>
std::optional<std::array<long long, N>> Parts(std::string_view text, char joint) {
    std::array<long long, N> parts{};
    for (std::size_t i = 0; i < N; ++i) {
        const bool lastPart = i + 1 == N;
        // The last part takes all that remains, so a joint too many fails as a non-digit:
        // "1-2-3-4" leaves "3-4" for the third part.
        const std::size_t at = lastPart ? text.size() : text.find(joint);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        const auto v = Digits(text.substr(0, at));
        if (!v) {
            return std::nullopt;
        }
        parts[i] = *v;
        text.remove_prefix(lastPart ? at : at + 1);
    }
    return parts;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. 2000-03-01 gives era 5 and day 0 of it: 5 * 146097 - 719468 = 11017.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, on the same March-based years: 11017 gives era 5, day 0, and so
// 2000-03-01.
void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

bool Relay(std::string_view text, bool& on) {
    if (text == "HI" || text == "LO") {
        on = text == "HI";
        return true;
    }
    // A relay shown as "---" is accepted and leaves `on` as the caller set it.
    return text == "---";
}

}  // namespace

std::optional<double> ReadEitherDecimal(std::string_view text) {
    static const numtext::Separators point{".", ""};
    static const numtext::Separators comma{",", ""};
    const bool hasComma = text.find(',') != std::string_view::npos;
    const auto v = numtext::ReadDecimal(text, hasComma ? comma : point);
    if (!v || !std::isfinite(static_cast<double>(*v))) {
        return std::nullopt;
    }
    return static_cast<double>(*v);
}

std::optional<Timestamp> ReadLogDate(std::string_view text) {
    const auto p = Parts<3>(text, '-');
    // Years start at 1 here; PlainSeconds counts days only for a year above 0.
    if (!p || (*p)[0] < 1 || (*p)[0] > 31 || (*p)[1] < 1 || (*p)[1] > 12 || (*p)[2] < 1 || (*p)[2] > 9999) {
        return std::nullopt;
    }
    Timestamp t;
    t.day = static_cast<int>((*p)[0]);
    t.month = static_cast<int>((*p)[1]);
    t.year = static_cast<int>((*p)[2]);
    return t;
}

std::optional<Timestamp> ReadLogTime(std::string_view text) {
    const auto p = Parts<4>(text, ':');
    // Second 60 admits a leap second; PlainSeconds carries it into the next minute.
    if (!p || (*p)[0] > 23 || (*p)[1] > 59 || (*p)[2] > 60 || (*p)[3] > 999) {
        return std::nullopt;
    }
    Timestamp t;
    t.hour = static_cast<int>((*p)[0]);
    t.minute = static_cast<int>((*p)[1]);
    t.second = static_cast<int>((*p)[2]);
    t.millisecond = static_cast<int>((*p)[3]);
    return t;
}

std::optional<LogRecordFields> ReadLogRecord(std::string_view line) {
    // Every field ends in ";", the last one too; at most six of them.
    std::array<std::string_view, 6> fields;
    std::size_t n = 0;
    while (!line.empty()) {
        const std::size_t at = line.find(';');
        // A last field without its ";" refuses the line: "12.50;" cut to "12.5" must not pass as a
        // whole number of fewer decimals.
        if (at == std::string_view::npos || n == fields.size()) {
            return std::nullopt;
        }
        fields[n++] = line.substr(0, at);
        line.remove_prefix(at + 1);
    }
    LogRecordFields r;
    std::size_t i = 0;
    // A field that does not read as a date, or below as a time, stays in place for the next
    // reading. Dashes and colons tell them apart from a counter or a value.
    if (i < n && (r.date = ReadLogDate(fields[i]))) {
        ++i;
    }
    if (i < n && (r.time = ReadLogTime(fields[i]))) {
        ++i;
    }
    // What is left tells itself by its count: value; counter and value; value and the two relays; all four.
    const std::size_t rest = n - i;
    if (rest < 1 || rest > 4) {
        return std::nullopt;
    }
    if (rest == 2 || rest == 4) {
        r.counter = Digits(fields[i]);
        if (!r.counter) {
            return std::nullopt;
        }
        ++i;
    }
    // "---" keeps the record valid but without a value.
    if (fields[i] != "---") {
        r.value = ReadEitherDecimal(fields[i]);
        if (!r.value) {
            return std::nullopt;
        }
        const std::size_t separator = fields[i].find_first_of(".,");
        // "12.50" gives 2 decimals. With an exponent the digits behind the separator do not tell
        // the places, so none are noted.
        if (separator != std::string_view::npos && fields[i].find_first_of("eE") == std::string_view::npos) {
            r.decimals = static_cast<int>(fields[i].size() - separator - 1);
        }
    }
    ++i;
    if (rest >= 3) {
        bool pk1 = false;
        bool pk2 = false;
        if (!Relay(fields[i], pk1) || !Relay(fields[i + 1], pk2)) {
            return std::nullopt;
        }
        r.outputs = true;
        // Bit 0 is the first relay, bit 1 the second; TriggerBit (0x08) is never set from a log.
        r.status = static_cast<std::uint8_t>((pk1 ? 1 : 0) | (pk2 ? 2 : 0));
    }
    return r;
}

// Without a year the result is seconds since midnight: 01:00:00.250 gives 3600.25.
double PlainSeconds(const Timestamp& t) {
    const long long days =
        t.year > 0 ? DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) : 0;
    const long long seconds = days * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
    return static_cast<double>(seconds) + t.millisecond / 1000.0;
}

Timestamp PlainTimestamp(double seconds) {
    const long long ms = WholeMilliseconds(seconds);
    long long total = ms / 1000;
    long long millisecond = ms % 1000;
    // Division truncates towards zero, so times before 1970 need a borrow, here and for the days:
    // -1 ms becomes 999 ms of second -1, which is 23:59:59.999 on 1969-12-31.
    if (millisecond < 0) {
        millisecond += 1000;
        --total;
    }
    long long days = total / 86400;
    long long inDay = total % 86400;
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    Timestamp t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(inDay / 3600);
    t.minute = static_cast<int>(inDay / 60 % 60);
    t.second = static_cast<int>(inDay % 60);
    t.millisecond = static_cast<int>(millisecond);
    return t;
}

// Untimed logs rely on `rate`, which must not be 0. Timed ones take the median step between the
// first records, so that a few gaps do not shift it, and snap it to the nearest of the meter's
// speeds.
double LogPeriod(bool timed, std::span<const double> firstTimes, double rate) {
    if (!timed) {
        return 1.0 / rate;
    }
    std::vector<double> steps;
    for (std::size_t i = 1; i < firstTimes.size() && i < LogPeriodRecords; ++i) {
        steps.push_back(firstTimes[i] - firstTimes[i - 1]);
    }
    if (steps.empty()) {
        return MeterPeriod;
    }
    // The lower middle for an even count: index 1 of 4 steps.
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    // Equal or backward times give a step of 0 or less, which has no logarithm; the floor keeps it
    // positive.
    const double median = std::max(*middle, MeterPeriod / 2.0);
    double nearest = MeterPeriod;
    // Nearness is a ratio, not a difference: half and double a period are equally far from it.
    double nearestRatio = std::abs(std::log(median / MeterPeriod));
    for (const std::uint32_t every : acquisition::SpeedThresholds) {
        const double period = every * MeterPeriod;  // the first speed (every message) is the meter's own
        const double ratio = std::abs(std::log(median / period));
        if (every > 1 && ratio < nearestRatio) {
            nearest = period;
            nearestRatio = ratio;
        }
    }
    return nearest;
}

LogReading ReadLogSamples(std::string_view text, double rate, const std::function<void(const LogSample&)>& take) {
    LogSampleStream stream(rate);
    stream.feed(text, take);
    // Without this a last line that has no line break would be lost.
    stream.finish(take);
    return stream.reading();
}

// Pieces may be cut anywhere: "12.5" and then "0;\n" arrive as the one line "12.50;". The
// unfinished tail waits in partial_.
void LogSampleStream::feed(std::string_view piece, const std::function<void(const LogSample&)>& take) {
    while (!piece.empty()) {
        const std::size_t end = piece.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(piece);
            return;
        }
        if (partial_.empty()) {
            line(piece.substr(0, end), take);
        } else {
            partial_.append(piece.substr(0, end));
            line(partial_, take);
            // Cleared only after line() returns, which reads partial_ through a view.
            partial_.clear();
        }
        piece.remove_prefix(end + 1);
    }
}

void LogSampleStream::finish(const std::function<void(const LogSample&)>& take) {
    if (!partial_.empty()) {
        // Moved out first, so that a second finish finds nothing to deliver.
        const std::string last = std::move(partial_);
        partial_.clear();
        line(last, take);
    }
}

void LogSampleStream::line(std::string_view line, const std::function<void(const LogSample&)>& take) {
    // Damaged lines count too: their number is reported, and an untimed record behind them keeps
    // its place in time.
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const auto record = ReadLogRecord(line);
    if (!record) {
        // A line cut by a power loss, or damaged otherwise: the records around it still count.
        ++reading_.damagedLines;
        if (!reading_.firstDamagedLine) {
            reading_.firstDamagedLine = lineNumber_;
        }
        return;
    }
    ++reading_.records;
    // Counted as a record, but there is no measurement to hand on.
    if (!record->value) {
        return;
    }
    LogSample s;
    s.sample.value = *record->value;
    s.sample.status = record->status;
    s.decimals = record->decimals;
    if (record->time) {
        Timestamp t = *record->time;
        if (record->date) {
            t.year = record->date->year;
            t.month = record->date->month;
            t.day = record->date->day;
            s.sample.time = PlainSeconds(t);
        } else {
            const double timeOfDay = PlainSeconds(t);
            // Undated times restart at midnight. Only a fall of more than half a day counts as
            // that: 23:59:59.9 to 00:00:00.0 falls by 86399.9 s and adds a day, while a clock set
            // back an hour does not.
            if (previousTimeOfDay_ >= 0.0 && timeOfDay < previousTimeOfDay_ - 43200.0) {
                dayOffset_ += 86400.0;
            }
            previousTimeOfDay_ = timeOfDay;
            s.sample.time = dayOffset_ + timeOfDay;
        }
        s.stamp = t;
    } else if (record->counter) {
        // The counter keeps gaps in the log as gaps in time: 250 at a rate of 100 is 2.5 s.
        s.sample.time = static_cast<double>(*record->counter) / rate_;
    } else {
        // The last resort is the line's position, the first line at 0 s.
        s.sample.time = static_cast<double>(lineNumber_ - 1) / rate_;
    }
    take(s);
}

}  // namespace tz::runs
