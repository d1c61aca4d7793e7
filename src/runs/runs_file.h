#pragma once

#include "numtext/number_text.h"
#include "runs/batch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tz::runs {

// The first line of a new runs file, CR LF included.
inline constexpr char RunsFileHeader[] =
    "batch;run;date;time;duration;peak;peak time;mean;impulse;verdict;low limit;high limit;\r\n";

// The first line of a runs file begun by runs that carry a setup, operator, lot or results beside the peak: the
// fields above, then these.
inline constexpr char RunsFileHeaderWithResults[] =
    "batch;run;date;time;duration;peak;peak time;mean;impulse;verdict;low limit;high limit;"
    "setup;operator;lot;failed on;result limits;break;break time;mean from;mean to;window mean;at;force at;\r\n";

// One line of the runs file, CR LF included: every field ends in ";", the date day-month-year as in the log
// (empty for a year 0) and the time hh:mm:ss:mmm with fixed widths, times in seconds with three decimals,
// peak, mean and impulse with `decimals`, then the low and high limit the verdict was given against (empty
// when there was none), all in the user's decimal separator. The reader also takes the lines of earlier
// versions: times without leading zeros and no limit fields.
//
// A run with a setup, operator or lot, with break detection, a mean window or a force at a time, or judged on
// results beside the peak carries twelve fields more at the end (RunsFileHeaderWithResults): setup, operator
// and lot (escaped, EscapeField), the result that failed ("break", "mean[0.5..1]"; empty when none did), the
// other results' limits as tz480k runs --limit takes them ("break=400..500 at[2]=..12", blank-separated), the
// break load and its time, the mean window's start and end and its mean, the time asked for and the force at
// it; a result the run did not give is an empty field. A file may mix both kinds of line.
[[nodiscard]] std::string RunsFileLine(const RunRecord& record, int decimals, const numtext::Separators& separators);
// Whether the run's line carries the fields beside the peak.
[[nodiscard]] bool HasFieldsBesideThePeak(const RunRecord& record);

// A typed text in one field: a backslash as "\\", ";" and control characters (line ends, tabs, ...) as "\xHH"
// with two hexadecimal digits, so that the field holds no ";" and no line end and reads back as typed.
[[nodiscard]] std::string EscapeField(std::string_view text);
// The text back; absent for a backslash not followed by "\\" or "xHH".
[[nodiscard]] std::optional<std::string> UnescapeField(std::string_view field);

// The runs file is only ever appended to, never rewritten: a run is written when it finishes, and written
// again, with its new verdict and limits, when limits set in the middle of a batch judge the batch afresh.
// So the last line of a run number within its batch is the one that stands: a reader takes the runs of a
// batch in the order they were first written, each as its last line says. The earlier lines stay as a
// record of what was judged when.
//
// The last batch of a runs file: the runs of the last line's batch number, in the order they were first
// written, each as its last line says. Lines that are not runs (the header, a line cut short by a crash) are
// passed over and counted. Either decimal separator is read.
struct LoadedBatch {
    int batch = 1;
    std::vector<RunRecord> runs;
    int skippedLines = 0;  // beside the header
};
[[nodiscard]] LoadedBatch ReadLastBatch(std::string_view fileText);

// The run numbers missing from a batch, as ranges first-last: those below its highest number that no line
// holds (runs that never reached the file).
struct RunRange {
    int first = 0;
    int last = 0;
    friend bool operator==(const RunRange&, const RunRange&) = default;
};
[[nodiscard]] std::vector<RunRange> MissingRuns(const std::vector<RunRecord>& runs);

// The lines of finished runs on their way to their runs files. A line waits here, in memory, until its file
// takes it; lines are written in the order they were added, all that wait for one file in one append, which
// either lands whole or leaves the file as it was, so no line is written twice or out of order.
class RunsFileQueue {
public:
    void add(std::string path, std::string line);
    // Writes what waits, oldest first, up to the first file that refuses it. Empty when nothing waits any
    // longer, else the system's reason ("No space left on device", "it is a folder"); firstPath() names the
    // file.
    [[nodiscard]] std::string flush();
    [[nodiscard]] std::size_t waiting() const { return lines_.size(); }
    // The file the oldest waiting line goes to (empty when none waits).
    [[nodiscard]] std::string firstPath() const { return lines_.empty() ? std::string() : lines_.front().path; }

private:
    struct Waiting {
        std::string path;
        std::string line;
    };
    std::vector<Waiting> lines_;
};

// One line of the file (without its line end); nothing when it is not a run.
[[nodiscard]] std::optional<RunRecord> ReadRunsLine(std::string_view line);

}  // namespace tz::runs
