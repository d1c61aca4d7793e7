#include "process_memory.h"

#include <windows.h>
// psapi.h after windows.h, which it needs.
#include <psapi.h>

namespace tz::bench {

namespace {

PROCESS_MEMORY_COUNTERS Counters() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

}  // namespace

// Windows keeps the peak working set from the process's start and cannot reset it.
void StartPeak() {}

double ResidentMB() {
    return static_cast<double>(Counters().WorkingSetSize) / (1024.0 * 1024.0);
}

double PeakResidentMB() {
    return static_cast<double>(Counters().PeakWorkingSetSize) / (1024.0 * 1024.0);
}

unsigned long ProcessNumber() {
    return ::GetCurrentProcessId();
}

}  // namespace tz::bench
