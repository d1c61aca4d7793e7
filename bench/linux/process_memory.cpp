/*
 * Takes the process's memory figures from procfs, scanning /proc/self/status afresh on each query,
 * so nothing is cached between calls.
 */
#include "process_memory.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace tz::bench {

namespace {

double StatusMB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            double kb = 0.0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return 0.0;
}

}  // namespace

void StartPeak() {
    // The temporary stream is flushed and closed at the semicolon, before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double ResidentMB() {
    return StatusMB("VmRSS:");
}

double PeakResidentMB() {
    return StatusMB("VmHWM:");
}

unsigned long ProcessNumber() {
    return static_cast<unsigned long>(::getpid());
}

}  // namespace tz::bench
