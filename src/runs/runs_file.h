#pragma once

#include "numtext/number_text.h"
#include "runs/batch.h"

#include <string>
#include <string_view>
#include <vector>

namespace tz::runs {

// The first line of a new runs file, CR LF included.
inline constexpr char RunsFileHeader[] =
    "batch;run;date;time;duration;peak;peak time;mean;impulse;verdict;low limit;high limit;\r\n";

// One line of the runs file, CR LF included: every field ends in ";", the date day-month-year as in the log
// (empty for a year 0) and the time hh:mm:ss:mmm with fixed widths, times in seconds with three decimals,
// peak, mean and impulse with `decimals`, then the low and high limit the verdict was given against (empty
// when there was none), all in the user's decimal separator. The reader also takes the lines of earlier
// versions: times without leading zeros and no limit fields.
[[nodiscard]] std::string RunsFileLine(const RunRecord& record, int decimals, const numtext::Separators& separators);

// The last batch of a runs file: the runs of the last line's batch number, in file order. Lines that are not
// runs (the header, a line cut short by a crash) are passed over and counted. Either decimal separator is read.
struct LoadedBatch {
    int batch = 1;
    std::vector<RunRecord> runs;
    int skippedLines = 0;  // beside the header
};
[[nodiscard]] LoadedBatch ReadLastBatch(std::string_view fileText);

// One line of the file (without its line end); nothing when it is not a run.
[[nodiscard]] std::optional<RunRecord> ReadRunsLine(std::string_view line);

}  // namespace tz::runs
