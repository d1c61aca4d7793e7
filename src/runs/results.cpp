/*
 * Turns typed limits into numbers and back, and judges a run's values against them.
 * ReadResultLimit takes one item such as "break=400..500"; ReadResultLimitsText splits a
 * blank-separated list and passes the items to it, and ResultLimitsText writes such a list.
 * JudgeRun fetches the values through ValueOf in the order of AllResults and hands them to
 * JudgeResult. The names that ResultName writes are the ones ReadResultLimit compares with, so a
 * spelling has to change in both. No state is kept between calls.
 */
#include "runs/results.h"

#include "numtext/number_text.h"

#include <charconv>
#include <cmath>

namespace tz::runs {

std::string PlainNumber(double x) {
    return numtext::GeneralText(x, 15, {".", ""});
}

std::optional<double> ReadPlainNumber(std::string_view text) {
    // std::from_chars accepts a minus but no leading plus, so the plus is taken off first.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double v = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so the end is compared to turn away
    // "12 s". It also reads "inf" and "nan", which would make limits that cannot be compared
    // sensibly.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

namespace {

const auto Plain = PlainNumber;
const auto Number = ReadPlainNumber;

// Both means give the same word; ResultName adds the window that tells them apart.
const char* BaseName(Result r) {
    switch (r) {
        case Result::Peak:
            return "peak";
        case Result::Break:
            return "break";
        case Result::Mean:
        case Result::WindowMean:
            return "mean";
        case Result::At:
            return "at";
        case Result::Duration:
            return "duration";
        case Result::Impulse:
            break;
    }
    return "impulse";
}

constexpr char Known[] = "peak, break, mean, mean[T1..T2], at[T], duration or impulse";

}  // namespace

bool ResultLimits::any() const {
    // Starts at 1 because entry 0 is the peak. An entry counts as soon as it is present, even with
    // both ends empty as "break=.." gives it, although JudgeResult then has nothing to judge.
    for (std::size_t i = 1; i < ResultCount; ++i) {
        if (of[i]) {
            return true;
        }
    }
    return false;
}

std::optional<double> ValueOf(const RunResult& run, Result result) {
    switch (result) {
        case Result::Peak:
            return run.peak;
        case Result::Break:
            return run.breakLoad;
        case Result::Mean:
            return run.mean;
        case Result::WindowMean:
            return run.windowMean;
        case Result::At:
            return run.forceAt;
        case Result::Duration:
            return run.duration;
        case Result::Impulse:
            break;
    }
    return run.impulse;
}

std::optional<double> TimeOf(const RunResult& run, Result result) {
    if (result == Result::Peak) {
        return run.peakTime;
    }
    if (result == Result::Break) {
        return run.breakTime;
    }
    return std::nullopt;
}

// A window mean without its window falls through to plain "mean", the same name as the mean of the
// whole run, so callers pass the window wherever the two must differ.
std::string ResultName(Result result, const std::optional<TimeWindow>& window, const std::optional<double>& at) {
    if (result == Result::WindowMean && window) {
        return "mean[" + Plain(window->from) + ".." + Plain(window->to) + "]";
    }
    if (result == Result::At && at) {
        return "at[" + Plain(*at) + "]";
    }
    return BaseName(result);
}

std::string ResultName(Result result, const RunResult& run) {
    return ResultName(result, run.window, run.atTime);
}

std::optional<Verdict> JudgeResult(const std::optional<double>& value, const std::optional<Limits>& limits) {
    if (!value || !limits || (!limits->low && !limits->high)) {
        return std::nullopt;
    }
    return Judge(*value, *limits);
}

Judgement JudgeRun(const RunResult& run, const Limits& peak, const ResultLimits& others) {
    if (!run.complete) {
        return {Verdict::Incomplete, std::nullopt};
    }
    for (const Result r : AllResults) {
        // A result without a value or without limits gives no verdict and is stepped over, so a
        // run with nothing to judge passes. The loop ends at the first verdict other than Pass, so
        // later failures are not reported.
        const std::optional<Verdict> v = JudgeResult(ValueOf(run, r), r == Result::Peak ? peak : others[r]);
        if (v && *v != Verdict::Pass) {
            return {*v, r};
        }
    }
    return {};
}

ResultLimitReading ReadResultLimit(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return {std::nullopt, "'" + std::string(text) + "' is not RESULT=LOW..HIGH or RESULT=NOMINAL+-TOL"};
    }
    const std::string_view name = text.substr(0, equals);
    const std::string_view range = text.substr(equals + 1);
    ResultLimit limit;
    const auto inBrackets = [&](std::string_view prefix) -> std::optional<std::string_view> {
        // The size test asks for at least one character between the brackets: "at[]" has 4
        // characters, not more than 2 + 2, and ends up as an unknown name. For "at[2]" the part
        // returned starts at 3 and is 1 long: "2".
        if (name.size() > prefix.size() + 2 && name.starts_with(prefix) && name[prefix.size()] == '[' &&
            name.ends_with(']')) {
            return name.substr(prefix.size() + 1, name.size() - prefix.size() - 2);
        }
        return std::nullopt;
    };
    bool known = true;
    if (name == "peak") {
        limit.result = Result::Peak;
    } else if (name == "break") {
        limit.result = Result::Break;
    } else if (name == "mean") {
        limit.result = Result::Mean;
    } else if (name == "duration") {
        limit.result = Result::Duration;
    } else if (name == "impulse") {
        limit.result = Result::Impulse;
    } else if (const auto window = inBrackets("mean")) {
        limit.result = Result::WindowMean;
        // The text is split at ".." before the numbers are read: "0.5..1" has it at 3, giving
        // "0.5" and "1".
        const std::size_t dots = window->find("..");
        const auto from = dots == std::string_view::npos ? std::nullopt : Number(window->substr(0, dots));
        const auto to = dots == std::string_view::npos ? std::nullopt : Number(window->substr(dots + 2));
        if (!from || !to || *from < 0.0) {
            return {std::nullopt, "the window '" + std::string(*window) +
                                      "' is not two times T1..T2 in seconds after the run's start"};
        }
        // Equal ends are accepted. As the start is not negative, this test also keeps the end from
        // being negative.
        if (*to < *from) {
            return {std::nullopt,
                    "the window ends at " + Plain(*to) + " s, before its start at " + Plain(*from) + " s"};
        }
        limit.window = TimeWindow{*from, *to};
    } else if (const auto at = inBrackets("at")) {
        limit.result = Result::At;
        limit.at = Number(*at);
        if (!limit.at || *limit.at < 0.0) {
            return {std::nullopt, "the time '" + std::string(*at) + "' is not seconds after the run's start"};
        }
    } else {
        known = false;
    }
    if (!known) {
        return {std::nullopt, "'" + std::string(name) + "' is not a result: " + Known};
    }
    // The tolerance form is looked for first and needs both numbers. "1000+-25" splits at 4 and is
    // kept as 975 and 1025; that it was typed with a tolerance is not remembered.
    if (const std::size_t pm = range.find("+-"); pm != std::string_view::npos) {
        const auto nominal = Number(range.substr(0, pm));
        const auto tolerance = Number(range.substr(pm + 2));
        if (!nominal || !tolerance) {
            return {std::nullopt, "'" + std::string(range) + "' is not NOMINAL+-TOL"};
        }
        if (*tolerance < 0.0) {
            return {std::nullopt, "the tolerance " + Plain(*tolerance) + " is below zero"};
        }
        limit.limits = {*nominal - *tolerance, *nominal + *tolerance};
        return {limit, {}};
    }
    const std::size_t dots = range.find("..");
    if (dots == std::string_view::npos) {
        return {std::nullopt, "'" + std::string(range) + "' is not LOW..HIGH or NOMINAL+-TOL"};
    }
    // The pointers let one loop fill both ends of `limit`. An empty part leaves its end absent, so
    // "..12" has no lower limit and 12 as the upper one.
    for (const auto& [part, into] :
         {std::pair{range.substr(0, dots), &limit.limits.low}, std::pair{range.substr(dots + 2), &limit.limits.high}}) {
        if (part.empty()) {
            continue;
        }
        *into = Number(part);
        if (!*into) {
            return {std::nullopt, "the limit '" + std::string(part) + "' is not a number"};
        }
    }
    // Equal limits are allowed; they leave a single accepted value.
    if (limit.limits.low && limit.limits.high && *limit.limits.low > *limit.limits.high) {
        return {std::nullopt, "the lower limit " + Plain(*limit.limits.low) + " is above the upper limit " +
                                  Plain(*limit.limits.high)};
    }
    return {limit, {}};
}

// The items must hold no blank, since ReadResultLimitsText splits there. `window` has to be given
// when the window mean has limits, or its item reads back as the mean of the whole run.
std::string ResultLimitsText(const ResultLimits& limits, const std::optional<TimeWindow>& window,
                             const std::optional<double>& at) {
    std::string text;
    for (const Result r : AllResults) {
        if (r == Result::Peak || !limits[r]) {
            continue;
        }
        const Limits& l = *limits[r];
        text += text.empty() ? "" : " ";
        text += ResultName(r, window, at) + "=" + (l.low ? Plain(*l.low) : "") + ".." + (l.high ? Plain(*l.high) : "");
    }
    return text;
}

std::optional<ResultLimitsReading> ReadResultLimitsText(std::string_view text) {
    ResultLimitsReading reading;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t blank = text.find(' ', from);
        if (blank == std::string_view::npos) {
            blank = text.size();
        }
        if (blank > from) {
            const ResultLimitReading one = ReadResultLimit(text.substr(from, blank - from));
            // One item that cannot be read rejects the whole text, so a run is never loaded with
            // only some of its limits. The peak is refused because its limits are kept apart from
            // this list.
            if (!one.limit || one.limit->result == Result::Peak) {
                return std::nullopt;
            }
            // A result named twice keeps the limits of its later item.
            reading.limits[one.limit->result] = one.limit->limits;
            // Items without a window or time leave the ones found earlier alone: after
            // "mean[0.5..1]=..12 at[2]=5.." both the window and the time 2 are set.
            reading.window = one.limit->window ? one.limit->window : reading.window;
            reading.at = one.limit->at ? one.limit->at : reading.at;
        }
        from = blank + 1;
    }
    return reading;
}

}  // namespace tz::runs
