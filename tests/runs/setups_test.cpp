// Named test setups and their file: what is written is read back as typed, a file that is damaged or not a
// setups file is refused with its line, and a setup that cannot judge runs says why.
#include "runs/setups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tz::runs {
namespace {

using namespace std::string_literals;

// Returns one setup of each kind, in an order that FoundByTheNameAsTyped relies on when it takes
// setups[1]. Each has to pass SetupFault, since the reader refuses the whole file for one setup
// that cannot judge runs.
std::vector<runs::Setup> SeveralSetups() {
    runs::Setup housing;
    housing.name = "Housing 12 pull";
    housing.unit = "N";
    housing.peak = {900.0, 1100.0};

    // Every field away from its default, and a name of every kind of character the file has to escape.
    runs::Setup push;
    // Blanks at both ends would be stripped when read, and the typed characters \x41 would turn
    // into A if their backslash were not doubled.
    push.name = " Gehäuse;\\x41\r\n\t\"Ø 12\" ";
    push.unit = "k;N\\";
    push.kind = RunKind::Push;
    push.start = -12.5;
    push.end = -0.001;
    push.hold = 0.35;
    push.minDuration = 0.0;
    // Mode, percent, window in seconds and activation force. The file holds the window in
    // milliseconds, so 0.125 goes out as 125 and has to come back as exactly 0.125.
    push.breaking = {BreakMode::Sharp, 37.5, 0.125, 20.25};
    // The window and the time below are needed because limits for WindowMean and At follow;
    // SetupFault refuses such limits without them.
    push.meanWindow = TimeWindow{0.45, 0.6};
    push.atTime = 0.3;
    push.peak = {std::nullopt, -5.5};
    push.results[Result::Break] = Limits{-900.0, std::nullopt};
    push.results[Result::Mean] = Limits{std::nullopt, std::nullopt};
    push.results[Result::WindowMean] = Limits{-1000.0, -990.0};
    push.results[Result::At] = Limits{-750.0, -650.0};
    push.results[Result::Duration] = Limits{0.1, 1.5};
    // A very small and a very long number: the comparison after reading is exact, so the writer
    // may not drop a digit that matters.
    push.results[Result::Impulse] = Limits{1e-7, 123456789012.5};

    // A window and a time that are measured, not judged; a trigger's S and E kept as typed.
    runs::Setup trigger;
    trigger.name = "trigger [A]=B";
    trigger.kind = RunKind::Trigger;
    trigger.start = 150.0;
    trigger.end = 400.0;
    // The text form drop:P has no place for a time, so the window is 0; another value would be
    // lost on the way through the file.
    trigger.breaking = {BreakMode::Drop, 50.0, 0.0, std::nullopt};
    trigger.meanWindow = TimeWindow{0.0, 0.0};
    trigger.atTime = 2.0;
    return {housing, push, trigger};
}

TEST(Setups, SeveralSetupsReadBackAsWritten) {
    const std::vector<runs::Setup> setups = SeveralSetups();
    for (const runs::Setup& s : setups) {
        ASSERT_EQ(SetupFault(s), "") << s.name;
    }
    const std::string text = SetupsText(setups);
    // CR LF throughout, and no typed line end or ";" loose in a line.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ASSERT_GT(at, 0u);
        EXPECT_EQ(text[at - 1], '\r') << at;
    }
    // The second name holds CR, LF and a tab in a row, and the written lines do not start with a
    // tab, so this sequence appears only if the name went out unescaped.
    EXPECT_EQ(text.find("\r\n\t"), std::string::npos);
    // The outer blanks become \x20 while the one inside the quotes stays; the typed backslash is
    // doubled, so \x41 reads back as four characters; letters beyond ASCII are written as they
    // are.
    EXPECT_NE(text.find("Name=\\x20Gehäuse\\x3b\\\\x41\\x0d\\x0a\\x09\"Ø 12\"\\x20\r\n"), std::string::npos) << text;
    const SetupsReading read = ReadSetupsText(text);
    ASSERT_TRUE(read.ok()) << read.fault;
    EXPECT_EQ(read.setups, setups);

    // As a hand-edited copy: LF alone, a byte-order mark, blanks around "=", comments and blank lines.
    std::string edited = "\xEF\xBB\xBF; saved by hand\n\n";
    // Takes the text apart line by line. The writer ends the last line with CR LF too, so end is
    // found each time and the loop stops with at equal to text.size().
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end - at);
        // Splits at the first equals sign, since a value may hold more: Name=trigger [A]=B becomes
        // Name = trigger [A]=B. Section lines stay whole, and line[0] is read only once an equals
        // sign was found, so an empty line is not indexed.
        if (const std::size_t equals = line.find('='); equals != std::string::npos && line[0] != '[') {
            line = line.substr(0, equals) + " = " + line.substr(equals + 1) + "\t";
        }
        edited += "  " + line + "\n; between\n";
        at = end + 2;
    }
    const SetupsReading again = ReadSetupsText(edited);
    ASSERT_TRUE(again.ok()) << again.fault << "\n" << edited;
    EXPECT_EQ(again.setups, setups);
}

// Pins the written text itself. A round trip alone would still pass if writer and reader changed
// together, while files saved earlier might no longer be read.
TEST(Setups, TheFileToTheByte) {
    runs::Setup s;
    s.name = "Housing 12 pull";
    s.unit = "N";
    s.hold = 0.25;
    s.breaking = {BreakMode::Sharp, 50.0, 0.1, 200.0};
    s.peak = {std::nullopt, 1100.0};
    s.meanWindow = TimeWindow{0.5, 1.0};
    s.results[Result::Break] = Limits{400.0, 500.0};
    s.results[Result::WindowMean] = Limits{std::nullopt, 12.0};
    runs::Setup t;
    t.name = "push";
    t.kind = RunKind::Push;
    t.start = -20.0;
    t.end = -10.0;
    // No limits go with this time, so it is written as at[1.5]=.. with both sides open; without
    // that entry the time itself would be lost.
    t.atTime = 1.5;
    const char* expected =
        "; TZ480K-PC test setups\r\n"
        "\r\n"
        "[Setup]\r\n"
        "Name=Housing 12 pull\r\n"
        "Kind=pull\r\n"
        "Unit=N\r\n"
        "Start=100\r\n"
        "End=50\r\n"
        "Hold=0.25\r\n"
        "MinDuration=0.05\r\n"
        "Break=sharp:50:100\r\n"
        "Activate=200\r\n"
        "Low=\r\n"
        "High=1100\r\n"
        "Limits=break=400..500 mean[0.5..1]=..12\r\n"
        "\r\n"
        "[Setup]\r\n"
        "Name=push\r\n"
        "Kind=push\r\n"
        "Unit=\r\n"
        "Start=-20\r\n"
        "End=-10\r\n"
        "Hold=0.2\r\n"
        "MinDuration=0.05\r\n"
        "Break=off\r\n"
        "Activate=\r\n"
        "Low=\r\n"
        "High=\r\n"
        "Limits=at[1.5]=..\r\n";
    EXPECT_EQ(SetupsText({s, t}), expected);
    const SetupsReading read = ReadSetupsText(expected);
    ASSERT_TRUE(read.ok()) << read.fault;
    EXPECT_EQ(read.setups, (std::vector<runs::Setup>{s, t}));
    // Keys left out take the defaults.
    const SetupsReading brief = ReadSetupsText("[Setup]\nName=push\nKind=push\nStart=-20\nEnd=-10\nLimits=at[1.5]=..");
    ASSERT_TRUE(brief.ok()) << brief.fault;
    // Equal to t although Unit, Hold, MinDuration, Break, Activate, Low and High are absent. The
    // last line counts too, although no line end follows it.
    EXPECT_EQ(brief.setups, std::vector<runs::Setup>{t});
}

// An empty file, a lone byte-order mark, comments and blank lines are a valid reading with zero
// setups. A caller has to ask ok() to tell a failure, not look for an empty list.
TEST(Setups, NothingButCommentsIsNoSetup) {
    for (const char* text : {"", "\xEF\xBB\xBF", "; TZ480K-PC test setups\r\n", "\r\n\n  \n; x\n"}) {
        const SetupsReading read = ReadSetupsText(text);
        EXPECT_TRUE(read.ok()) << read.fault;
        EXPECT_TRUE(read.setups.empty());
    }
}

TEST(Setups, DamagedAndForeignFilesSayTheLine) {
    struct Case {
        // A std::string, because the last case consists of zero bytes; a plain C string would end
        // at the first of them and be read as an empty file.
        std::string text;
        int line;
        std::string fault;
    };
    const std::string a = "[Setup]\r\nName=A\r\n";
    // The case with the byte \xff also gives Name a second time, yet the fault is the encoding, so
    // that check comes first. In impulse=10+--1 the +- introduces the tolerance, which leaves -1
    // as its value.
    const Case cases[] = {
        {"Name=A\r\n[Setup]\r\n", 1, "line 1: 'Name' comes before the first [Setup]"},
        {"[Runs]\r\nMode=0\r\n", 1,
         "line 1: '[Runs]' is not a section of a setups file: each setup starts with [Setup]"},
        {a + "Mode=0\r\n", 3,
         "line 3: 'Mode' is not a key of a setup (Name, Kind, Unit, Start, End, Hold, MinDuration, Break, "
         "Activate, Low, High, Limits)"},
        {a + "just words\r\n", 3, "line 3: 'just words' is not KEY=VALUE"},
        {"[Setup]\nKind=pull\n\n[Setup]\nName=B\n", 1, "line 1: the setup has no Name"},
        {a + "Name=B\r\n", 3, "line 3: 'Name' is given twice in one setup"},
        {"[Setup]\r\nName=\r\n", 2, "line 2: the setup's Name is empty"},
        {a + "\r\n[Setup]\r\n; the same again\r\nName=A\r\n", 6, "line 6: a second setup named 'A'"},
        {a + "Hold=0,2\r\n", 3, "line 3: 'Hold' is not a number: '0,2'"},
        {a + "Start=\r\n", 3, "line 3: 'Start' is not a number: ''"},
        {a + "Low=ten\r\n", 3, "line 3: 'Low' is not a number: 'ten'"},
        {a + "Kind=pulls\r\n", 3, "line 3: 'Kind' is not pull, push or trigger: 'pulls'"},
        {a + "Break=tear:5\r\n", 3, "line 3: 'Break' is not off, drop:P or sharp:X:MS: 'tear:5'"},
        {"[Setup]\r\nName=A\\q\r\n", 2, "line 2: 'Name' has a backslash that is neither \\\\ nor \\xHH"},
        {a + "Limits=break=500..400\r\n", 3,
         "line 3: 'break=500..400': the lower limit 500 is above the upper limit 400"},
        {a + "Limits=mean=1.. impulse=10+--1\r\n", 3, "line 3: 'impulse=10+--1': the tolerance -1 is below zero"},
        {a + "Limits=mean[2..1]=..5\r\n", 3,
         "line 3: 'mean[2..1]=..5': the window ends at 1 s, before its start at 2 s"},
        {a + "Limits=peak=1..2\r\n", 3, "line 3: 'peak=1..2': the peak's limits are Low and High"},
        {a + "Limits=break=1.. break=..2\r\n", 3, "line 3: 'break=..2': break is given already"},
        {a + "Limits=mean[0..1]=1.. mean[1..2]=..5\r\n", 3,
         "line 3: 'mean[1..2]=..5': a run has one mean window, and mean[0..1] is given already"},
        // Whole setups that cannot judge runs: the line of their [Setup].
        {"; setups\r\n" + a + "Start=100\r\nEnd=150\r\n", 2,
         "line 2: setup 'A': the end threshold 150 must lie below the start threshold 100"},
        {a + "Low=500\r\nHigh=400\r\n", 1, "line 1: setup 'A': peak: the lower limit 500 is above the upper limit 400"},
        {a + "Break=drop:100\r\n", 1,
         "line 1: setup 'A': the break drop:P takes P between 0 and 100 (a percent of the peak), not 100"},
        {a + "Name=\xff\r\n", 3, "line 3: not UTF-8 text"},
        {a + "Unit=\xc0\xaf\r\n", 3, "line 3: not UTF-8 text"},  // "/" in two bytes
        {a + "Unit=\xe2\x82", 3, "line 3: not UTF-8 text"},      // cut short
        {"\0\0\0\0"s, 1, "line 1: '\\x00\\x00\\x00\\x00' is not KEY=VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SetupsReading read = ReadSetupsText(c.text);
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(read.line, c.line);
        EXPECT_FALSE(read.ok());
        // A refused file yields nothing, not even good setups before the fault, such as the first
        // A when a second one follows.
        EXPECT_TRUE(read.setups.empty());
    }
}

TEST(Setups, NoMoreThanMaxSetups) {
    std::vector<runs::Setup> setups(MaxSetups);
    for (std::size_t i = 0; i < setups.size(); ++i) {
        setups[i].name = "setup " + std::to_string(i + 1);
    }
    const SetupsReading all = ReadSetupsText(SetupsText(setups));
    ASSERT_TRUE(all.ok()) << all.fault;
    EXPECT_EQ(all.setups.size(), MaxSetups);

    setups.emplace_back().name = "one too many";
    const SetupsReading tooMany = ReadSetupsText(SetupsText(setups));
    // The header, then a blank line, [Setup] and 12 keys each: the last [Setup] is on line 3 + 14 * MaxSetups.
    const int line = static_cast<int>(3 + 14 * MaxSetups);
    // With MaxSetups at 1000 the line is 3 + 14000 = 14003: the refusal comes at the [Setup] line,
    // before its keys. The 1000 in the text is spelled out, so a new MaxSetups needs a change here
    // too.
    EXPECT_EQ(tooMany.fault, "line " + std::to_string(line) + ": more than 1000 setups");
    EXPECT_EQ(tooMany.line, line);
    EXPECT_TRUE(tooMany.setups.empty());
}

TEST(Setups, FaultsOfASetup) {
    // Builds a setup from the defaults, a pull with start 100 and end 50, and applies one change.
    // The first case changes nothing and has no fault, so the faults of the others come from their
    // change.
    const auto with = [](const std::function<void(runs::Setup&)>& change) {
        runs::Setup s;
        s.name = "A";
        change(s);
        return s;
    };
    const std::pair<runs::Setup, std::string> cases[] = {
        {with([](runs::Setup&) {}), ""},
        {with([](runs::Setup& s) { s.name.clear(); }), "the setup has no name"},
        {with([](runs::Setup& s) { s.end = 100.0; }), "the end threshold 100 must lie below the start threshold 100"},
        {with([](runs::Setup& s) { s.kind = RunKind::Push; }),
         "the end threshold 50 must lie above the start threshold 100"},
        // A trigger takes no thresholds.
        {with([](runs::Setup& s) { s.kind = RunKind::Trigger, s.end = 500.0; }), ""},
        {with([](runs::Setup& s) { s.hold = -0.1; }), "the hold -0.1 s is below zero"},
        {with([](runs::Setup& s) { s.minDuration = std::numeric_limits<double>::quiet_NaN(); }),
         "the minimum duration is not a number"},
        {with([](runs::Setup& s) {
             s.breaking = {BreakMode::Drop, 0.0, 0.0, std::nullopt};
         }),
         "the break drop:P takes P between 0 and 100 (a percent of the peak), not 0"},
        {with([](runs::Setup& s) {
             s.breaking = {BreakMode::Sharp, 101.0, 0.1, std::nullopt};
         }),
         "the break sharp:X:MS takes a fall X above 0 and up to 100 (a percent of the peak), not 101"},
        {with([](runs::Setup& s) {
             // A fall of 100 is accepted, as the fault named is the time: 10.5 s is 10500
             // milliseconds, over the 10000 allowed.
             s.breaking = {BreakMode::Sharp, 100.0, 10.5, std::nullopt};
         }),
         "the break sharp:X:MS takes a time MS above 0 and up to 10000 milliseconds, not 10500"},
        {with([](runs::Setup& s) {
             s.breaking = {BreakMode::Drop, 50.0, 0.0, 0.0};
         }),
         "the activation 0 is not a force other than 0"},
        {with([](runs::Setup& s) {
             s.meanWindow = TimeWindow{2.0, 1.0};
         }),
         "the mean window ends at 1 s, before its start at 2 s"},
        {with([](runs::Setup& s) {
             s.meanWindow = TimeWindow{-1.0, 1.0};
         }),
         "the mean window -1..1 is not two times in seconds after the run's start"},
        {with([](runs::Setup& s) { s.atTime = -0.5; }),
         "the time -0.5 of the force at it is not seconds after the run's start"},
        {with([](runs::Setup& s) {
             s.peak = {500.0, 400.0};
         }),
         "peak: the lower limit 500 is above the upper limit 400"},
        {with([](runs::Setup& s) {
             s.results[Result::Break] = Limits{500.0, 400.0};
         }),
         "break: the lower limit 500 is above the upper limit 400"},
        {with([](runs::Setup& s) {
             s.meanWindow = TimeWindow{0.5, 1.0};
             s.results[Result::WindowMean] = Limits{13.0, 12.0};
         }),
         "mean[0.5..1]: the lower limit 13 is above the upper limit 12"},
        {with([](runs::Setup& s) {
             s.results[Result::WindowMean] = Limits{1.0, 2.0};
         }),
         "the mean over a window has limits, but the setup has no window"},
        {with([](runs::Setup& s) {
             s.results[Result::At] = Limits{1.0, 2.0};
         }),
         "the force at a time has limits, but the setup has no time"},
    };
    for (const auto& [setup, fault] : cases) {
        EXPECT_EQ(SetupFault(setup), fault);
    }
}

// The setup decides direction, trigger, thresholds, durations and measuring points; period and
// maxDuration come from the base, as a setup's keys hold neither. The base's trigger is true here
// to show that a push clears it.
TEST(Setups, SettingsOfASetupKeepTheBasesPeriod) {
    runs::Setup push;
    push.kind = RunKind::Push;
    push.start = -20.0;
    push.end = -10.0;
    push.hold = 0.5;
    push.minDuration = 0.1;
    push.breaking = {BreakMode::Drop, 40.0, 0.0, 30.0};
    push.atTime = 1.0;
    DetectorSettings base;
    base.period = 0.02;
    base.maxDuration = 60.0;
    base.trigger = true;
    const DetectorSettings s = SettingsOf(push, base);
    EXPECT_EQ(s.direction, Direction::Down);
    EXPECT_FALSE(s.trigger);
    EXPECT_EQ(s.start, -20.0);
    EXPECT_EQ(s.end, -10.0);
    EXPECT_EQ(s.hold, 0.5);
    EXPECT_EQ(s.minDuration, 0.1);
    EXPECT_EQ(s.breaking, push.breaking);
    EXPECT_EQ(s.atTime, 1.0);
    EXPECT_FALSE(s.meanWindow);
    EXPECT_EQ(s.period, 0.02);
    EXPECT_EQ(s.maxDuration, 60.0);
    runs::Setup trigger;
    trigger.kind = RunKind::Trigger;
    EXPECT_TRUE(SettingsOf(trigger).trigger);
}

TEST(Setups, FoundByTheNameAsTyped) {
    const std::vector<runs::Setup> setups = SeveralSetups();
    ASSERT_NE(FindSetup(setups, "trigger [A]=B"), nullptr);
    EXPECT_EQ(FindSetup(setups, "trigger [A]=B")->kind, RunKind::Trigger);
    // Neither letter case nor a trailing blank is evened out before names are compared.
    EXPECT_EQ(FindSetup(setups, "Trigger [A]=B"), nullptr);
    EXPECT_EQ(FindSetup(setups, "Housing 12 pull "), nullptr);
    // The result points into the vector passed in, not to a copy, so it is good only while that
    // vector lives and is not resized.
    EXPECT_EQ(FindSetup(setups, setups[1].name), &setups[1]);
}

}  // namespace
}  // namespace tz::runs
