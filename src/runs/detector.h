#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tz::runs {

enum class Direction { Up, Down };

// The meter sends 100 measurements a second, whatever the PC's load: within a run, time is counted in them.
inline constexpr double MeterPeriod = 0.01;

// How a run that breaks the sample is told: all on force magnitudes, so that pushes mirror pulls.
enum class BreakMode {
    Off,    // a run ends when the force is back behind E for H
    Sharp,  // the force falls by at least `percent` % of the running peak within `window` seconds; the break load
            // is the highest measurement of that window
    Drop,   // the force falls to `percent` % of the running peak; the break load is the first measurement at or
            // behind that level (the peak stays the run's peak)
};

struct BreakSettings {
    BreakMode mode = BreakMode::Off;
    double percent = 0.0;
    double window = 0.0;  // Sharp: seconds
    // A break counts only once the force has reached this magnitude in the run (the sample's handling before a
    // test stays below it); absent: S.
    std::optional<double> activation;

    friend bool operator==(const BreakSettings&, const BreakSettings&) = default;
};

// Seconds after a run's start: the mean over [from, to] counts the measurements from the first at or after
// `from` to the last at or before `to`.
struct TimeWindow {
    double from = 0.0;
    double to = 0.0;
    friend bool operator==(const TimeWindow&, const TimeWindow&) = default;
};

// How runs are told apart from the rest between them.
struct DetectorSettings {
    Direction direction = Direction::Up;
    double start = 100.0;        // S: a run starts at or beyond it
    double end = 50.0;           // E: a run ends at or behind it, after the hold
    double hold = 0.2;           // H, seconds at rest before a run counts as ended
    double minDuration = 0.05;   // M, seconds from start to end crossing; shorter runs are dropped
    bool trigger = false;        // a run lasts while the meter's trigger input is active; S and E unused
    double maxDuration = 600.0;  // a run this long ends by itself, incomplete
    // Seconds from one measurement to the next on the meter's clock: the meter sends MeterPeriod; a log
    // recorded at a lower speed has its own (LogPeriod in log_reader.h).
    double period = MeterPeriod;
    // Off by default: a run is then judged as it always was, on its peak.
    BreakSettings breaking;
    // What else a run measures, known before it starts: the mean over a window, the force at a time (the first
    // measurement at or after it), both in seconds after the run's start.
    std::optional<TimeWindow> meanWindow;
    std::optional<double> atTime;
};

// E behind S in the run's direction, times not negative, a hold and a minimum that are numbers, a period above 0;
// a break's percent within (0, 100) (sharp: up to 100) and a sharp break's window above 0; a mean window that
// ends at or after its start.
[[nodiscard]] bool Valid(const DetectorSettings& settings);

// The meter's trigger input in the status bits of a measurement.
inline constexpr std::uint8_t TriggerBit = 0x08;

// The defaults for a meter of the given rated capacity (`trA`), 100 when it is not known.
[[nodiscard]] DetectorSettings DefaultSettings(std::optional<double> ratedCapacity);

// One measurement as the detector sees it. `time`, seconds on the PC's clock (or a log's), gives only the start
// of a run; within a run, measurement k lies k periods after its first (the meter's clock), however late or
// bunched the PC took them.
struct Sample {
    double value = 0.0;
    std::uint8_t status = 0;
    double time = 0.0;
};

// What was measured over one run, from its start sample to its end sample (the first sample of the final
// hold; the last sample when the run is incomplete).
struct RunResult {
    double start = 0.0;     // time of the start sample
    double duration = 0.0;  // end sample minus start sample, on the meter's clock
    double peak = 0.0;      // the maximum (up) or the minimum (down)
    double peakTime = 0.0;  // from the start, on the meter's clock
    double mean = 0.0;      // of the samples of the run
    double impulse = 0.0;   // trapezoidal area under the curve, value times seconds
    bool complete = true;
    // The decimal places peak, mean and impulse were rounded to (AsShown), the meter's when the run was judged:
    // every text of the run and of its batch is written with them, whatever the meter sends later.
    int decimals = 3;
    long long endIndex = 0;   // the end sample, counted from the start sample (0)
    long long peakIndex = 0;  // the peak's sample, likewise
    // Results that a run may not have: a break only when one was detected (the run ends at it: endIndex is the
    // break's sample, duration, mean and impulse go up to it), the window's mean only when the run lasted to
    // the window's end, the force at a time only when the run lasted to it.
    bool breakWatched = false;  // break detection was on
    std::optional<double> breakLoad;
    std::optional<double> breakTime;   // from the start, on the meter's clock
    std::optional<TimeWindow> window;  // the window asked for
    std::optional<double> windowMean;
    std::optional<double> atTime;  // the time asked for
    std::optional<double> forceAt;
};

// Fed with every measurement, says when a run has ended. Cheap enough to see every message of the meter.
class Detector {
public:
    explicit Detector(const DetectorSettings& settings = {}) : settings_(settings) { prepare(); }

    // The run that this sample ended, if any (complete, or incomplete when it ran too long).
    [[nodiscard]] std::optional<RunResult> feed(const Sample& sample);
    // The end of the stream (stop, unplug, end of file): the run still open, incomplete; a run in its final
    // hold has already come back to rest and ends complete.
    [[nodiscard]] std::optional<RunResult> finish();
    // Starts afresh with other settings; an open run is dropped.
    void reset(const DetectorSettings& settings);

    [[nodiscard]] const DetectorSettings& settings() const { return settings_; }
    [[nodiscard]] bool armed() const { return state_ != State::Unarmed && state_ != State::Settling; }
    [[nodiscard]] bool inRun() const { return state_ == State::InRun || state_ == State::Hold; }
    // The peak so far of the open run.
    [[nodiscard]] double runningPeak() const { return acc_.peak; }

private:
    // Settling: after a break, until the force has been back behind E for H (the unloading is no run).
    enum class State { Unarmed, Armed, InRun, Hold, Settling };
    struct Accumulated {
        double start = 0.0;  // PC time of the start sample
        long long last = 0;  // the last sample taken, counted from the start sample
        double lastValue = 0.0;
        double peak = 0.0;
        long long peakAt = 0;
        double sum = 0.0;
        double halfSums = 0.0;  // sum of (value + previous value) / 2: the impulse over one period
        long long count = 0;
        bool activated = false;
        std::optional<double> breakLoad;
        long long breakAt = 0;
        double windowSum = 0.0;
        long long windowCount = 0;
        std::optional<double> atValue;
    };
    // The largest magnitudes of the last measurements, newest last, for a sharp break: a ring of the
    // candidates for the maximum of the window (each smaller than the one before it).
    struct Candidate {
        long long index = 0;
        double magnitude = 0.0;
    };
    // Measurements of a span of `seconds`, at least: a hold of 0.2 s is 20 at 10 ms, never 21 for float noise.
    [[nodiscard]] long long steps(double seconds) const;

    [[nodiscard]] bool atRest(const Sample& s) const;
    [[nodiscard]] bool beyondStart(const Sample& s) const;
    void begin(const Sample& s);
    void take(const Sample& s);
    void watch(double value);
    [[nodiscard]] bool broke() const { return acc_.breakLoad.has_value(); }
    void prepare();
    // Settling: counts the measurements at rest in a row; true once armed again.
    bool settle(const Sample& s);
    [[nodiscard]] RunResult result(const Accumulated& a, bool complete) const;
    [[nodiscard]] std::optional<RunResult> close(const Accumulated& a, bool complete);

    DetectorSettings settings_;
    State state_ = State::Unarmed;
    Accumulated acc_;
    Accumulated atHold_;     // the run as it stood at the first sample of the hold
    long long settled_ = 0;  // Settling: measurements in a row back behind E
    // Worked out once from the settings.
    double sign_ = 1.0;  // magnitude = value * sign_
    double activation_ = 0.0;
    double fraction_ = 0.0;
    long long breakSpan_ = 0;
    long long windowFrom_ = 0;
    long long windowTo_ = -1;
    long long atIndex_ = -1;
    std::vector<Candidate> ring_;
    std::size_t ringHead_ = 0;  // the oldest candidate
    std::size_t ringSize_ = 0;
};

}  // namespace tz::runs
