#pragma once

#include "numtext/number_text.h"

#include <cstdint>
#include <string>

namespace tz::acquisition {

// One reading of the PC's local clock.
struct ClockReading {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Which of the optional fields a record holds (the value is always there).
struct LogFields {
    bool date = true;     // Checkbox_SaveDate
    bool time = true;     // Checkbox_SaveTime
    bool counter = true;  // Checkbox_SaveDataCnt
    bool outputs = true;  // Checkbox_SaveOutput
};

// Everything one record is made of.
struct LogRecord {
    ClockReading clock;
    std::int32_t recordNumber = 0;
    float value = 0.0f;
    std::uint8_t statusBits = 0;  // bit 0 PK1, bit 1 PK2
    std::uint8_t decimalPlaces = 3;
};

// Line end of every record, on every platform.
inline constexpr char LogLineEnd[] = "\r\n";

// The CSV record: "day-month-year;hour:minute:second:millisecond;number;value;PK1;PK2;" followed by CR LF,
// each number without leading zeros, the value as FixedText with 6 significant digits and the given
// decimals in the user's decimal separator, the relays as "HI" or "LO", absent fields left out with their
// separators, and "---;" for a text that cannot be produced. Replaces `line`, reusing its storage.
void BuildLogLine(std::string& line, const LogRecord& record, const LogFields& fields,
                  const numtext::Separators& separators);

[[nodiscard]] inline std::string BuildLogLine(const LogRecord& record, const LogFields& fields,
                                              const numtext::Separators& separators) {
    std::string line;
    BuildLogLine(line, record, fields, separators);
    return line;
}

}  // namespace tz::acquisition
