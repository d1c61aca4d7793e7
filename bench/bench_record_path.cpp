// The cost of one record at the fastest speed: the decision, a clock reading, the record text and the
// append to a real file, which is closed and reopened every 510 records as at 100 records a second.
// Usage: bench_record_path [--records N] [--file PATH]
// The last line reads "records_per_second N".

#include "acquisition/local_clock.h"
#include "acquisition/log_file.h"
#include "acquisition/log_line.h"
#include "acquisition/scheduler.h"

#include "process_memory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace tz::acquisition;

int main(int argc, char** argv) {
    long records = 2'000'000;
    std::string path = (std::filesystem::temp_directory_path() /
                        ("bench_record_path-" + std::to_string(tz::bench::ProcessNumber()) + ".csv"))
                           .string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
            records = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
            path = argv[++i];
        }
    }
    constexpr long RecordsPerClose = 510;
    const tz::numtext::Separators separators{",", "\u00A0"};
    AcquisitionState state;
    LogFile file;
    long failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < records; ++n) {
        const auto bits = static_cast<std::uint8_t>(n & 0x0F);
        if (ScheduleRecord(state, {true, 0, false, bits}) == RecordKind::None) {
            continue;
        }
        const LogRecord record{ReadLocalClock(), state.RecordCounter, static_cast<float>(n % 100000) * 0.01f, bits, 3};
        BuildLogLine(state.LogLine, record, LogFields{}, separators);
        if (!file.isOpen() && !file.open(path).ok()) {
            ++failures;
            continue;
        }
        failures += file.write(state.LogLine).ok() ? 0 : 1;
        if (n % RecordsPerClose == RecordsPerClose - 1) {
            failures += file.close().ok() ? 0 : 1;
        }
    }
    failures += file.close().ok() ? 0 : 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::remove(path.c_str());
    std::printf("records %ld in %.3f s, failures %ld\n", records, seconds, failures);
    std::printf("ns_per_record %.0f\n", seconds * 1e9 / static_cast<double>(records));
    std::printf("records_per_second %.0f\n", static_cast<double>(records) / seconds);
    return failures == 0 ? 0 : 1;
}
