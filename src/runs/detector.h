#pragma once

#include <cstdint>
#include <optional>

namespace tz::runs {

enum class Direction { Up, Down };

// The meter sends 100 measurements a second, whatever the PC's load: within a run, time is counted in them.
inline constexpr double MeterPeriod = 0.01;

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
};

// E behind S in the run's direction, times not negative, a hold and a minimum that are numbers, a period above 0.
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
};

// Fed with every measurement, says when a run has ended. Cheap enough to see every message of the meter.
class Detector {
public:
    explicit Detector(const DetectorSettings& settings = {}) : settings_(settings) {}

    // The run that this sample ended, if any (complete, or incomplete when it ran too long).
    [[nodiscard]] std::optional<RunResult> feed(const Sample& sample);
    // The end of the stream (stop, unplug, end of file): the run still open, incomplete; a run in its final
    // hold has already come back to rest and ends complete.
    [[nodiscard]] std::optional<RunResult> finish();
    // Starts afresh with other settings; an open run is dropped.
    void reset(const DetectorSettings& settings);

    [[nodiscard]] const DetectorSettings& settings() const { return settings_; }
    [[nodiscard]] bool armed() const { return state_ != State::Unarmed; }
    [[nodiscard]] bool inRun() const { return state_ == State::InRun || state_ == State::Hold; }
    // The peak so far of the open run.
    [[nodiscard]] double runningPeak() const { return acc_.peak; }

private:
    enum class State { Unarmed, Armed, InRun, Hold };
    struct Accumulated {
        double start = 0.0;  // PC time of the start sample
        long long last = 0;  // the last sample taken, counted from the start sample
        double lastValue = 0.0;
        double peak = 0.0;
        long long peakAt = 0;
        double sum = 0.0;
        double halfSums = 0.0;  // sum of (value + previous value) / 2: the impulse over one period
        long long count = 0;
    };
    // Measurements of a span of `seconds`, at least: a hold of 0.2 s is 20 at 10 ms, never 21 for float noise.
    [[nodiscard]] long long steps(double seconds) const;

    [[nodiscard]] bool atRest(const Sample& s) const;
    [[nodiscard]] bool beyondStart(const Sample& s) const;
    void begin(const Sample& s);
    void take(const Sample& s);
    [[nodiscard]] RunResult result(const Accumulated& a, bool complete) const;
    [[nodiscard]] std::optional<RunResult> close(const Accumulated& a, bool complete);

    DetectorSettings settings_;
    State state_ = State::Unarmed;
    Accumulated acc_;
    Accumulated atHold_;  // the run as it stood at the first sample of the hold
};

}  // namespace tz::runs
