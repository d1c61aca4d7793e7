#pragma once

#include <cstdint>
#include <string>

namespace tz::acquisition {

// State of the data acquisition; all zero or empty at start.
struct AcquisitionState {
    std::uint32_t AcqSampleCount = 0;  // measurement messages counted toward the next rate record
    std::int32_t RecordCounter = 0;    // records written since the program started
    bool PrevTriggerBit = false;       // trigger bit when the trigger test last ran
    std::uint8_t LogFileOpen = 0;      // 1 while the log file is open
    std::uint8_t LogCloseRequest = 0;  // raised every 5.1 s by the display refresh; the next append closes
    std::string LogLine;               // the record being built
};

}  // namespace tz::acquisition
