/*
 * Writes test setups as sections of KEY=VALUE lines, reads such text back, and checks that a setup
 * may judge runs. SetupsText is the way out and checks nothing. ReadSetupsText is the way in: it
 * fills one open setup line by line and, when the next section or the end of the text closes it,
 * passes it through SetupFault and FindSetup before it joins the result. SetupFault goes through
 * SettingsOf for its last check, so a file is also held to what the detector accepts. The first
 * fault ends the reading and leaves no setups.
 */
#include "runs/setups.h"

#include "numtext/number_text.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tz::runs {

namespace {

const auto Plain = PlainNumber;
const auto Number = ReadPlainNumber;

bool Finite(double x) {
    return std::isfinite(x);
}

// Begins with ";", so ReadSetupsText passes over it as a comment; a text without this line reads
// the same.
constexpr char Header[] = "; TZ480K-PC test setups\r\n";

// The words are the ones ReadSetupsText compares the value of Kind with, so a change here needs
// the same change there.
const char* KindWord(RunKind kind) {
    switch (kind) {
        case RunKind::Push:
            return "push";
        case RunKind::Trigger:
            return "trigger";
        case RunKind::Pull:
            break;
    }
    return "pull";
}

// "off", "drop:P", "sharp:X:MS": the words of tz480k runs --break.
std::string BreakText(const BreakSettings& b) {
    switch (b.mode) {
        case BreakMode::Drop:
            return "drop:" + Plain(b.percent);
        case BreakMode::Sharp:
            // The window is held in seconds but written in milliseconds: 0.05 s goes out as 50,
            // and ReadBreak divides by 1000 again.
            return "sharp:" + Plain(b.percent) + ":" + Plain(b.window * 1000.0);
        case BreakMode::Off:
            break;
    }
    return "off";
}

// The mode and its numbers; the activation stays as it is. Whether the numbers may judge runs is SetupFault's.
bool ReadBreak(std::string_view text, BreakSettings& b) {
    // Numbers a mode does not use are set to 0 instead of being left alone, so mode, percent and
    // window depend on the text only, whatever b held before.
    if (text == "off") {
        b.mode = BreakMode::Off;
        b.percent = 0.0;
        b.window = 0.0;
        return true;
    }
    if (text.starts_with("drop:")) {
        const auto percent = Number(text.substr(5));
        if (!percent) {
            return false;
        }
        b.mode = BreakMode::Drop;
        b.percent = *percent;
        b.window = 0.0;
        return true;
    }
    if (text.starts_with("sharp:")) {
        // The search starts at 6, behind the colon of "sharp:" itself. In "sharp:20:50" it finds
        // the colon at 8, so the percent is the two characters from 6, "20", and the rest, "50",
        // becomes a window of 0.05 s.
        const std::size_t colon = text.find(':', 6);
        if (colon == std::string_view::npos) {
            return false;
        }
        const auto percent = Number(text.substr(6, colon - 6));
        const auto ms = Number(text.substr(colon + 1));
        // Both numbers are checked before b is touched, so a refused text leaves the settings as
        // they were.
        if (!percent || !ms) {
            return false;
        }
        b.mode = BreakMode::Sharp;
        b.percent = *percent;
        b.window = *ms / 1000.0;
        return true;
    }
    return false;
}

// A typed text in one value: escaped as a field of the runs file, and a blank at either end as "\x20", so that
// a hand-edited file may have blanks around "=" and the text still reads back as typed.
std::string EscapeValue(std::string_view text) {
    std::string out = EscapeField(text);
    // Only the outermost blank at each end needs escaping, since it shields those further in: "a"
    // with two blanks behind it becomes "a \x20". A text of one blank is replaced here and no
    // longer starts with a blank below, so it is escaped once. Tabs are already "\xHH" from
    // EscapeField.
    if (out.ends_with(' ')) {
        out.replace(out.size() - 1, 1, "\\x20");
    }
    if (out.starts_with(' ')) {
        out.replace(0, 1, "\\x20");
    }
    return out;
}

// The result is a view into the same characters, valid only as long as they are; a text of nothing
// but blanks and tabs comes back empty.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Strict: besides malformed bytes it refuses characters spelled with more bytes than they need,
// surrogates, and code points above 0x10ffff. An empty text is valid.
bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte tells how many bytes follow, and the least code point that needs them.
        if ((c & 0xe0) == 0xc0) {
            more = 1;
            min = 0x80;
            code = c & 0x1fu;
        } else if ((c & 0xf0) == 0xe0) {
            more = 2;
            min = 0x800;
            code = c & 0x0fu;
        } else if ((c & 0xf8) == 0xf0) {
            more = 3;
            min = 0x10000;
            code = c & 0x07u;
        } else {
            // A continuation byte (0x80 to 0xbf) with no lead before it, or a byte from 0xf8 up,
            // which starts no character.
            return false;
        }
        // i + more is the index of the character's last byte. A three-byte lead at 0 in a text of
        // two bytes gives 2 >= 2: the character is cut short, and the loop below would read past
        // the end.
        if (i + more >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xc0) != 0x80) {
                return false;
            }
            // Each following byte adds six bits: for e2 82 ac the code goes from 0x02 to 0x82 to
            // 0x20ac.
            code = (code << 6) | (d & 0x3fu);
        }
        // Below min the character was spelled too long: c0 af comes to 0x2f, which fits in one
        // byte, and is refused.
        if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

// The keys of a [Setup] section, in the order the file writes them.
constexpr std::array<std::string_view, 12> Keys{"Name",        "Kind",  "Unit",     "Start", "End",  "Hold",
                                                "MinDuration", "Break", "Activate", "Low",   "High", "Limits"};

// Built from Keys, so the list in the fault message follows the keys the reader really takes.
std::string KeyList() {
    std::string list;
    for (const std::string_view key : Keys) {
        list += list.empty() ? "" : ", ";
        list += key;
    }
    return list;
}

// The text in `of` names the result at the head of the message; an empty return means the limits
// can be used. Absent limits pass.
std::string LimitsFault(const char* of, const Limits& l) {
    if ((l.low && !Finite(*l.low)) || (l.high && !Finite(*l.high))) {
        return std::string(of) + ": a limit is not a number";
    }
    // Equal limits are allowed: 400 and 400 leave a single passing value, as Judge counts both
    // ends as inside.
    if (l.low && l.high && *l.low > *l.high) {
        return std::string(of) + ": the lower limit " + Plain(*l.low) + " is above the upper limit " + Plain(*l.high);
    }
    return {};
}

}  // namespace

DetectorSettings SettingsOf(const Setup& setup, const DetectorSettings& base) {
    DetectorSettings s = base;
    // A trigger setup gets Up like a pull; only a push looks downwards. Its start and end are
    // copied too, though SetupFault does not compare them for a trigger.
    s.direction = setup.kind == RunKind::Push ? Direction::Down : Direction::Up;
    s.trigger = setup.kind == RunKind::Trigger;
    s.start = setup.start;
    s.end = setup.end;
    s.hold = setup.hold;
    s.minDuration = setup.minDuration;
    s.breaking = setup.breaking;
    s.meanWindow = setup.meanWindow;
    s.atTime = setup.atTime;
    return s;
}

// Returns the first fault found, so the order counts: numbers are tested for being finite before
// they are compared, and a window or time for being there before a result is named by it.
std::string SetupFault(const Setup& setup) {
    if (setup.name.empty()) {
        return "the setup has no name";
    }
    if (setup.kind != RunKind::Trigger) {
        if (!Finite(setup.start) || !Finite(setup.end)) {
            return "the start and end thresholds must be numbers";
        }
        const bool push = setup.kind == RunKind::Push;
        // Pull and push mirror each other. A pull may start at 100 and end at 50; a push starting
        // at -100 needs an end above that, such as -50. Equal thresholds are refused for both.
        if (push ? !(setup.end > setup.start) : !(setup.end < setup.start)) {
            return "the end threshold " + Plain(setup.end) + " must lie " + (push ? "above" : "below") +
                   " the start threshold " + Plain(setup.start);
        }
    }
    for (const auto& [time, what] :
         {std::pair{setup.hold, "the hold"}, std::pair{setup.minDuration, "the minimum duration"}}) {
        if (!Finite(time)) {
            return std::string(what) + " is not a number";
        }
        // Zero is allowed for both times.
        if (time < 0.0) {
            return std::string(what) + " " + Plain(time) + " s is below zero";
        }
    }
    const BreakSettings& b = setup.breaking;
    // Drop excludes 100 percent while sharp below includes it. The condition is what must hold,
    // negated as a whole, so that a value that is not a number is a fault as well.
    if (b.mode == BreakMode::Drop && !(Finite(b.percent) && b.percent > 0.0 && b.percent < 100.0)) {
        return "the break drop:P takes P between 0 and 100 (a percent of the peak), not " + Plain(b.percent);
    }
    if (b.mode == BreakMode::Sharp) {
        if (!(Finite(b.percent) && b.percent > 0.0 && b.percent <= 100.0)) {
            return "the break sharp:X:MS takes a fall X above 0 and up to 100 (a percent of the peak), not " +
                   Plain(b.percent);
        }
        // Compared in seconds but reported in milliseconds, the unit it is typed in: the bound of
        // 10.0 is the 10000 of the message.
        if (!(Finite(b.window) && b.window > 0.0 && b.window <= 10.0)) {
            return "the break sharp:X:MS takes a time MS above 0 and up to 10000 milliseconds, not " +
                   Plain(b.window * 1000.0);
        }
    }
    // May be negative, as a push needs. It is checked even with the break off, since it is stored
    // either way.
    if (b.activation && !(Finite(*b.activation) && *b.activation != 0.0)) {
        return "the activation " + Plain(*b.activation) + " is not a force other than 0";
    }
    // Without an activation the start threshold takes its place, so it must be a force other than
    // 0. For a trigger setup this is the first look at start, which is why it is tested for being
    // finite again.
    if (b.mode != BreakMode::Off && !b.activation && !(Finite(setup.start) && setup.start != 0.0)) {
        return "a break counts from the activation force, S when none is given, and S is 0";
    }
    // The end is not compared with zero: the start is at least 0 and the next test puts the end no
    // earlier. A window that starts and ends at the same time passes.
    if (const auto& w = setup.meanWindow) {
        if (!Finite(w->from) || !Finite(w->to) || w->from < 0.0) {
            return "the mean window " + Plain(w->from) + ".." + Plain(w->to) +
                   " is not two times in seconds after the run's start";
        }
        if (w->to < w->from) {
            return "the mean window ends at " + Plain(w->to) + " s, before its start at " + Plain(w->from) + " s";
        }
    }
    if (setup.atTime && (!Finite(*setup.atTime) || *setup.atTime < 0.0)) {
        return "the time " + Plain(*setup.atTime) + " of the force at it is not seconds after the run's start";
    }
    if (std::string fault = LimitsFault("peak", setup.peak); !fault.empty()) {
        return fault;
    }
    // This and the next test come before the loop below, so that ResultName gets the window or
    // time of each result that has limits there.
    if (setup.results[Result::WindowMean] && !setup.meanWindow) {
        return "the mean over a window has limits, but the setup has no window";
    }
    if (setup.results[Result::At] && !setup.atTime) {
        return "the force at a time has limits, but the setup has no time";
    }
    for (const Result r : AllResults) {
        // The peak's limits are kept in setup.peak and were checked above, not in setup.results.
        if (r == Result::Peak || !setup.results[r]) {
            continue;
        }
        const std::string name = ResultName(r, setup.meanWindow, setup.atTime);
        if (std::string fault = LimitsFault(name.c_str(), *setup.results[r]); !fault.empty()) {
            return fault;
        }
    }
    // The detector has the last word on the settings as a whole. They are built on the default
    // base here, so this does not cover the period and longest run of another base.
    if (!Valid(SettingsOf(setup))) {
        return "these settings cannot tell runs apart";
    }
    return {};
}

// The setups are written as given. Only if each passes SetupFault and no name occurs twice does
// ReadSetupsText take the text back. An empty list gives the header line alone, which reads as no
// setups.
std::string SetupsText(const std::vector<Setup>& setups) {
    std::string text = Header;
    const auto line = [&text](std::string_view key, const std::string& value) {
        text += key;
        text += '=';
        text += value;
        text += "\r\n";
    };
    for (const Setup& s : setups) {
        text += "\r\n[Setup]\r\n";
        line("Name", EscapeValue(s.name));
        line("Kind", KindWord(s.kind));
        line("Unit", EscapeValue(s.unit));
        line("Start", Plain(s.start));
        line("End", Plain(s.end));
        line("Hold", Plain(s.hold));
        line("MinDuration", Plain(s.minDuration));
        line("Break", BreakText(s.breaking));
        // An absent number is written as an empty value, which optionalNumber in the reader turns
        // back into absent; the same goes for Low and High.
        line("Activate", s.breaking.activation ? Plain(*s.breaking.activation) : std::string());
        line("Low", s.peak.low ? Plain(*s.peak.low) : std::string());
        line("High", s.peak.high ? Plain(*s.peak.high) : std::string());
        // A window or a time without limits is written with empty ones: "mean[0.5..1]=..", read back as the
        // window alone.
        ResultLimits results = s.results;
        if (s.meanWindow && !results[Result::WindowMean]) {
            results[Result::WindowMean] = Limits{};
        }
        if (s.atTime && !results[Result::At]) {
            results[Result::At] = Limits{};
        }
        line("Limits", ResultLimitsText(results, s.meanWindow, s.atTime));
    }
    return text;
}

SetupsReading ReadSetupsText(std::string_view text) {
    // With the mark left in place the first line would start with neither ";" nor "[" and be
    // refused as a damaged KEY=VALUE line.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    // Builds a fresh reading, so the setups gathered up to the fault are not handed out.
    const auto fault = [](int line, const std::string& what) {
        SetupsReading r;
        r.line = line;
        r.fault = "line " + std::to_string(line) + ": " + what;
        return r;
    };
    // The section being read. Its setup starts from Setup's defaults, which stand for keys left
    // out; `given` is indexed as Keys is and catches a key written twice.
    struct Open {
        Setup setup;
        int line = 0;      // of its [Setup]
        int nameLine = 0;  // of its Name, 0 while none
        std::array<bool, Keys.size()> given{};
    };
    std::vector<Setup> setups;
    std::optional<Open> open;
    // The open setup is complete: its own checks, then those against the setups before it.
    const auto close = [&]() -> std::optional<SetupsReading> {
        if (!open) {
            return std::nullopt;
        }
        // Taken out of `open` before the checks, so that no section is left open, whatever they
        // find.
        Open o = std::move(*open);
        open.reset();
        if (o.nameLine == 0) {
            return fault(o.line, "the setup has no Name");
        }
        if (const std::string wrong = SetupFault(o.setup); !wrong.empty()) {
            return fault(o.line, "setup '" + EscapeField(o.setup.name) + "': " + wrong);
        }
        // Reported at the later setup's Name line. Names are compared after unescaping, so "A" and
        // "\x41" are the same name.
        if (FindSetup(setups, o.setup.name)) {
            return fault(o.nameLine, "a second setup named '" + EscapeField(o.setup.name) + "'");
        }
        setups.push_back(std::move(o.setup));
        return std::nullopt;
    };

    std::size_t from = 0;
    int number = 0;
    while (const auto raw = NextLine(text, from)) {
        ++number;
        // Comes before comments are passed over, so a comment line must be valid UTF-8 too.
        if (!ValidUtf8(*raw)) {
            return fault(number, "not UTF-8 text");
        }
        const std::string_view line = Trimmed(*raw);
        if (line.empty() || line.starts_with(';')) {
            continue;
        }
        if (line.starts_with('[')) {
            // Blanks inside the brackets are taken, another case such as "[setup]" is not. A lone
            // "[" fails the first test, so size() - 2 is not reached with a length below 2.
            if (!line.ends_with(']') || Trimmed(line.substr(1, line.size() - 2)) != "Setup") {
                return fault(number, "'" + EscapeField(line) +
                                         "' is not a section of a setups file: each setup starts with [Setup]");
            }
            // The setup before must be closed first: it then counts in setups.size(), so the limit
            // below trips at the [Setup] line of number 1001 and not earlier.
            if (auto closed = close()) {
                return *closed;
            }
            if (setups.size() == MaxSetups) {
                return fault(number, "more than " + std::to_string(MaxSetups) + " setups");
            }
            open = Open{};
            open->line = number;
            continue;
        }
        // Split at the first "=", since a value may hold more of them: "Limits=at[2]=..12" gives
        // the key "Limits" and the value "at[2]=..12".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return fault(number, "'" + EscapeField(line) + "' is not KEY=VALUE");
        }
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        std::size_t k = 0;
        while (k < Keys.size() && Keys[k] != key) {
            ++k;
        }
        if (k == Keys.size()) {
            return fault(number, "'" + EscapeField(key) + "' is not a key of a setup (" + KeyList() + ")");
        }
        if (!open) {
            return fault(number, "'" + std::string(key) + "' comes before the first [Setup]");
        }
        if (open->given[k]) {
            return fault(number, "'" + std::string(key) + "' is given twice in one setup");
        }
        open->given[k] = true;
        Setup& s = open->setup;
        const auto notNumber = [&] {
            return fault(number, "'" + std::string(key) + "' is not a number: '" + EscapeField(value) + "'");
        };
        // True for an empty value, which clears the number, and for a readable one; false only for
        // text that is no number.
        const auto optionalNumber = [&](std::optional<double>& into) {
            into = value.empty() ? std::nullopt : Number(value);
            return value.empty() || into.has_value();
        };
        if (key == "Name" || key == "Unit") {
            const auto typed = UnescapeField(value);
            if (!typed) {
                return fault(number, "'" + std::string(key) + "' has a backslash that is neither \\\\ nor \\xHH");
            }
            // A unit may be empty, meaning not known; a name may not, as the test below says.
            if (key == "Unit") {
                s.unit = *typed;
                continue;
            }
            if (typed->empty()) {
                return fault(number, "the setup's Name is empty");
            }
            s.name = *typed;
            open->nameLine = number;
        } else if (key == "Kind") {
            if (value == "pull") {
                s.kind = RunKind::Pull;
            } else if (value == "push") {
                s.kind = RunKind::Push;
            } else if (value == "trigger") {
                s.kind = RunKind::Trigger;
            } else {
                return fault(number, "'Kind' is not pull, push or trigger: '" + EscapeField(value) + "'");
            }
        } else if (key == "Start" || key == "End" || key == "Hold" || key == "MinDuration") {
            // Only the form is judged here, with a fault at this line. Ranges wait for SetupFault
            // when the section closes, because End may stand before Start and the two are
            // compared; such faults name the [Setup] line.
            const auto x = Number(value);
            if (!x) {
                return notNumber();
            }
            (key == "Start" ? s.start : key == "End" ? s.end : key == "Hold" ? s.hold : s.minDuration) = *x;
        } else if (key == "Break") {
            if (!ReadBreak(value, s.breaking)) {
                return fault(number, "'Break' is not off, drop:P or sharp:X:MS: '" + EscapeField(value) + "'");
            }
        } else if (key == "Activate") {
            if (!optionalNumber(s.breaking.activation)) {
                return notNumber();
            }
        } else if (key == "Low" || key == "High") {
            if (!optionalNumber(key == "Low" ? s.peak.low : s.peak.high)) {
                return notNumber();
            }
        } else {
            // Limits: as tz480k runs --limit takes them, blank-separated.
            std::array<bool, ResultCount> named{};
            std::size_t at = 0;
            while (at < value.size()) {
                std::size_t blank = value.find_first_of(" \t", at);
                if (blank == std::string_view::npos) {
                    blank = value.size();
                }
                const std::string_view item = value.substr(at, blank - at);
                // May end up one past the length of the value, which the loop's test with < takes
                // as the end. Several blanks in a row give empty items, which are skipped.
                at = blank + 1;
                if (item.empty()) {
                    continue;
                }
                const std::string quoted = "'" + EscapeField(item) + "': ";
                const ResultLimitReading read = ReadResultLimit(item);
                if (!read.limit) {
                    return fault(number, quoted + read.fault);
                }
                const ResultLimit& l = *read.limit;
                if (l.result == Result::Peak) {
                    return fault(number, quoted + "the peak's limits are Low and High");
                }
                // s.meanWindow can only come from an earlier item of this line, as Limits is taken
                // once a section. A different window is refused here; the same one passes and is
                // left to the check on `named`.
                if (l.window && s.meanWindow && *l.window != *s.meanWindow) {
                    return fault(number, quoted + "a run has one mean window, and " +
                                             ResultName(Result::WindowMean, s.meanWindow, std::nullopt) +
                                             " is given already");
                }
                if (l.at && s.atTime && *l.at != *s.atTime) {
                    return fault(number, quoted + "a run has one time for the force at it, and " +
                                             ResultName(Result::At, std::nullopt, s.atTime) + " is given already");
                }
                // s.results could not tell this: after "mean[0.5..1]=.." it holds no entry, yet a
                // second item for the mean must still be refused.
                if (named[static_cast<std::size_t>(l.result)]) {
                    return fault(number, quoted + ResultName(l.result, l.window, l.at) + " is given already");
                }
                named[static_cast<std::size_t>(l.result)] = true;
                // For "at[2]=.." this is true: atTime becomes 2 and the result gets no limits, the
                // counterpart of the empty limits SetupsText adds.
                const bool onlyTheTime = (l.window || l.at) && !l.limits.low && !l.limits.high;
                s.meanWindow = l.window ? l.window : s.meanWindow;
                s.atTime = l.at ? l.at : s.atTime;
                // "mean[0.5..1]=..": the window is measured, not judged.
                if (!onlyTheTime) {
                    s.results[l.result] = l.limits;
                }
            }
        }
    }
    // No further [Setup] line follows the last section, so it is checked and added here; with
    // nothing open this does nothing.
    if (auto closed = close()) {
        return *closed;
    }
    SetupsReading reading;
    reading.setups = std::move(setups);
    return reading;
}

// The pointer goes into the caller's vector and is lost when that grows or goes away. Case and
// blanks count in the comparison.
const Setup* FindSetup(const std::vector<Setup>& setups, std::string_view name) {
    for (const Setup& s : setups) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

}  // namespace tz::runs
