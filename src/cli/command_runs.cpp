#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/run_loop.h"
#include "platform/local_time.h"

#include "inifile/ini_file.h"
#include "runs/batch.h"
#include "runs/detector.h"
#include "runs/log_reader.h"
#include "runs/results.h"
#include "runs/runs_file.h"
#include "runs/setups.h"
#include "runs/user_file.h"
#include "userfile/shown_text.h"
#include "userfile/user_file.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace tz::cli {

namespace {

// How runs are found and judged; what is not given takes the defaults of the runs core.
struct RunsOptions {
    std::optional<std::string> fromCsv;  // a recorded log instead of the meter
    double rate = 100.0;                 // records a second of a log without times or counters
    std::optional<double> start;
    std::optional<double> end;
    std::optional<double> hold;         // seconds
    std::optional<double> minDuration;  // seconds
    std::optional<double> low;
    std::optional<double> high;
    std::optional<bool> down;               // --direction; else the settings file's, else up
    std::optional<std::string> settings;    // the window's settings file, whose [Runs] section gives the defaults
    std::optional<long long> count;         // end after this many runs
    std::optional<std::string> out;         // the runs file to append to
    bool strict = false;                    // --from-csv: a damaged line makes a file error
    runs::RunInfo info;                     // --operator, --lot
    runs::BreakSettings breaking;           // --break, --activate
    bool breakGiven = false;                // --break, "off" too
    std::optional<std::string> setup;       // --setup: the named test setup gives what is not given here
    std::optional<std::string> setupsFile;  // --setups: its file, else setups.ini beside the settings file
    std::vector<runs::ResultLimit> limits;  // --limit, in the order given
    // Any of the options above: the runs carry their results beside the peak (JSON, lines, runs file).
    bool results = false;
};

RunsOptions& Own(Invocation& invocation) {
    return OwnValues<RunsOptions>(invocation);
}

Problem TakeNumber(std::string_view option, const std::string& value, std::optional<double>& into) {
    into = ParseNumber(value);
    if (!into) {
        return std::string(option) + " '" + value + "' is not a number";
    }
    return std::nullopt;
}

Problem TakeSeconds(std::string_view option, const std::string& value, std::optional<double>& into) {
    into = ParseSeconds(value);
    if (!into) {
        return std::string(option) + " '" + value + "' is not a time such as 0.2, 200ms or 1s";
    }
    return std::nullopt;
}

Problem TakeFileName(std::string_view option, const std::string& value, std::optional<std::string>& into) {
    if (value.empty()) {
        return std::string(option) + " needs a file name";
    }
    into = value;
    return std::nullopt;
}

Problem TakeRate(const std::string& value, Invocation& invocation) {
    std::string_view number = value;
    if (number.ends_with("/s")) {
        number.remove_suffix(2);
    }
    const auto rate = ParseNumber(number);
    if (!rate || !(*rate > 0.0) || *rate > 1e6) {
        return "--rate '" + value + "' is not a number of records a second, such as 100/s";
    }
    Own(invocation).rate = *rate;
    return std::nullopt;
}

Problem TakeCount(const std::string& value, Invocation& invocation) {
    long long count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size() || count < 1) {
        return "--count '" + value + "' is not a number of runs from 1";
    }
    Own(invocation).count = count;
    return std::nullopt;
}

Problem TakeText(const std::string& value, std::string& into, Invocation& invocation) {
    into = value;
    Own(invocation).results = true;
    return std::nullopt;
}

Problem TakeBreak(const std::string& value, Invocation& invocation) {
    runs::BreakSettings& b = Own(invocation).breaking;
    const std::string_view text = value;
    const std::string wrong = "--break '" + value + "' is not off, drop:P or sharp:X:MS";
    Own(invocation).breakGiven = true;
    if (text == "off") {
        // No break detection, whatever the setup says.
        b.mode = runs::BreakMode::Off;
        b.percent = 0.0;
        b.window = 0.0;
        return std::nullopt;
    }
    if (text.starts_with("drop:")) {
        const auto percent = ParseNumber(text.substr(5));
        if (!percent) {
            return wrong;
        }
        if (!(*percent > 0.0 && *percent < 100.0)) {
            return "--break drop:P takes P between 0 and 100 (a percent of the peak), not " +
                   std::string(text.substr(5));
        }
        b.mode = runs::BreakMode::Drop;
        b.percent = *percent;
    } else if (text.starts_with("sharp:")) {
        const std::size_t colon = text.find(':', 6);
        const auto percent = colon == std::string_view::npos ? std::nullopt : ParseNumber(text.substr(6, colon - 6));
        const auto ms = colon == std::string_view::npos ? std::nullopt : ParseNumber(text.substr(colon + 1));
        if (!percent || !ms) {
            return wrong;
        }
        if (!(*percent > 0.0 && *percent <= 100.0)) {
            return "--break sharp:X:MS takes a fall X above 0 and up to 100 (a percent of the peak), not " +
                   std::string(text.substr(6, colon - 6));
        }
        if (!(*ms > 0.0 && *ms <= 10'000.0)) {
            return "--break sharp:X:MS takes a time MS above 0 and up to 10000 milliseconds, not " +
                   std::string(text.substr(colon + 1));
        }
        b.mode = runs::BreakMode::Sharp;
        b.percent = *percent;
        b.window = *ms / 1000.0;
    } else {
        return wrong;
    }
    Own(invocation).results = true;
    return std::nullopt;
}

Problem TakeActivation(const std::string& value, Invocation& invocation) {
    const auto force = ParseNumber(value);
    if (!force || !(std::fabs(*force) > 0.0)) {
        return "--activate '" + value + "' is not a force other than 0";
    }
    Own(invocation).breaking.activation = std::fabs(*force);
    Own(invocation).results = true;
    return std::nullopt;
}

Problem TakeLimit(const std::string& value, Invocation& invocation) {
    const runs::ResultLimitReading read = runs::ReadResultLimit(value);
    if (!read.limit) {
        return "--limit '" + value + "': " + read.fault;
    }
    RunsOptions& o = Own(invocation);
    for (const runs::ResultLimit& earlier : o.limits) {
        if (earlier.result == read.limit->result && earlier.window == read.limit->window &&
            earlier.at == read.limit->at) {
            return "--limit '" + value + "': " + runs::ResultName(earlier.result, earlier.window, earlier.at) +
                   " has limits already";
        }
        if (earlier.window && read.limit->window && earlier.window != read.limit->window) {
            return "--limit '" + value + "': a run has one mean window, and " +
                   runs::ResultName(runs::Result::WindowMean, earlier.window, std::nullopt) + " is given already";
        }
        if (earlier.at && read.limit->at && earlier.at != read.limit->at) {
            return "--limit '" + value + "': a run has one time for the force at it, and " +
                   runs::ResultName(runs::Result::At, std::nullopt, earlier.at) + " is given already";
        }
    }
    o.limits.push_back(*read.limit);
    o.results = true;
    return std::nullopt;
}

Problem CheckRuns(const Invocation& invocation, const OptionsGiven& given) {
    const RunsOptions& r = OwnValues<RunsOptions>(invocation);
    if (r.fromCsv && (invocation.simulate || invocation.devicePath || r.count || invocation.duration)) {
        return "--from-csv reads a log instead of the meter: it takes no --simulate, --device, --count or --duration";
    }
    if (!r.fromCsv && r.strict) {
        return "--strict is for --from-csv: it refuses a log with damaged lines";
    }
    if (!r.fromCsv && given.contains("--rate")) {
        return "--rate is for --from-csv: the meter's measurements carry their own time";
    }
    if (r.count && invocation.duration) {
        return "--count and --duration exclude each other";
    }
    if (invocation.trigger && (r.start || r.end || r.hold || r.down)) {
        return "--trigger takes the runs from the trigger input: no --start, --end, --hold or --direction";
    }
    if (invocation.trigger && r.fromCsv) {
        return "--trigger needs the meter: a log does not record the trigger input";
    }
    if (r.low && r.high && *r.low > *r.high) {
        return "--low is above --high";
    }
    const bool peakLimit = std::any_of(r.limits.begin(), r.limits.end(),
                                       [](const runs::ResultLimit& l) { return l.result == runs::Result::Peak; });
    if (peakLimit && (r.low || r.high)) {
        return "--limit peak=... and --low/--high both set the peak's limits: give one of them";
    }
    // With a setup, its own break may be the one --activate is for: judged once the setup is read.
    if (given.contains("--activate") && r.breaking.mode == runs::BreakMode::Off && (!r.setup || r.breakGiven)) {
        return "--activate is for --break: it says from which force a break counts";
    }
    if (r.setupsFile && !r.setup) {
        return "--setups names the file that --setup NAME takes its setup from: give --setup too";
    }
    return std::nullopt;
}

}  // namespace

CommandEntry RunsCommand() {
    using V = const std::string&;
    using I = Invocation&;
    return {
        .command = Subcommand::Runs,
        .name = "runs",
        .usage =
            {
                {"runs [--count N | --duration T] [--out FILE] [RUN OPTIONS]",
                 "catches each test run (a pull or a push) in the meter's\n"
                 "measurements, prints one line per finished run (number,\n"
                 "start, peak, verdict) and the statistics at the end"},
                {"runs --from-csv LOG [--rate R] [--strict] [RUN OPTIONS]",
                 "the same over a log file written by the window or by\n"
                 "'tz480k log' (any fields, \".\" or \",\" decimals); time from\n"
                 "the time field, else the record counter, else the line, at\n"
                 "R records a second (default 100/s); lines that are not\n"
                 "records (a line cut by a power loss) are passed over and\n"
                 "counted, the first one named on standard error"},
            },
        .options =
            {
                {.name = "--strict",
                 .help = "a log with such lines is a file error (exit 4)",
                 .take = [](V, I i) -> Problem {
                     Own(i).strict = true;
                     return std::nullopt;
                 }},
                {.name = "--start",
                 .value = "S",
                 .help = "a run starts at S and ends at E (default: the settings\n"
                         "file's, else S 10 % of the meter's rated capacity, for a\n"
                         "log the one the window last saw, else 10; E = S / 2)",
                 .take = [](V v, I i) { return TakeNumber("--start", v, Own(i).start); },
                 .shownAs = "--start S --end E"},
                {.name = "--end", .value = "E", .take = [](V v, I i) { return TakeNumber("--end", v, Own(i).end); }},
                {.name = "--hold",
                 .value = "T",
                 .help = "the force stays behind E this long before a run ends (0.2)",
                 .take = [](V v, I i) { return TakeSeconds("--hold", v, Own(i).hold); }},
                {.name = "--min-duration",
                 .value = "T",
                 .help = "shorter runs are dropped (0.05)",
                 .take = [](V v, I i) { return TakeSeconds("--min-duration", v, Own(i).minDuration); }},
                {.name = "--direction",
                 .value = "up|down",
                 .help = "pulls (up, the default) or pushes (down: S and E negative)",
                 .take = [](V v, I i) -> Problem {
                     if (v != "up" && v != "down") {
                         return "--direction '" + v + "' is not up or down";
                     }
                     Own(i).down = v == "down";
                     return std::nullopt;
                 }},
                {.name = "--trigger",
                 .help = "a run lasts while the meter's trigger input is active",
                 .take = [](V, I i) -> Problem {
                     i.trigger = true;
                     return std::nullopt;
                 }},
                {.name = "--low",
                 .value = "L",
                 .help = "limits of the peak: a run passes when L <= peak <= U",
                 .take = [](V v, I i) { return TakeNumber("--low", v, Own(i).low); },
                 .shownAs = "--low L --high U"},
                {.name = "--high", .value = "U", .take = [](V v, I i) { return TakeNumber("--high", v, Own(i).high); }},
                {.name = "--break",
                 .value = "off|drop:P|sharp:X:MS",
                 .help = "a run ends at its break: when the force falls to P % of\n"
                         "its peak (the break load is the first measurement at or\n"
                         "below it), or by X % of the peak within MS milliseconds\n"
                         "(the break load is the highest measurement of those MS);\n"
                         "the next run starts once the force has rested behind E\n"
                         "for the hold; off: none, whatever the setup says",
                 .take = TakeBreak},
                {.name = "--activate",
                 .value = "F",
                 .help = "a break counts only once the force has reached F (default S)",
                 .take = TakeActivation},
                {.name = "--limit",
                 .value = "RESULT=LOW..HIGH",
                 .help = "limits of a result, repeatable; RESULT=NOMINAL+-TOL too, and\n"
                         "either end of LOW..HIGH may be empty; RESULT is peak, break,\n"
                         "mean, mean[T1..T2], at[T], duration or impulse (T in seconds\n"
                         "after the run's start); a run passes when every judged\n"
                         "result passes, and names the first that fails",
                 .take = TakeLimit},
                {.name = "--operator",
                 .value = "TEXT",
                 .help = "who tests, kept with each run",
                 .take = [](V v, I i) { return TakeText(v, Own(i).info.operatorName, i); }},
                {.name = "--lot",
                 .value = "TEXT",
                 .help = "the lot tested, kept with each run",
                 .take = [](V v, I i) { return TakeText(v, Own(i).info.lot, i); }},
                {.name = "--out",
                 .value = "FILE",
                 .help = "appends each run to the runs file FILE (the window's format)",
                 .take = [](V v, I i) { return TakeFileName("--out", v, Own(i).out); }},
                {.name = "--json",
                 .help = "one JSON document at the end instead of the lines (see\n"
                         "README: peak, mean, impulse with the meter's decimals,\n"
                         "times in seconds to the millisecond, start in ISO 8601)",
                 .take = [](V, I i) -> Problem {
                     i.json = true;
                     return std::nullopt;
                 }},
                {.name = "--settings",
                 .value = "FILE",
                 .help = "the window's config.ini: its section [Runs] (the Tests\n"
                         "page's settings) gives S, E, H, M, the direction and the\n"
                         "limits that are not given here (default: the window's\n"
                         "own config.ini, where there is one)",
                 .take = [](V v, I i) { return TakeFileName("--settings", v, Own(i).settings); }},
                {.name = "--setup",
                 .value = "NAME",
                 .help = "judges as the test setup NAME: its kind, S, E, H, M, break,\n"
                         "mean window, time, limits of the peak and of the results\n"
                         "in place of the settings file's; the options given here\n"
                         "override it, and each run keeps NAME as its setup",
                 .take = [](V v, I i) -> Problem {
                     if (v.empty()) {
                         return std::string("--setup needs the name of a setup");
                     }
                     Own(i).setup = v;
                     Own(i).results = true;
                     return std::nullopt;
                 }},
                {.name = "--setups",
                 .value = "FILE",
                 .help = "the setups file of --setup (default: setups.ini beside the\n"
                         "settings file, the window's own config.ini)",
                 .take = [](V v, I i) { return TakeFileName("--setups", v, Own(i).setupsFile); }},
                {.name = "--from-csv",
                 .value = "LOG",
                 .take = [](V v, I i) { return TakeFileName("--from-csv", v, Own(i).fromCsv); }},
                {.name = "--rate", .value = "R", .take = TakeRate},
                {.name = "--count", .value = "N", .take = TakeCount},
                {.name = "--duration", .value = "T", .take = TakeDuration},
            },
        .check = CheckRuns,
    };
}

namespace {

// A log of twelve days at 100 records a second; beyond it the file is not a log of the meter.
constexpr std::uintmax_t MaxLogBytes = 512ull * 1024 * 1024;
constexpr std::uintmax_t MaxRunsFileBytes = 64ull * 1024 * 1024;
constexpr long EventsEveryLines = 1 << 16;

// A number of a run as the runs file and the table write it, with its decimals and no float noise.
std::string Json(double x, int decimals) {
    if (!std::isfinite(x)) {
        return "null";
    }
    return numtext::FixedText(x, 15, decimals, {".", ""});
}

std::string Json(const std::optional<double>& x, int decimals) {
    return x ? Json(*x, decimals) : "null";
}

// A run's start in ISO 8601, as the MQTT documents write times: "2026-12-17T15:43:27.604+01:00" in the
// PC's local time with its offset from UTC then; a log with times but no dates gives "15:43:27.604".
std::string JsonTime(const std::optional<runs::Timestamp>& t) {
    if (!t) {
        return "null";
    }
    char text[64];
    if (t->year <= 0) {
        std::snprintf(text, sizeof text, "\"%02d:%02d:%02d.%03d\"", t->hour, t->minute, t->second, t->millisecond);
        return text;
    }
    std::tm local{};
    local.tm_year = t->year - 1900;
    local.tm_mon = t->month - 1;
    local.tm_mday = t->day;
    local.tm_hour = t->hour;
    local.tm_min = t->minute;
    local.tm_sec = t->second;
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    const long offset = moment != static_cast<std::time_t>(-1) ? platform::LocalTimeOf(moment).utcOffsetSeconds : 0;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld\"", t->year, t->month, t->day,
                  t->hour, t->minute, t->second, t->millisecond, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

std::string TimeText(const std::optional<runs::Timestamp>& t) {
    if (!t) {
        return "-";
    }
    char text[48];
    if (t->year > 0) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t->year, t->month, t->day, t->hour,
                      t->minute, t->second, t->millisecond);
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t->hour, t->minute, t->second, t->millisecond);
    }
    return text;
}

// Section [Runs] of the window's config.ini, as the Tests page writes it (tests_settings_binding.cpp): Mode 0 up,
// 1 down, 2 trigger; Start and End only once typed; RatedCapacity the meter's last seen.
struct SavedRuns {
    int mode = 0;
    std::optional<double> start;
    std::optional<double> end;
    std::optional<double> hold;
    std::optional<double> minDuration;
    runs::Limits limits;
    std::optional<double> ratedCapacity;
    // Break detection and the results judged beside the peak, as the page last took them.
    runs::BreakSettings breaking;
    runs::ResultLimitsReading results;
};

bool ReadSavedRuns(const std::string& path, SavedRuns& saved, Context& context) {
    const runs::FileText file = runs::ReadUserFile(path, userfile::SettingsFileLimit);
    if (!file.ok()) {
        context.err << "tz480k: " << userfile::ShownText(file.error, std::string::npos) << '\n';
        return false;
    }
    const inifile::IniFile ini(path);
    const auto number = [&ini](const char* key) { return runs::ReadEitherDecimal(ini.ReadString("Runs", key, "")); };
    saved.mode = ini.ReadInteger("Runs", "Mode", 0);
    saved.start = number("Start");
    saved.end = number("End");
    saved.hold = number("Hold");
    saved.minDuration = number("MinDuration");
    saved.limits = {number("Low"), number("High")};
    saved.ratedCapacity = number("RatedCapacity");
    const int breakMode = ini.ReadInteger("Runs", "BreakMode", 0);
    const std::optional<double> percent = number("BreakPercent");
    if ((breakMode == 1 || breakMode == 2) && percent) {
        saved.breaking.mode = breakMode == 1 ? runs::BreakMode::Sharp : runs::BreakMode::Drop;
        saved.breaking.percent = *percent;
        saved.breaking.window = number("BreakWindow").value_or(0.0) / 1000.0;
        if (const auto activation = number("Activate")) {
            saved.breaking.activation = std::fabs(*activation);
        }
    }
    const std::string limitsText = ini.ReadString("Runs", "ResultLimits", "");
    if (const auto results = runs::ReadResultLimitsText(runs::UnescapeField(limitsText).value_or(limitsText))) {
        saved.results = *results;
    }
    return true;
}

// What runs collects, whichever the source; says each run as it ends.
class RunsReport {
public:
    RunsReport(const Invocation& invocation, Context& context)
        : invocation_(invocation), options_(OwnValues<RunsOptions>(invocation)), context_(context) {}

    // Settles the detector's settings (the meter's rated capacity gives S when it is not given) and the
    // runs file's batch. False, said, when the settings or the runs file cannot be used.
    bool prepare(std::optional<double> ratedCapacity, ExitCode& failure) {
        const RunsOptions& o = options_;
        SavedRuns saved;
        if (o.settings && !ReadSavedRuns(*o.settings, saved, context_)) {
            failure = ExitCode::FileError;
            return false;
        }
        // Unless another is named, the window's own settings file, where there is one: the Tests page and the
        // command judge alike. One that cannot be read leaves the built-in defaults, said.
        std::error_code ignored;
        if (!o.settings && !context_.windowSettings.empty() &&
            std::filesystem::exists(context_.windowSettings, ignored) &&
            !ReadSavedRuns(context_.windowSettings, saved, context_)) {
            saved = SavedRuns{};
            context_.err << "tz480k: the built-in defaults are used instead\n";
        }
        std::optional<runs::Setup> setup;
        if (o.setup && !(setup = readSetup(failure))) {
            return false;
        }
        // As the Tests page sets itself up: S and E follow the meter's rated capacity (for a log, the one the
        // window last saw) until they are typed; the page's other settings as saved. A setup takes the place
        // of all of them.
        runs::DetectorSettings s = runs::DefaultSettings(ratedCapacity ? ratedCapacity : saved.ratedCapacity);
        runs::Limits limits = saved.limits;
        runs::ResultLimits resultLimits;
        const bool thresholdsGiven = o.down || o.start || o.end || o.hold;
        if (setup) {
            s = runs::SettingsOf(*setup, s);
            limits = setup->peak;
            resultLimits = setup->results;
            // A trigger setup's runs need the meter, unless the options here tell them by the force.
            if (s.trigger && !thresholdsGiven && o.fromCsv) {
                context_.err << "tz480k: setup '" << userfile::ShownText(setup->name, std::string::npos)
                             << "' takes its runs from the trigger input, which a log does not record; give "
                                "--direction, --start and --end\n";
                failure = ExitCode::Usage;
                return false;
            }
        } else {
            s.hold = saved.hold.value_or(s.hold);
            s.minDuration = saved.minDuration.value_or(s.minDuration);
            s.breaking = saved.breaking;
            s.meanWindow = saved.results.window;
            s.atTime = saved.results.at;
            resultLimits = saved.results.limits;
        }
        const bool down = o.down.value_or(setup ? setup->kind == runs::RunKind::Push : saved.mode == 1);
        s.direction = down ? runs::Direction::Down : runs::Direction::Up;
        s.trigger =
            invocation_.trigger ||
            (!thresholdsGiven && (setup ? setup->kind == runs::RunKind::Trigger : saved.mode == 2 && !o.fromCsv));
        if (saved.start && !setup) {
            s.start = *saved.start;
            s.end = saved.end.value_or(*saved.start / 2.0);
        }
        if (down != (s.start < 0.0)) {
            s.start = -s.start;
            s.end = -s.end;
        }
        if (o.start) {
            s.start = *o.start;
            s.end = o.end ? *o.end : *o.start / 2.0;
        } else if (o.end) {
            s.end = *o.end;
        }
        s.hold = o.hold.value_or(s.hold);
        s.minDuration = o.minDuration.value_or(s.minDuration);
        // Limits given here replace both saved ones (or the setup's).
        if (o.low || o.high) {
            limits = runs::Limits{o.low, o.high};
        }
        if (o.breakGiven) {
            s.breaking.mode = o.breaking.mode;
            s.breaking.percent = o.breaking.percent;
            s.breaking.window = o.breaking.window;
        }
        if (o.breaking.activation) {
            if (s.breaking.mode == runs::BreakMode::Off) {
                context_.err << "tz480k: --activate is for --break: setup '"
                             << userfile::ShownText(setup ? setup->name : std::string(), std::string::npos)
                             << "' has no break detection\n";
                failure = ExitCode::Usage;
                return false;
            }
            s.breaking.activation = o.breaking.activation;
        }
        // A result's limits given here replace the setup's; a window or a time given here replaces its own.
        for (const runs::ResultLimit& l : o.limits) {
            if (l.result == runs::Result::Peak) {
                limits = l.limits;
            } else {
                resultLimits[l.result] = l.limits;
            }
            s.meanWindow = l.window ? l.window : s.meanWindow;
            s.atTime = l.at ? l.at : s.atTime;
        }
        if (!runs::Valid(s)) {
            context_.err << "tz480k: the end threshold " << s.end << " must lie " << (down ? "above" : "below")
                         << " the start threshold " << s.start << '\n';
            failure = ExitCode::Usage;
            return false;
        }
        info_ = o.info;
        info_.setup = setup ? setup->name : std::string();
        detector_.reset(s);
        batch_.setLimits(limits);
        batch_.setResultLimits(resultLimits);
        if (o.out) {
            const runs::FileText existing = runs::ReadUserFile(*o.out, MaxRunsFileBytes);
            if (existing.ok()) {
                const runs::LoadedBatch last = runs::ReadLastBatch(existing.text);
                // Each call of runs is a batch of its own, after those already in the file.
                batch_ = runs::Batch(last.runs.empty() ? 1 : last.batch + 1);
                batch_.setLimits(limits);
                batch_.setResultLimits(resultLimits);
            } else if (!existing.missing) {
                context_.err << "tz480k: " << userfile::ShownText(existing.error, std::string::npos) << '\n';
                failure = ExitCode::FileError;
                return false;
            }
        }
        return true;
    }

    // Seconds from one measurement to the next on the meter's clock (the meter's own unless set).
    void setPeriod(double period) {
        runs::DetectorSettings s = detector_.settings();
        s.period = period;
        detector_.reset(s);
    }

    void take(const runs::Sample& sample, std::optional<runs::Timestamp> stamp, int decimals) {
        decimals_ = decimals;
        if (auto result = detector_.feed(sample)) {
            finished(*result);
        }
        // A run starts at the sample that opened it; no sample ends one run and opens the next.
        if (detector_.inRun() && !wasInRun_) {
            runStamp_ = stamp;
        }
        wasInRun_ = detector_.inRun();
    }

    void end() {
        if (auto result = detector_.finish()) {
            finished(*result);
        }
        wasInRun_ = false;
    }

    [[nodiscard]] long long finishedRuns() const { return static_cast<long long>(batch_.runs().size()); }

    // The statistics, always; then the exit code: 5 when a run failed its limits, else 4 when a file let
    // the command down (`fileTrouble`: the log held no record, or a damaged line under --strict; or the runs
    // file could not take every run), else 0.
    ExitCode conclude(bool fileTrouble = false) {
        const runs::Statistics s = batch_.statistics();
        if (invocation_.json) {
            writeJson(s);
        } else {
            writeStatistics(s);
        }
        if (fileFailed_) {
            context_.err << "tz480k: not every run reached " << userfile::ShownText(*options_.out, std::string::npos)
                         << '\n';
        }
        if (s.failed > 0) {
            return ExitCode::RunsFailed;
        }
        return fileFailed_ || fileTrouble ? ExitCode::FileError : ExitCode::Done;
    }

private:
    void finished(const runs::RunResult& result) {
        const runs::RunRecord& r = batch_.add(runs::AsShown(result, decimals_), runStamp_, info_);
        if (!invocation_.json) {
            context_.out << "run " << r.run << "  " << TimeText(r.start) << "  peak "
                         << numtext::FixedText(r.result.peak, 15, decimals_, context_.separators) << "  "
                         << runs::VerdictWord(r.verdict);
            // The peak is on the line already; another result that failed is named with its value.
            if (r.failedOn && *r.failedOn != runs::Result::Peak) {
                context_.out << ' ' << runs::ResultName(*r.failedOn, r.result) << ' '
                             << number(runs::ValueOf(r.result, *r.failedOn), ResultDecimals(*r.failedOn));
            }
            context_.out << std::endl;
        }
        if (options_.out) {
            const char* header =
                runs::HasFieldsBesideThePeak(r) ? runs::RunsFileHeaderWithResults : runs::RunsFileHeader;
            const std::string error =
                runs::AppendUserFile(*options_.out, header, runs::RunsFileLine(r, decimals_, context_.separators));
            if (!error.empty() && !fileFailed_) {
                context_.err << "tz480k: " << userfile::ShownText(error, std::string::npos)
                             << "; the runs are still counted\n";
            }
            fileFailed_ = fileFailed_ || !error.empty();
        }
    }

    // The setup that --setup names, from --setups FILE or setups.ini beside the settings file; nothing, said,
    // when there is no such file, it is damaged, or it has no setup of that name.
    std::optional<runs::Setup> readSetup(ExitCode& failure) {
        const RunsOptions& o = options_;
        std::string path;
        if (o.setupsFile) {
            path = *o.setupsFile;
        } else {
            const std::string& settings = o.settings ? *o.settings : context_.windowSettings;
            if (settings.empty()) {
                context_.err << "tz480k: --setup: no settings file is known here to find setups.ini beside it; "
                                "name the setups file with --setups FILE\n";
                failure = ExitCode::Usage;
                return std::nullopt;
            }
            path = (std::filesystem::path(settings).parent_path() / runs::SetupsFileName).string();
        }
        const std::string shownPath = userfile::ShownText(path, std::string::npos);
        const runs::FileText file = runs::ReadUserFile(path, runs::SetupsFileLimit);
        if (!file.ok()) {
            context_.err << "tz480k: " << userfile::ShownText(file.error, std::string::npos) << '\n';
            failure = ExitCode::FileError;
            return std::nullopt;
        }
        const runs::SetupsReading reading = runs::ReadSetupsText(file.text);
        if (!reading.ok()) {
            context_.err << "tz480k: " << shownPath << ", " << reading.fault << '\n';
            failure = ExitCode::FileError;
            return std::nullopt;
        }
        if (const runs::Setup* found = runs::FindSetup(reading.setups, *o.setup)) {
            return *found;
        }
        // The names it has, so that a typo shows itself; a long list is cut short.
        constexpr std::size_t Shown = 20;
        std::string names;
        for (std::size_t i = 0; i < reading.setups.size() && i < Shown; ++i) {
            names += (i == 0 ? "" : ", ") + userfile::ShownText(reading.setups[i].name, std::string::npos);
        }
        if (reading.setups.size() > Shown) {
            names += " and " + std::to_string(reading.setups.size() - Shown) + " more";
        }
        context_.err << "tz480k: no setup '" << userfile::ShownText(*o.setup, std::string::npos) << "' in " << shownPath
                     << (reading.setups.empty() ? "; it has none" : "; it has: " + names) << '\n';
        failure = ExitCode::Usage;
        return std::nullopt;
    }

    std::string number(const std::optional<double>& x, int decimals) const {
        return x ? numtext::FixedText(*x, 15, decimals, context_.separators) : std::string("-");
    }

    void writeStatistics(const runs::Statistics& s) {
        context_.out << "runs " << s.count << "  passed " << s.passed << "  failed " << s.failed << "  mean "
                     << number(s.mean, decimals_ + 1) << "  s " << number(s.stddev, decimals_ + 1) << "  min "
                     << number(s.min, decimals_) << "  max " << number(s.max, decimals_) << "  range "
                     << number(s.range, decimals_) << "  Cp " << number(s.cp, 2) << "  Cpk " << number(s.cpk, 2)
                     << std::endl;
    }

    void writeJson(const runs::Statistics& s) {
        const int d = decimals_;
        std::string text = "{\"runs\": [";
        bool first = true;
        for (const runs::RunRecord& r : batch_.runs()) {
            text += first ? "\n  " : ",\n  ";
            first = false;
            text += "{\"run\": " + std::to_string(r.run) + ", \"start\": " + JsonTime(r.start) +
                    ", \"duration\": " + Json(r.result.duration, 3) + ", \"peak\": " + Json(r.result.peak, d) +
                    ", \"peakTime\": " + Json(r.result.peakTime, 3) + ", \"mean\": " + Json(r.result.mean, d) +
                    ", \"impulse\": " + Json(r.result.impulse, d);
            if (options_.results) {
                text += ", \"setup\": " + JsonText(r.info.setup) + ", \"operator\": " + JsonText(r.info.operatorName) +
                        ", \"lot\": " + JsonText(r.info.lot) + ", \"results\": " + jsonResults(r);
            }
            text += ", \"verdict\": \"" + std::string(runs::VerdictWord(r.verdict)) + "\"}";
        }
        text += first ? "],\n" : "\n],\n";
        const runs::Limits& limits = batch_.limits();
        text += " \"limits\": {\"low\": " + JsonLimit(limits.low) + ", \"high\": " + JsonLimit(limits.high) + "},\n";
        text += " \"statistics\": {\"count\": " + std::to_string(s.count) +
                ", \"passed\": " + std::to_string(s.passed) + ", \"failed\": " + std::to_string(s.failed) +
                ", \"mean\": " + Json(s.mean, d + 1) + ", \"stddev\": " + Json(s.stddev, d + 1) +
                ", \"min\": " + Json(s.min, d) + ", \"max\": " + Json(s.max, d) + ", \"range\": " + Json(s.range, d) +
                ", \"cp\": " + Json(s.cp, 2) + ", \"cpk\": " + Json(s.cpk, 2) + "}}\n";
        context_.out << text << std::flush;
    }

    // Duration is a time, to the millisecond; the others forces (impulse force times seconds) as the meter shows.
    int ResultDecimals(runs::Result result) const { return result == runs::Result::Duration ? 3 : decimals_; }

    // The results judged or asked for, the peak always: {"peak": {"value": 1000.00, "time": 0.590, "low": 900,
    // "high": null, "verdict": "pass"}, ...}; a result the run did not give has the value null and the verdict
    // "none", as has one that is not judged.
    std::string jsonResults(const runs::RunRecord& r) const {
        const runs::RunResult& x = r.result;
        std::string text = "{";
        for (const runs::Result result : runs::AllResults) {
            const std::optional<runs::Limits> limits =
                result == runs::Result::Peak ? std::optional<runs::Limits>(r.limits) : r.resultLimits[result];
            const bool asked =
                result == runs::Result::Peak || limits || (result == runs::Result::Break && x.breakWatched) ||
                (result == runs::Result::WindowMean && x.window) || (result == runs::Result::At && x.atTime);
            if (!asked) {
                continue;
            }
            const std::optional<double> value = runs::ValueOf(x, result);
            const std::optional<runs::Verdict> verdict =
                r.verdict == runs::Verdict::Incomplete ? std::nullopt : runs::JudgeResult(value, limits);
            text += text.size() > 1 ? ", " : "";
            text += JsonText(runs::ResultName(result, x)) + ": {\"value\": " + Json(value, ResultDecimals(result));
            if (result == runs::Result::Peak || result == runs::Result::Break) {
                text += ", \"time\": " + Json(runs::TimeOf(x, result), 3);
            }
            text += ", \"low\": " + JsonLimit(limits ? limits->low : std::nullopt) +
                    ", \"high\": " + JsonLimit(limits ? limits->high : std::nullopt) + ", \"verdict\": \"" +
                    (verdict ? runs::VerdictWord(*verdict) : "none") + "\"}";
        }
        return text + "}";
    }

    // A typed text as a JSON string: quotes, backslashes and control characters escaped.
    static std::string JsonText(std::string_view text) {
        std::string out = "\"";
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20 || u == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
        return out + "\"";
    }

    static std::string JsonLimit(const std::optional<double>& limit) {
        return limit ? numtext::GeneralText(*limit, 15, {".", ""}) : std::string("null");
    }

    const Invocation& invocation_;
    const RunsOptions& options_;
    Context& context_;
    runs::Detector detector_;
    runs::Batch batch_;
    std::optional<runs::Timestamp> runStamp_;
    bool wasInRun_ = false;
    int decimals_ = 3;
    runs::RunInfo info_;  // who tested what, and the setup judged by
    bool fileFailed_ = false;
};

ExitCode RunsFromLog(const Invocation& invocation, Context& context) {
    RunsReport report(invocation, context);
    ExitCode failure = ExitCode::Done;
    if (!report.prepare(std::nullopt, failure)) {
        return failure;
    }
    const RunsOptions& options = OwnValues<RunsOptions>(invocation);
    const std::string& path = *options.fromCsv;
    const std::string shownPath = userfile::ShownText(path, std::string::npos);
    const runs::FileText log = runs::ReadUserFile(path, MaxLogBytes);
    if (!log.ok()) {
        context.err << "tz480k: " << userfile::ShownText(log.error, std::string::npos) << '\n';
        return ExitCode::FileError;
    }
    long taken = 0;
    bool stopped = false;
    // The first records tell the log's period on the meter's clock; they wait until it is known.
    std::vector<runs::LogSample> first;
    bool periodKnown = false;
    const auto settlePeriod = [&] {
        std::vector<double> times;
        for (const runs::LogSample& s : first) {
            times.push_back(s.sample.time);
        }
        report.setPeriod(runs::LogPeriod(!first.empty() && first.front().stamp.has_value(), times, options.rate));
        periodKnown = true;
        for (const runs::LogSample& s : first) {
            report.take(s.sample, s.stamp, s.decimals);
        }
        first.clear();
    };
    const runs::LogReading reading = runs::ReadLogSamples(log.text, options.rate, [&](const runs::LogSample& s) {
        if (stopped) {
            return;
        }
        if (!periodKnown) {
            first.push_back(s);
            if (first.size() == runs::LogPeriodRecords) {
                settlePeriod();
            }
        } else {
            report.take(s.sample, s.stamp, s.decimals);
        }
        // A long log still gives way to Ctrl+C.
        if (++taken % EventsEveryLines == 0) {
            QCoreApplication::processEvents();
            stopped = context.stop.isRequested();
        }
    });
    if (!periodKnown) {
        settlePeriod();
    }
    if (reading.firstDamagedLine) {
        // As the window reloads its runs file: what is whole counts, the rest is said.
        context.err << "tz480k: " << shownPath << ", line " << *reading.firstDamagedLine << ": not a record of the log";
        if (reading.damagedLines > 1) {
            context.err << " (" << reading.damagedLines << " such lines passed over)";
        } else {
            context.err << " (passed over)";
        }
        context.err << '\n';
    }
    if (reading.records == 0) {
        context.err << "tz480k: " << shownPath << " holds no record of the log\n";
    }
    report.end();
    return report.conclude(reading.records == 0 || (options.strict && reading.damagedLines > 0));
}

ExitCode RunsFromMeter(const Invocation& invocation, Context& context) {
    auto session = std::make_unique<MeterSession>(context.backend, invocation.devicePath);
    if (const auto failed = ConnectMeter(*session, context)) {
        return *failed;
    }
    RunLoop loop(*session, context);
    if (!loop.readConfiguration()) {
        return ExitCode::MeterFailed;
    }
    RunsReport report(invocation, context);
    ExitCode failure = ExitCode::Done;
    if (!report.prepare(loop.ratedCapacity(), failure)) {
        return failure;
    }
    const std::optional<long long> count = OwnValues<RunsOptions>(invocation).count;
    bool countReached = false;
    session->setMeasurementHandler([&](const device::LiveMeasurement& live) {
        if (countReached) {
            return;
        }
        // The measurement's arrival, as the window and the log take it, to the millisecond as they do.
        const auto arrived = session->arrival().wall;
        const std::int64_t arrivalMs =
            arrived == std::chrono::system_clock::time_point{}
                ? QDateTime::currentMSecsSinceEpoch()
                : std::chrono::duration_cast<std::chrono::milliseconds>(arrived.time_since_epoch()).count();
        const double now = static_cast<double>(arrivalMs) / 1000.0;
        // The value as the meter shows it and a log records it, so that a run judged from the log agrees.
        report.take({runs::AsShown(live.CurrentValue, loop.decimalPlaces()), live.StatusBits, now},
                    runs::LocalTimestamp(now), loop.decimalPlaces());
        if (count && report.finishedRuns() >= *count) {
            countReached = true;
            context.stop.request();
        }
    });
    loop.run(invocation.duration, std::chrono::milliseconds(100), [] {});
    session->setMeasurementHandler(nullptr);
    session.reset();
    if (!countReached) {
        report.end();
    }
    const ExitCode result = report.conclude();
    if (result == ExitCode::Done && loop.meterWentAway()) {
        return ExitCode::MeterFailed;
    }
    return result;
}

}  // namespace

ExitCode RunRuns(const Invocation& invocation, Context& context) {
    return OwnValues<RunsOptions>(invocation).fromCsv ? RunsFromLog(invocation, context)
                                                      : RunsFromMeter(invocation, context);
}

}  // namespace tz::cli
