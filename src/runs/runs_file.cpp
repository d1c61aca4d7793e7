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

void Field(std::string& line, const std::string& text) {
    line += text;
    line += ';';
}

std::string Number(double x, int decimals, const numtext::Separators& s) {
    return numtext::FixedText(x, 15, decimals, s);
}

std::optional<int> Integer(std::string_view text) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

std::string RunsFileLine(const RunRecord& r, int decimals, const numtext::Separators& s) {
    std::string line;
    Field(line, numtext::IntegerText(r.batch));
    Field(line, numtext::IntegerText(r.run));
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
    line += "\r\n";
    return line;
}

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
    if (fields.size() != 10 && fields.size() != 12) {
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
    if (fields.size() == 12) {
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
    r.result.complete = *verdict != Verdict::Incomplete;
    // The run was judged with the decimals its peak is written with.
    const std::size_t separator = fields[5].find_first_of(".,");
    r.result.decimals = separator == std::string_view::npos ? 0 : static_cast<int>(fields[5].size() - separator - 1);
    r.verdict = *verdict;
    return r;
}

LoadedBatch ReadLastBatch(std::string_view text) {
    LoadedBatch loaded;
    std::vector<RunRecord> all;
    std::size_t from = 0;
    bool first = true;
    while (const auto next = NextLine(text, from)) {
        const std::string_view line = *next;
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
    while (begin > 0 && all[begin - 1].batch == loaded.batch) {
        --begin;
    }
    // A run written again (judged afresh) keeps its place; its last line stands.
    std::map<int, std::size_t> placeOf;
    for (std::size_t i = begin; i < all.size(); ++i) {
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
    std::set<int> numbers;
    for (const RunRecord& r : runs) {
        numbers.insert(r.run);
    }
    std::vector<RunRange> missing;
    int expected = 1;
    for (const int n : numbers) {
        if (n > expected) {
            missing.push_back({expected, n - 1});
        }
        expected = std::max(expected, n + 1);
    }
    return missing;
}

void RunsFileQueue::add(std::string path, std::string line) {
    lines_.push_back({std::move(path), std::move(line)});
}

std::string RunsFileQueue::flush() {
    std::size_t done = 0;
    std::string error;
    while (done < lines_.size()) {
        std::size_t end = done;
        std::string text;
        while (end < lines_.size() && lines_[end].path == lines_[done].path) {
            text += lines_[end].line;
            ++end;
        }
        const userfile::FileResult written = userfile::AppendUserFile(lines_[done].path, RunsFileHeader, text);
        if (!written.ok()) {
            error = written.reason.empty() ? written.message : written.reason;
            break;
        }
        done = end;
    }
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(done));
    return error;
}

}  // namespace tz::runs
