/*
 * Turns the run options of a command line into settings that find and judge runs, then turns a
 * stream of measurements into numbered runs and their JSON. The option handlers fill one
 * RunJudging inside the Invocation, and CheckRunOptions looks for clashes among them.
 * LoadSavedRuns and ReadSetup fetch the stored values, and SettleRuns lays them over the defaults
 * and the typed options over both. RunCatcher takes the result through reset(), which has to come
 * before take() and end(). Each ended run goes into its batch, and RunJson writes such a record as
 * one object.
 */
#include "cli/run_options.h"

#include "inifile/ini_file.h"
#include "numtext/number_text.h"
#include "platform/local_time.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"
#include "userfile/shown_text.h"
#include "userfile/user_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace tz::cli {

namespace {

// The one object that the handlers below write to, apart from --trigger, whose flag sits in the
// Invocation itself. CheckRunOptions reads the same object back.
RunJudging& Judging(Invocation& invocation) {
    return OwnValues<RunsOptions>(invocation).judging;
}

// The parsed value is stored before it is checked, so a bad number leaves `into` empty even if the
// option had a good value earlier. An empty Problem means the value was accepted.
Problem TakeNumber(std::string_view option, const std::string& value, std::optional<double>& into) {
    into = ParseNumber(value);
    if (!into) {
        return std::string(option) + " '" + value + "' is not a number";
    }
    return std::nullopt;
}

// Works as TakeNumber does, but through ParseSeconds, so that fields such as `hold` are in seconds
// whatever unit was typed.
Problem TakeSeconds(std::string_view option, const std::string& value, std::optional<double>& into) {
    into = ParseSeconds(value);
    if (!into) {
        return std::string(option) + " '" + value + "' is not a time such as 0.2, 200ms or 1s";
    }
    return std::nullopt;
}

// Accepts any text. `into` is a field of the same RunJudging, and setting `results` makes the
// run's JSON carry that text.
Problem TakeText(const std::string& value, std::string& into, Invocation& invocation) {
    into = value;
    Judging(invocation).results = true;
    return std::nullopt;
}

// Reads the three forms of --break. Mode, percent and window change only after the checks of the
// form have passed. The activation force is left alone, so --activate may stand before or after
// --break.
Problem TakeBreak(const std::string& value, Invocation& invocation) {
    runs::BreakSettings& b = Judging(invocation).breaking;
    const std::string_view text = value;
    const std::string wrong = "--break '" + value + "' is not off, drop:P or sharp:X:MS";
    // Kept apart from the mode, so that SettleRuns can replace a saved break or a setup's break
    // even when the value is "off".
    Judging(invocation).breakGiven = true;
    if (text == "off") {
        // No break detection, whatever the setup says.
        b.mode = runs::BreakMode::Off;
        // The numbers go to 0 with the mode, so that a --break given earlier on the same command
        // line leaves nothing behind.
        b.percent = 0.0;
        b.window = 0.0;
        return std::nullopt;
    }
    if (text.starts_with("drop:")) {
        const auto percent = ParseNumber(text.substr(5));
        if (!percent) {
            return wrong;
        }
        // Both ends are excluded: at 100 % the peak itself would already count as the break.
        // Written as a negated range, the test also refuses a NaN, for which every comparison is
        // false.
        if (!(*percent > 0.0 && *percent < 100.0)) {
            return "--break drop:P takes P between 0 and 100 (a percent of the peak), not " +
                   std::string(text.substr(5));
        }
        b.mode = runs::BreakMode::Drop;
        b.percent = *percent;
    } else if (text.starts_with("sharp:")) {
        // The search starts at 6, just past "sharp:", to find the second colon. For "sharp:30:50"
        // that is position 8, which gives the percent "30" and the time "50". Without a second
        // colon both stay empty and the general message is returned.
        const std::size_t colon = text.find(':', 6);
        const auto percent = colon == std::string_view::npos ? std::nullopt : ParseNumber(text.substr(6, colon - 6));
        const auto ms = colon == std::string_view::npos ? std::nullopt : ParseNumber(text.substr(colon + 1));
        if (!percent || !ms) {
            return wrong;
        }
        // Here 100 is allowed, unlike for drop:P, since a fall by the whole peak is a fall to
        // zero.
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
        // Typed in milliseconds, kept in seconds: 50 becomes 0.05. ReadSavedRuns converts the
        // saved window in the same way.
        b.window = *ms / 1000.0;
    } else {
        return wrong;
    }
    Judging(invocation).results = true;
    return std::nullopt;
}

Problem TakeActivation(const std::string& value, Invocation& invocation) {
    const auto force = ParseNumber(value);
    // The sign is dropped, so 50 and -50 both give an activation of 50 and the option serves pulls
    // and pushes alike. Zero is refused, and so is NaN, which fails the comparison.
    if (!force || !(std::fabs(*force) > 0.0)) {
        return "--activate '" + value + "' is not a force other than 0";
    }
    Judging(invocation).breaking.activation = std::fabs(*force);
    Judging(invocation).results = true;
    return std::nullopt;
}

// Compares the new limit with each one already taken and stores it only if none clashes. The
// detector's settings have a single meanWindow and a single atTime, so two different windows or
// times could not both be measured in one run.
Problem TakeLimit(const std::string& value, Invocation& invocation) {
    const runs::ResultLimitReading read = runs::ReadResultLimit(value);
    if (!read.limit) {
        return "--limit '" + value + "': " + read.fault;
    }
    RunJudging& o = Judging(invocation);
    for (const runs::ResultLimit& earlier : o.limits) {
        // The window and the time belong to the identity of a result: a repeated mean[1..2] stops
        // here, while mean[1..2] followed by mean[1..3] passes this test and is stopped by the
        // next one.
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

// Fills `saved` from the [Runs] section. A file that cannot be read is reported and false is
// returned before any field is written.
bool ReadSavedRuns(const std::string& path, SavedRuns& saved, Context& context) {
    const runs::FileText file = runs::ReadUserFile(path, userfile::SettingsFileLimit);
    if (!file.ok()) {
        context.err << "tz480k: " << userfile::ShownText(file.error, std::string::npos) << '\n';
        return false;
    }
    // The read above serves as the check and supplies the error text; the values themselves come
    // from IniFile, which is given the path.
    const inifile::IniFile ini(path);
    // The numbers stay optional, so that SettleRuns can tell a missing setting from one that is 0.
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
    // The file stores 1 for sharp and 2 for drop. Any other mode, or a missing percent, leaves
    // `breaking` untouched, and the saved activation force is then not read either.
    if ((breakMode == 1 || breakMode == 2) && percent) {
        saved.breaking.mode = breakMode == 1 ? runs::BreakMode::Sharp : runs::BreakMode::Drop;
        saved.breaking.percent = *percent;
        // Stored in milliseconds and kept in seconds, so 50 gives 0.05; a missing window gives 0.
        saved.breaking.window = number("BreakWindow").value_or(0.0) / 1000.0;
        if (const auto activation = number("Activate")) {
            saved.breaking.activation = std::fabs(*activation);
        }
    }
    const std::string limitsText = ini.ReadString("Runs", "ResultLimits", "");
    // The list is stored as an escaped field. If unescaping fails, the raw text is tried, and text
    // that still cannot be read leaves `saved.results` as it was.
    if (const auto results = runs::ReadResultLimitsText(runs::UnescapeField(limitsText).value_or(limitsText))) {
        saved.results = *results;
    }
    return true;
}

// A run's start in ISO 8601, as the MQTT documents write times: "2026-12-17T15:43:27.604+01:00" in the
// PC's local time with its offset from UTC then; a log with times but no dates gives "15:43:27.604".
std::string JsonTime(const std::optional<runs::Timestamp>& t) {
    if (!t) {
        return "null";
    }
    char text[64];
    // A year of 0 or less marks a stamp that has a time but no date, so neither a date nor an
    // offset can be written.
    if (t->year <= 0) {
        std::snprintf(text, sizeof text, "\"%02d:%02d:%02d.%03d\"", t->hour, t->minute, t->second, t->millisecond);
        return text;
    }
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
    local.tm_year = t->year - 1900;
    local.tm_mon = t->month - 1;
    local.tm_mday = t->day;
    local.tm_hour = t->hour;
    local.tm_min = t->minute;
    local.tm_sec = t->second;
    // A negative value lets mktime work out whether summer time applies on that date; a fixed 0 or
    // 1 could shift the offset by an hour.
    local.tm_isdst = -1;
    const std::time_t moment = std::mktime(&local);
    // mktime returns -1 for a time it cannot represent, and the offset is then written as +00:00.
    // The digits of the date and time are printed from the stamp itself, not from `local`, which
    // mktime may adjust.
    const long offset = moment != static_cast<std::time_t>(-1) ? platform::LocalTimeOf(moment).utcOffsetSeconds : 0;
    // The sign is split off first, so that division and remainder work on a positive number:
    // -12600 seconds gives 210 minutes and "-03:30". An offset of less than an hour would
    // otherwise lose its minus sign in the hours.
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld\"", t->year, t->month, t->day,
                  t->hour, t->minute, t->second, t->millisecond, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

// The results judged or asked for, the peak always: {"peak": {"value": 1000.00, "time": 0.590, "low": 900,
// "high": null, "verdict": "pass"}, ...}; a result the run did not give has the value null and the verdict
// "none", as has one that is not judged. Duration is a time, to the millisecond; the others forces (impulse
// force times seconds) with `decimals`.
std::string JsonResults(const runs::RunRecord& r, int decimals) {
    const auto resultDecimals = [decimals](runs::Result result) {
        return result == runs::Result::Duration ? 3 : decimals;
    };
    const runs::RunResult& x = r.result;
    std::string text = "{";
    for (const runs::Result result : runs::AllResults) {
        // The peak's limits are kept apart from those of the other results. Wrapping them in an
        // optional makes the two cases alike, and for the peak it holds a value even when neither
        // end is set.
        const std::optional<runs::Limits> limits =
            result == runs::Result::Peak ? std::optional<runs::Limits>(r.limits) : r.resultLimits[result];
        // A result appears when it has limits or when the detector was told to look for it, so a
        // watched break that never came is still listed, with a null value.
        const bool asked = result == runs::Result::Peak || limits ||
                           (result == runs::Result::Break && x.breakWatched) ||
                           (result == runs::Result::WindowMean && x.window) || (result == runs::Result::At && x.atTime);
        if (!asked) {
            continue;
        }
        const std::optional<double> value = runs::ValueOf(x, result);
        // An incomplete run has no verdict on its single results either, even where a value and
        // limits are both there.
        const std::optional<runs::Verdict> verdict =
            r.verdict == runs::Verdict::Incomplete ? std::nullopt : runs::JudgeResult(value, limits);
        // A size of 1 means that only the opening brace has been written. Testing the text rather
        // than the loop's position keeps the commas right when results are skipped.
        text += text.size() > 1 ? ", " : "";
        text +=
            RunJsonText(runs::ResultName(result, x)) + ": {\"value\": " + RunJsonNumber(value, resultDecimals(result));
        // Only the peak and the break are written with a moment of their own.
        if (result == runs::Result::Peak || result == runs::Result::Break) {
            text += ", \"time\": " + RunJsonNumber(runs::TimeOf(x, result), 3);
        }
        text += ", \"low\": " + RunJsonLimit(limits ? limits->low : std::nullopt) +
                ", \"high\": " + RunJsonLimit(limits ? limits->high : std::nullopt) + ", \"verdict\": \"" +
                (verdict ? runs::VerdictWord(*verdict) : "none") + "\"}";
    }
    return text + "}";
}

}  // namespace

// Builds the table that ties each option to its help and to the handler that stores it. The order
// is that of the help. --end and --high have no help text because the `shownAs` of --start and
// --low covers both options of the pair.
std::vector<OptionEntry> RunOptionEntries() {
    using V = const std::string&;
    using I = Invocation&;
    return {
        {.name = "--start",
         .value = "S",
         .help = "a run starts at S and ends at E (default: the settings\n"
                 "file's, else S 10 % of the meter's rated capacity, for a\n"
                 "log the one the window last saw, else 10; E = S / 2)",
         .take = [](V v, I i) { return TakeNumber("--start", v, Judging(i).start); },
         .shownAs = "--start S --end E"},
        {.name = "--end", .value = "E", .take = [](V v, I i) { return TakeNumber("--end", v, Judging(i).end); }},
        {.name = "--hold",
         .value = "T",
         .help = "the force stays behind E this long before a run ends (0.2)",
         .take = [](V v, I i) { return TakeSeconds("--hold", v, Judging(i).hold); }},
        {.name = "--min-duration",
         .value = "T",
         .help = "shorter runs are dropped (0.05)",
         .take = [](V v, I i) { return TakeSeconds("--min-duration", v, Judging(i).minDuration); }},
        {.name = "--direction",
         .value = "up|down",
         .help = "pulls (up, the default) or pushes (down: S and E negative)",
         .take = [](V v, I i) -> Problem {
             if (v != "up" && v != "down") {
                 return "--direction '" + v + "' is not up or down";
             }
             // Stored for "up" as well as "down". An explicit "up" thus counts as given and
             // overrides a saved push or a setup's push.
             Judging(i).down = v == "down";
             return std::nullopt;
         }},
        {.name = "--trigger",
         .help = "a run lasts while the meter's trigger input is active",
         .take = [](V, I i) -> Problem {
             // This flag reaches SettleRuns as an argument of its own, not through RunJudging.
             i.trigger = true;
             return std::nullopt;
         }},
        {.name = "--low",
         .value = "L",
         .help = "limits of the peak: a run passes when L <= peak <= U",
         .take = [](V v, I i) { return TakeNumber("--low", v, Judging(i).low); },
         .shownAs = "--low L --high U"},
        {.name = "--high", .value = "U", .take = [](V v, I i) { return TakeNumber("--high", v, Judging(i).high); }},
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
         .take = [](V v, I i) { return TakeText(v, Judging(i).info.operatorName, i); }},
        {.name = "--lot",
         .value = "TEXT",
         .help = "the lot tested, kept with each run",
         .take = [](V v, I i) { return TakeText(v, Judging(i).info.lot, i); }},
        {.name = "--settings",
         .value = "FILE",
         .help = "the window's config.ini: its section [Runs] (the Tests\n"
                 "page's settings) gives S, E, H, M, the direction and the\n"
                 "limits that are not given here (default: the window's\n"
                 "own config.ini, where there is one)",
         .take = [](V v, I i) -> Problem {
             if (v.empty()) {
                 return "--settings needs a file name";
             }
             Judging(i).settings = v;
             return std::nullopt;
         }},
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
             Judging(i).setup = v;
             Judging(i).results = true;
             return std::nullopt;
         }},
        {.name = "--setups",
         .value = "FILE",
         .help = "the setups file of --setup (default: setups.ini beside the\n"
                 "settings file, the window's own config.ini)",
         .take = [](V v, I i) -> Problem {
             if (v.empty()) {
                 return "--setups needs a file name";
             }
             Judging(i).setupsFile = v;
             return std::nullopt;
         }},
    };
}

// "First" follows the order of the table, not that of the command line. The table is static, so
// that it is built once and the returned name stays valid after the call.
std::optional<std::string_view> FirstRunOptionGiven(const OptionsGiven& given) {
    static const std::vector<OptionEntry> entries = RunOptionEntries();
    for (const OptionEntry& entry : entries) {
        if (given.contains(entry.name)) {
            return entry.name;
        }
    }
    return std::nullopt;
}

// Judges only what was typed, since neither the settings file nor a setup is consulted here.
// Clashes that depend on a setup are left to SettleRuns. The first problem found is returned.
Problem CheckRunOptions(const Invocation& invocation, const OptionsGiven& given) {
    const RunJudging& r = OwnValues<RunsOptions>(invocation).judging;
    // These test whether the options were given, not their values, so --trigger with "--direction
    // up" is refused too.
    if (invocation.trigger && (r.start || r.end || r.hold || r.down)) {
        return "--trigger takes the runs from the trigger input: no --start, --end, --hold or --direction";
    }
    // Equal limits are allowed, and one limit alone is fine.
    if (r.low && r.high && *r.low > *r.high) {
        return "--low is above --high";
    }
    const bool peakLimit = std::any_of(r.limits.begin(), r.limits.end(),
                                       [](const runs::ResultLimit& l) { return l.result == runs::Result::Peak; });
    // The two ways of setting the peak's limits are stored in different fields, and SettleRuns
    // applies --limit last, so without this check --low and --high would be dropped silently.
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

bool LoadSavedRuns(const RunJudging& judging, Context& context, SavedRuns& saved) {
    if (judging.settings) {
        return ReadSavedRuns(*judging.settings, saved, context);
    }
    // Unless another is named, the window's own settings file, where there is one: the Tests page and the
    // command judge alike. One that cannot be read leaves the built-in defaults, said.
    std::error_code ignored;
    // The error_code overload keeps exists() from throwing; a failed query counts as no file. The
    // settings are read inside this condition, so the block runs only for a file that exists but
    // cannot be read.
    if (!context.windowSettings.empty() && std::filesystem::exists(context.windowSettings, ignored) &&
        !ReadSavedRuns(context.windowSettings, saved, context)) {
        saved = SavedRuns{};
        context.err << "tz480k: the built-in defaults are used instead\n";
    }
    return true;
}

// Needs `o.setup` to be set, as it is dereferenced without a check. `failure` is written only when
// nothing is returned: Usage when the command line can put it right, FileError when the setups
// file cannot be read or is damaged.
std::optional<runs::Setup> ReadSetup(const RunJudging& o, Context& context, ExitCode& failure) {
    std::string path;
    if (o.setupsFile) {
        path = *o.setupsFile;
    } else {
        const std::string& settings = o.settings ? *o.settings : context.windowSettings;
        if (settings.empty()) {
            context.err << "tz480k: --setup: no settings file is known here to find setups.ini beside it; "
                           "name the setups file with --setups FILE\n";
            failure = ExitCode::Usage;
            return std::nullopt;
        }
        // A bare file name has an empty parent path, so the setups file is then looked for in the
        // current directory.
        path = (std::filesystem::path(settings).parent_path() / runs::SetupsFileName).string();
    }
    const std::string shownPath = userfile::ShownText(path, std::string::npos);
    const runs::FileText file = runs::ReadUserFile(path, runs::SetupsFileLimit);
    if (!file.ok()) {
        context.err << "tz480k: " << userfile::ShownText(file.error, std::string::npos) << '\n';
        failure = ExitCode::FileError;
        return std::nullopt;
    }
    const runs::SetupsReading reading = runs::ReadSetupsText(file.text);
    // One fault rejects the whole file, even if the setup asked for could have been read.
    if (!reading.ok()) {
        context.err << "tz480k: " << shownPath << ", " << reading.fault << '\n';
        failure = ExitCode::FileError;
        return std::nullopt;
    }
    if (const runs::Setup* found = runs::FindSetup(reading.setups, *o.setup)) {
        // Returned as a copy, because `found` points into `reading`, which ends with this
        // function.
        return *found;
    }
    // The names it has, so that a typo shows itself; a long list is cut short.
    constexpr std::size_t Shown = 20;
    std::string names;
    for (std::size_t i = 0; i < reading.setups.size() && i < Shown; ++i) {
        names += (i == 0 ? "" : ", ") + userfile::ShownText(reading.setups[i].name, std::string::npos);
    }
    // With 23 setups the message lists 20 names and then "and 3 more".
    if (reading.setups.size() > Shown) {
        names += " and " + std::to_string(reading.setups.size() - Shown) + " more";
    }
    context.err << "tz480k: no setup '" << userfile::ShownText(*o.setup, std::string::npos) << "' in " << shownPath
                << (reading.setups.empty() ? "; it has none" : "; it has: " + names) << '\n';
    failure = ExitCode::Usage;
    return std::nullopt;
}

// Builds the settings in layers, each overwriting the one before: the defaults for the rated
// capacity, then the setup or else the saved settings, then the typed options. The order of the
// steps is what gives the options the last word. A string in place of settings is the message for
// the user.
std::variant<RunsSettings, std::string> SettleRuns(const RunJudging& o, bool trigger, bool fromLog,
                                                   const SavedRuns& saved, const std::optional<runs::Setup>& setup,
                                                   std::optional<double> ratedCapacity) {
    // The capacity passed in wins over the saved one.
    runs::DetectorSettings s = runs::DefaultSettings(ratedCapacity ? ratedCapacity : saved.ratedCapacity);
    RunsSettings settled;
    settled.limits = saved.limits;
    // Any of these, even "--direction up", means that runs are to be found by the force, which
    // switches off a trigger mode coming from the setup or the settings file.
    const bool thresholdsGiven = o.down || o.start || o.end || o.hold;
    if (setup) {
        s = runs::SettingsOf(*setup, s);
        // Replaced even when the setup has no peak limits, so that saved limits cannot judge runs
        // made under a setup.
        settled.limits = setup->peak;
        settled.resultLimits = setup->results;
        // A trigger setup's runs need the meter, unless the options here tell them by the force.
        if (s.trigger && !thresholdsGiven && fromLog) {
            return "setup '" + userfile::ShownText(setup->name, std::string::npos) +
                   "' takes its runs from the trigger input, which a log does not record; give --direction, --start "
                   "and --end";
        }
    } else {
        s.hold = saved.hold.value_or(s.hold);
        s.minDuration = saved.minDuration.value_or(s.minDuration);
        s.breaking = saved.breaking;
        s.meanWindow = saved.results.window;
        s.atTime = saved.results.at;
        settled.resultLimits = saved.results.limits;
    }
    // The option decides first, then the setup's kind, then the saved mode. A trigger setup or the
    // saved mode 2 counts as up here.
    const bool down = o.down.value_or(setup ? setup->kind == runs::RunKind::Push : saved.mode == 1);
    s.direction = down ? runs::Direction::Down : runs::Direction::Up;
    // A saved trigger mode is passed over for a log, and the runs are then found by the
    // thresholds; a setup of that kind has already been refused above.
    s.trigger =
        trigger || (!thresholdsGiven && (setup ? setup->kind == runs::RunKind::Trigger : saved.mode == 2 && !fromLog));
    // A saved end counts only together with a saved start. A start of 40 without an end gives 20.
    if (saved.start && !setup) {
        s.start = *saved.start;
        s.end = saved.end.value_or(*saved.start / 2.0);
    }
    // Turns the thresholds to the side of the chosen direction: 100 and 50 become -100 and -50 for
    // a push, and a setup's push thresholds turn positive under "--direction up". This comes
    // before the typed thresholds, which keep the sign they were given.
    if (down != (s.start < 0.0)) {
        s.start = -s.start;
        s.end = -s.end;
    }
    if (o.start) {
        s.start = *o.start;
        // A new start never keeps the old end. With saved thresholds of 100 and 60, "--start 50"
        // gives 50 and 25, where the old 60 would lie above the start. --end alone keeps the
        // start.
        s.end = o.end ? *o.end : *o.start / 2.0;
    } else if (o.end) {
        s.end = *o.end;
    }
    s.hold = o.hold.value_or(s.hold);
    s.minDuration = o.minDuration.value_or(s.minDuration);
    // Limits given here replace both saved ones (or the setup's).
    if (o.low || o.high) {
        // Giving one limit clears the other: "--low 5" over saved limits of 1 and 9 leaves no
        // upper limit.
        settled.limits = runs::Limits{o.low, o.high};
    }
    // The activation force is not copied here, so one that came from the setup or the settings
    // survives a new --break.
    if (o.breakGiven) {
        s.breaking.mode = o.breaking.mode;
        s.breaking.percent = o.breaking.percent;
        s.breaking.window = o.breaking.window;
    }
    if (o.breaking.activation) {
        // CheckRunOptions lets --activate through without --break when a setup is named, so
        // whether there is a break to activate shows only now.
        if (s.breaking.mode == runs::BreakMode::Off) {
            return "--activate is for --break: setup '" +
                   userfile::ShownText(setup ? setup->name : std::string(), std::string::npos) +
                   "' has no break detection";
        }
        s.breaking.activation = o.breaking.activation;
    }
    // A result's limits given here replace the setup's; a window or a time given here replaces its own.
    for (const runs::ResultLimit& l : o.limits) {
        if (l.result == runs::Result::Peak) {
            settled.limits = l.limits;
        } else {
            settled.resultLimits[l.result] = l.limits;
        }
        // A limit without a window or a time leaves the present one in place.
        s.meanWindow = l.window ? l.window : s.meanWindow;
        s.atTime = l.at ? l.at : s.atTime;
    }
    // Checked last because each layer can change the pair: "--start 50 --end 60" for pulls is
    // reported as an end of 60 that must lie below 50.
    if (!runs::Valid(s)) {
        std::ostringstream said;
        said << "the end threshold " << s.end << " must lie " << (down ? "above" : "below") << " the start threshold "
             << s.start;
        return said.str();
    }
    settled.detector = s;
    settled.info = o.info;
    // Has to follow the assignment of `info`, which would overwrite the name.
    settled.info.setup = setup ? setup->name : std::string();
    return settled;
}

// Clears the stamp and the in-run flag along with the detector and the batch, so that the first
// run of a new stream cannot take its start time from the old one.
void RunCatcher::reset(const RunsSettings& settings, int batch) {
    detector_.reset(settings.detector);
    batch_ = runs::Batch(batch);
    batch_.setLimits(settings.limits);
    batch_.setResultLimits(settings.resultLimits);
    info_ = settings.info;
    runStamp_.reset();
    wasInRun_ = false;
}

// Resets the detector with its own settings and a new period, so it belongs between reset(), which
// would overwrite the period, and the first take(). The batch and its limits stay.
void RunCatcher::setPeriod(double period) {
    runs::DetectorSettings s = detector_.settings();
    s.period = period;
    detector_.reset(s);
}

// Returns null unless this sample ended a run. The record is held by `batch_`, so the pointer must
// not be used after reset(). The stamp is taken only on the step from outside a run to inside,
// which makes it the time of the opening sample and not of later ones.
const runs::RunRecord* RunCatcher::take(const runs::Sample& sample, std::optional<runs::Timestamp> stamp,
                                        int decimals) {
    decimals_ = decimals;
    const runs::RunRecord* ended = nullptr;
    // Comes before the stamp is renewed, because the run that ends here is recorded with the time
    // at which it started.
    if (auto result = detector_.feed(sample)) {
        ended = finished(*result);
    }
    // A run starts at the sample that opened it; no sample ends one run and opens the next.
    if (detector_.inRun() && !wasInRun_) {
        runStamp_ = stamp;
    }
    wasInRun_ = detector_.inRun();
    return ended;
}

// Null when the detector has no run to hand over. The record uses the decimals of the last take(),
// and clearing the flag lets a later run get its own start time.
const runs::RunRecord* RunCatcher::end() {
    const runs::RunRecord* ended = nullptr;
    if (auto result = detector_.finish()) {
        ended = finished(*result);
    }
    wasInRun_ = false;
    return ended;
}

// The result passes through AsShown before the batch gets it, so the record is judged and written
// from the same figures.
const runs::RunRecord* RunCatcher::finished(const runs::RunResult& result) {
    return &batch_.add(runs::AsShown(result, decimals_), runStamp_, info_);
}

std::string RunJsonNumber(double x, int decimals) {
    // JSON has no notation for NaN or infinity, and either one would make the whole document
    // invalid.
    if (!std::isfinite(x)) {
        return "null";
    }
    return numtext::FixedText(x, 15, decimals, {".", ""});
}

std::string RunJsonNumber(const std::optional<double>& x, int decimals) {
    return x ? RunJsonNumber(*x, decimals) : "null";
}

// Uses the general form instead of fixed decimals, so a limit of 900 stays 900 whatever the
// meter's decimal places.
std::string RunJsonLimit(const std::optional<double>& limit) {
    return limit ? numtext::GeneralText(*limit, 15, {".", ""}) : std::string("null");
}

std::string RunJsonText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
        // characters. As unsigned values they are above 0x7f and are copied unchanged.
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

// `d` sets the decimals of the forces and the impulse, while times have 3. JsonTime and
// JsonResults return finished JSON, so their text is not quoted again.
std::string RunJson(const runs::RunRecord& r, int d, const RunJsonFields& fields) {
    std::string text = "{";
    if (fields.batch) {
        // Brings its own trailing comma, so that "run" can follow with or without it.
        text += "\"batch\": " + std::to_string(r.batch) + ", ";
    }
    text += "\"run\": " + std::to_string(r.run) + ", \"start\": " + JsonTime(r.start) +
            ", \"duration\": " + RunJsonNumber(r.result.duration, 3) +
            ", \"peak\": " + RunJsonNumber(r.result.peak, d) +
            ", \"peakTime\": " + RunJsonNumber(r.result.peakTime, 3) +
            ", \"mean\": " + RunJsonNumber(r.result.mean, d) + ", \"impulse\": " + RunJsonNumber(r.result.impulse, d);
    if (fields.results) {
        text += ", \"setup\": " + RunJsonText(r.info.setup) + ", \"operator\": " + RunJsonText(r.info.operatorName) +
                ", \"lot\": " + RunJsonText(r.info.lot) + ", \"results\": " + JsonResults(r, d);
    }
    return text + ", \"verdict\": \"" + std::string(runs::VerdictWord(r.verdict)) + "\"}";
}

}  // namespace tz::cli
