/*
 * Writes runs as lines of ";"-ended fields and reads them back. RunsFileLine and ReadRunsLine
 * share one field order by position, so a field added or moved in one must be matched in the other
 * and in the field counts. ReadLastBatch reads a whole text through ReadRunsLine and keeps the
 * runs of the batch at its end, and MissingRuns finds the gaps in their numbers. RunsFileQueue
 * holds finished lines in memory until flush() appends them to their files.
 */
#include "runs/runs_file.h"

#include "runs/log_reader.h"
#include "userfile/user_file.h"

#include <algorithm>
#include <map>
#include <set>

#include <charconv>
#include <cstdio>
#include <utility>

namespace tz::runs {

namespace {

// The last field gets its ";" too; ReadRunsLine relies on that to notice a line that was cut
// short.
void Field(std::string& line, const std::string& text) {
    line += text;
    line += ';';
}

std::string Number(double x, int decimals, const numtext::Separators& s) {
    return numtext::FixedText(x, 15, decimals, s);
}

// The whole field must be a number that fits an int: an empty field, "12x" or an overflowing value
// gives nothing.
std::optional<int> Integer(std::string_view text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return v;
}

// An empty field is a value the run did not give, not an error. `bad` is only ever set here, so a
// caller can read several fields and test it once at the end.
std::optional<double> OptionalNumber(std::string_view field, bool& bad) {
    if (field.empty()) {
        return std::nullopt;
    }
    const auto v = ReadEitherDecimal(field);
    bad = bad || !v;
    return v;
}

// Ten fields up to the verdict and two peak limits make 12; the fields beside the peak add 12
// more.
constexpr std::size_t PlainFields = 12;
constexpr std::size_t FieldsWithResults = 24;

}  // namespace

// Keeps free text from breaking the line: ";" becomes "\x3b" and a line feed "\x0a". The backslash
// is doubled so that text which already holds "\x3b" comes back as typed.
std::string EscapeField(std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // As a plain char may be signed, bytes from 0x80 up could compare below 0x20; unsigned,
        // they pass through and UTF-8 text stays readable.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == ';' || u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += Hex[u >> 4];
            out += Hex[u & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapeField(std::string_view field) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
        } else if (i + 1 < field.size() && field[i + 1] == '\\') {
            out += '\\';
            // The loop's own ++i steps over the backslash, so only the rest of the escape is
            // skipped here and below.
            ++i;
        } else if (i + 3 < field.size() && field[i + 1] == 'x' && hex(field[i + 2]) >= 0 && hex(field[i + 3]) >= 0) {
            out += static_cast<char>(hex(field[i + 2]) * 16 + hex(field[i + 3]));
            i += 3;
        } else {
            // A lone backslash, an unknown escape or one cut short, such as "\x3", makes the whole
            // field unreadable.
            return std::nullopt;
        }
    }
    return out;
}

// Chooses between the 12-field and the 24-field line. A break that was watched for but not found
// also brings the long form, though no field records the watching itself.
bool HasFieldsBesideThePeak(const RunRecord& r) {
    return !r.info.setup.empty() || !r.info.operatorName.empty() || !r.info.lot.empty() || r.resultLimits.any() ||
           r.result.breakWatched || r.result.breakLoad || r.result.window || r.result.atTime;
}

std::string RunsFileLine(const RunRecord& r, int decimals, const numtext::Separators& s) {
    std::string line;
    Field(line, numtext::IntegerText(r.batch));
    Field(line, numtext::IntegerText(r.run));
    // Three cases have to stay distinct for the reader: date and time, a time with an empty date
    // (year 0), and both empty for a run without a start.
    if (r.start) {
        const Timestamp& t = *r.start;
        // A log with times but no dates gives runs without a date.
        Field(line, t.year > 0 ? std::to_string(t.day) + "-" + std::to_string(t.month) + "-" + std::to_string(t.year)
                               : std::string());
        // Fixed widths: "15:40:4:5" reads as minutes and seconds in a spreadsheet.
        char time[32];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d:%03d", t.hour, t.minute, t.second, t.millisecond);
        Field(line, time);
    } else {
        Field(line, "");
        Field(line, "");
    }
    Field(line, Number(r.result.duration, 3, s));
    Field(line, Number(r.result.peak, decimals, s));
    Field(line, Number(r.result.peakTime, 3, s));
    Field(line, Number(r.result.mean, decimals, s));
    Field(line, Number(r.result.impulse, decimals, s));
    Field(line, VerdictWord(r.verdict));
    // The limits the verdict was given against, as they were typed (an empty field for none).
    for (const auto& limit : {r.limits.low, r.limits.high}) {
        Field(line, limit ? numtext::GeneralText(*limit, 15, s) : std::string());
    }
    if (HasFieldsBesideThePeak(r)) {
        const RunResult& x = r.result;
        const auto optional = [&](const std::optional<double>& v, int places) {
            return v ? Number(*v, places, s) : std::string();
        };
        // The three free texts are escaped because they may hold ";" or control characters; the
        // names, limits and numbers after them are built from fixed words and digits.
        Field(line, EscapeField(r.info.setup));
        Field(line, EscapeField(r.info.operatorName));
        Field(line, EscapeField(r.info.lot));
        Field(line, r.failedOn ? ResultName(*r.failedOn, x) : std::string());
        // These limits always use ".", whatever `s` says, because ReadResultLimitsText accepts
        // nothing else.
        Field(line, ResultLimitsText(r.resultLimits, x.window, x.atTime));
        Field(line, optional(x.breakLoad, decimals));
        Field(line, optional(x.breakTime, 3));
        Field(line, x.window ? numtext::GeneralText(x.window->from, 15, s) : std::string());
        Field(line, x.window ? numtext::GeneralText(x.window->to, 15, s) : std::string());
        Field(line, optional(x.windowMean, decimals));
        Field(line, x.atTime ? numtext::GeneralText(*x.atTime, 15, s) : std::string());
        Field(line, optional(x.forceAt, decimals));
    }
    line += "\r\n";
    return line;
}

namespace {

// Fills in fields 12 to 23, so the caller must have checked that there are 24. On false `r` may be
// partly filled and has to be dropped.
bool ReadFieldsBesideThePeak(const std::vector<std::string_view>& f, RunRecord& r) {
    const auto setup = UnescapeField(f[12]);
    const auto operatorName = UnescapeField(f[13]);
    const auto lot = UnescapeField(f[14]);
    const auto limits = ReadResultLimitsText(f[16]);
    if (!setup || !operatorName || !lot || !limits) {
        return false;
    }
    r.info = {*setup, *operatorName, *lot};
    // Only the limits are taken from this text. The window and the time come from their own fields
    // below, which are also written when no limit is set on them.
    r.resultLimits = limits->limits;
    bool bad = false;
    RunResult& x = r.result;
    x.breakLoad = OptionalNumber(f[17], bad);
    x.breakTime = OptionalNumber(f[18], bad);
    // Watching is inferred from a break load being there, so a run watched without a break reads
    // back as not watched.
    x.breakWatched = x.breakLoad.has_value();
    const auto from = OptionalNumber(f[19], bad);
    const auto to = OptionalNumber(f[20], bad);
    // A window needs both ends; one alone means a damaged line.
    if (from.has_value() != to.has_value()) {
        return false;
    }
    if (from) {
        x.window = TimeWindow{*from, *to};
    }
    x.windowMean = OptionalNumber(f[21], bad);
    x.atTime = OptionalNumber(f[22], bad);
    x.forceAt = OptionalNumber(f[23], bad);
    if (bad) {
        return false;
    }
    // Has to come after the window and time are read, since ResultName builds the names to compare
    // from them: "mean[0.5..1]" is matched only once x.window holds 0.5 and 1.
    if (!f[15].empty()) {
        for (const Result result : AllResults) {
            // The first match in the order of AllResults stands, so plain "mean" is the mean of
            // the whole run.
            if (!r.failedOn && f[15] == ResultName(result, x)) {
                r.failedOn = result;
            }
        }
        if (!r.failedOn) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Expects the line without its line end. One unreadable field rejects the whole record, so a
// caller gets complete runs or nothing.
std::optional<RunRecord> ReadRunsLine(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    while (from < line.size()) {
        const std::size_t semicolon = line.find(';', from);
        if (semicolon == std::string_view::npos) {
            return std::nullopt;  // cut short: every field ends in ";"
        }
        fields.push_back(line.substr(from, semicolon - from));
        from = semicolon + 1;
    }
    // Files of earlier versions end at the verdict; the limits came later.
    if (fields.size() != 10 && fields.size() != PlainFields && fields.size() != FieldsWithResults) {
        return std::nullopt;
    }
    RunRecord r;
    const auto batch = Integer(fields[0]);
    const auto run = Integer(fields[1]);
    const auto duration = ReadEitherDecimal(fields[4]);
    const auto peak = ReadEitherDecimal(fields[5]);
    const auto peakTime = ReadEitherDecimal(fields[6]);
    const auto mean = ReadEitherDecimal(fields[7]);
    const auto impulse = ReadEitherDecimal(fields[8]);
    const auto verdict = VerdictFromWord(fields[9]);
    if (!batch || !run || !duration || !peak || !peakTime || !mean || !impulse || !verdict) {
        return std::nullopt;
    }
    // Either field filled means the run has a start, and the time must then be readable; an empty
    // date leaves the date part as a default Timestamp.
    if (!fields[2].empty() || !fields[3].empty()) {
        const auto date = fields[2].empty() ? std::optional<Timestamp>(Timestamp{}) : ReadLogDate(fields[2]);
        const auto time = ReadLogTime(fields[3]);
        if (!date || !time) {
            return std::nullopt;
        }
        Timestamp t = *date;
        t.hour = time->hour;
        t.minute = time->minute;
        t.second = time->second;
        t.millisecond = time->millisecond;
        r.start = t;
    }
    if (fields.size() >= PlainFields) {
        // An empty field leaves its limit absent, while one that is filled but unreadable rejects
        // the line.
        for (const auto& [field, limit] :
             {std::pair{fields[10], &r.limits.low}, std::pair{fields[11], &r.limits.high}}) {
            if (!field.empty()) {
                *limit = ReadEitherDecimal(field);
                if (!*limit) {
                    return std::nullopt;
                }
            }
        }
    }
    r.batch = *batch;
    r.run = *run;
    r.result.duration = *duration;
    r.result.peak = *peak;
    r.result.peakTime = *peakTime;
    r.result.mean = *mean;
    r.result.impulse = *impulse;
    // Completeness has no field of its own; the verdict carries it.
    r.result.complete = *verdict != Verdict::Incomplete;
    // The run was judged with the decimals its peak is written with.
    const std::size_t separator = fields[5].find_first_of(".,");
    // For "812.50" the separator is at 3 of 6 characters, giving 2 decimals; "812" gives 0.
    r.result.decimals = separator == std::string_view::npos ? 0 : static_cast<int>(fields[5].size() - separator - 1);
    r.verdict = *verdict;
    // Comes last because it adds to the record filled in above.
    if (fields.size() == FieldsWithResults && !ReadFieldsBesideThePeak(fields, r)) {
        return std::nullopt;
    }
    return r;
}

LoadedBatch ReadLastBatch(std::string_view text) {
    LoadedBatch loaded;
    std::vector<RunRecord> all;
    std::size_t from = 0;
    bool first = true;
    while (const auto next = NextLine(text, from)) {
        const std::string_view line = *next;
        // Only the first line can be the header; a "batch;" line further down is counted as
        // skipped.
        const bool header = first && line.starts_with("batch;");
        first = false;
        if (header || line.empty()) {
            continue;
        }
        if (auto r = ReadRunsLine(line)) {
            all.push_back(*r);
        } else {
            ++loaded.skippedLines;
        }
    }
    if (all.empty()) {
        return loaded;
    }
    loaded.batch = all.back().batch;
    std::size_t begin = all.size();
    // Walks back from the end while the batch number stays the same: for batches 3, 4, 4 it stops
    // at index 1. Earlier lines with that number, separated by another batch, are left out.
    while (begin > 0 && all[begin - 1].batch == loaded.batch) {
        --begin;
    }
    // A run written again (judged afresh) keeps its place; its last line stands.
    std::map<int, std::size_t> placeOf;
    for (std::size_t i = begin; i < all.size(); ++i) {
        // The place offered is the next free one; try_emplace keeps the old place when the run is
        // known. Runs 1, 2, 3, 2 give three entries, the second one holding the last line.
        const auto [at, isNew] = placeOf.try_emplace(all[i].run, loaded.runs.size());
        if (isNew) {
            loaded.runs.push_back(all[i]);
        } else {
            loaded.runs[at->second] = all[i];
        }
    }
    return loaded;
}

std::vector<RunRange> MissingRuns(const std::vector<RunRecord>& runs) {
    // The set sorts the numbers and drops repeats, so `runs` may come in any order.
    std::set<int> numbers;
    for (const RunRecord& r : runs) {
        numbers.insert(r.run);
    }
    std::vector<RunRange> missing;
    int expected = 1;
    for (const int n : numbers) {
        // Runs 2, 3 and 6 give the gaps 1..1 and 4..5. Runs missing after the highest number
        // cannot be seen from here.
        if (n > expected) {
            missing.push_back({expected, n - 1});
        }
        // The maximum keeps `expected` at 1 or above when a number is zero or negative.
        expected = std::max(expected, n + 1);
    }
    return missing;
}

// Nothing reaches the disk until flush() is called.
void RunsFileQueue::add(std::string path, std::string line) {
    lines_.push_back({std::move(path), std::move(line)});
}

std::string RunsFileQueue::flush() {
    std::size_t done = 0;
    std::string error;
    while (done < lines_.size()) {
        std::size_t end = done;
        std::string text;
        // Neighbouring lines for the same file go out in one append. Lines for A, A, B, A make
        // three appends, which keeps the order in which they were added.
        while (end < lines_.size() && lines_[end].path == lines_[done].path) {
            text += lines_[end].line;
            ++end;
        }
        const userfile::FileResult written = userfile::AppendUserFile(lines_[done].path, RunsFileHeader, text);
        if (!written.ok()) {
            error = written.reason.empty() ? written.message : written.reason;
            // The first failure stops the pass, so lines behind it are not written ahead of it.
            break;
        }
        done = end;
    }
    // Removes just the lines that were written; the failed group and those after it stay for the
    // next flush(), in the same order.
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(done));
    return error;
}

}  // namespace tz::runs
