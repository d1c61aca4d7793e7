#pragma once
// The benchmarks' view of their own memory, in MB. The peak counts from the last StartPeak() where the
// system can reset it (Linux); elsewhere from the process's start, which the benches call StartPeak() close to.

namespace tz::bench {

void StartPeak();
[[nodiscard]] double ResidentMB();
[[nodiscard]] double PeakResidentMB();
// A number unique to this process, for scratch file names.
[[nodiscard]] unsigned long ProcessNumber();

}  // namespace tz::bench
