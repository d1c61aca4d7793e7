/*
 * Builds one semicolon-separated record in the caller's string, appending the enabled fields in a
 * fixed order. A value that cannot be formatted becomes a placeholder, so the rest of the record
 * is still produced.
 */
#include "acquisition/log_line.h"

#include <charconv>
#include <exception>

namespace tz::acquisition {

namespace {
constexpr int ValueDigits = 6;
constexpr char Unavailable[] = "---;";
constexpr std::uint8_t PK1Bit = 0x01;
constexpr std::uint8_t PK2Bit = 0x02;

void AppendNumber(std::string& line, long long n) {
    // Room for any 64-bit integer with its sign (20 characters), so the conversion cannot run out
    // of space. to_chars adds no terminator, hence the append up to result.ptr.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, n);
    line.append(digits, result.ptr);
}

void AppendRelay(std::string& line, bool on) {
    line.append(on ? "HI;" : "LO;");
}
}  // namespace

void BuildLogLine(std::string& line, const LogRecord& record, const LogFields& fields,
                  const numtext::Separators& separators) {
    line.clear();
    const ClockReading& c = record.clock;
    if (fields.date) {
        AppendNumber(line, c.day);
        line += '-';
        AppendNumber(line, c.month);
        line += '-';
        AppendNumber(line, c.year);
        line += ';';
    }
    if (fields.time) {
        AppendNumber(line, c.hour);
        line += ':';
        AppendNumber(line, c.minute);
        line += ':';
        AppendNumber(line, c.second);
        line += ':';
        AppendNumber(line, c.millisecond);
        line += ';';
    }
    if (fields.counter) {
        AppendNumber(line, record.recordNumber);
        line += ';';
    }
    try {
        // The text is complete before anything is appended, so a throw here leaves no partial
        // value ahead of the placeholder, which brings its own separator.
        line += numtext::FixedText(record.value, ValueDigits, record.decimalPlaces, separators);
        line += ';';
    } catch (const std::exception&) {
        line += Unavailable;
    }
    if (fields.outputs) {
        AppendRelay(line, (record.statusBits & PK1Bit) != 0);
        AppendRelay(line, (record.statusBits & PK2Bit) != 0);
    }
    line += LogLineEnd;
}

}  // namespace tz::acquisition
