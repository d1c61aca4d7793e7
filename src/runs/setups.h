#pragma once

#include "runs/detector.h"
#include "runs/results.h"
#include "runs/statistics.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tz::runs {

// How runs of a setup are told: pulls (the force rises), pushes (it falls), or the meter's trigger input.
enum class RunKind { Pull, Push, Trigger };

// A named test setup: everything that judges a run of one part, in the unit the numbers were typed in (the
// meter's unit at the time).
struct Setup {
    std::string name;
    RunKind kind = RunKind::Pull;
    double start = 100.0;       // S
    double end = 50.0;          // E
    double hold = 0.2;          // H, seconds
    double minDuration = 0.05;  // M, seconds
    BreakSettings breaking;
    std::optional<TimeWindow> meanWindow;  // mean[T1..T2]
    std::optional<double> atTime;          // at[T]
    Limits peak;                           // the peak's limits
    ResultLimits results;                  // the other results' limits
    std::string unit;                      // "N", "kN", "kg", ...; empty when not known

    friend bool operator==(const Setup&, const Setup&) = default;
};

// The setups file: "setups.ini" beside config.ini.
inline constexpr char SetupsFileName[] = "setups.ini";
// A setups file is read up to this size, and no more setups than this are taken from it.
inline constexpr std::size_t SetupsFileLimit = 1024 * 1024;
inline constexpr std::size_t MaxSetups = 1000;

// The detector's settings of a setup, on top of `base` (its period and longest run stay).
[[nodiscard]] DetectorSettings SettingsOf(const Setup& setup, const DetectorSettings& base = {});
// What is wrong with a setup, for a person ("break: the lower limit 500 is above the upper limit 400"),
// empty when it may judge runs.
[[nodiscard]] std::string SetupFault(const Setup& setup);

// The text of a setups file (UTF-8, CR LF): one [Setup] section a setup, in the order given. Names and units
// with ";", line ends or control characters are stored escaped (EscapeField) and read back as typed.
// Every key is written: Name, Kind (pull, push, trigger), Unit, Start, End, Hold, MinDuration, Break (off, drop:P,
// sharp:X:MS as tz480k runs --break takes it), Activate, Low and High (empty: none), Limits (ResultLimitsText; a
// mean window or a time without limits as "mean[0.5..1]=..", which reads back as the window alone). Numbers with
// ".". A blank at either end of a name or unit is written "\x20", so that blanks around "=" may be typed.
[[nodiscard]] std::string SetupsText(const std::vector<Setup>& setups);

struct SetupsReading {
    std::vector<Setup> setups;  // all of them, or none when `fault` is set
    std::string fault;          // "line 12: 'Hold' is not a number: 'abc'"; empty when the file is sound
    int line = 0;               // the line the fault is on (1 = the first), 0 when none or the whole file
    [[nodiscard]] bool ok() const { return fault.empty(); }
};
// Reads a setups file's text (or an exported setup: the same format with one section). A file that is not a
// setups file, a damaged line, a setup that fails SetupFault, two setups of one name: a fault and no setups.
// Either line end and a UTF-8 byte-order mark are taken; blank lines and lines starting with ";" are passed
// over, keys left out take Setup's defaults. An unknown key or section, a key before the first [Setup], a key
// twice in a section, no Name and more than MaxSetups setups are faults too. An empty file holds no setups.
[[nodiscard]] SetupsReading ReadSetupsText(std::string_view text);

// The setup of that name (names are compared as typed), or nullptr.
[[nodiscard]] const Setup* FindSetup(const std::vector<Setup>& setups, std::string_view name);

}  // namespace tz::runs
