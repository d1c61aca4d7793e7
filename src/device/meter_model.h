#pragma once

#include "device/parameter_table.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tz::device {

// One message from the meter: message bytes, code first (the report ID is not part of it).
using MeterMessage = std::vector<std::uint8_t>;

// The force a simulated meter measures: a smooth cycle (the default), or pulls of a test stand.
enum class ForceProfile { Cycle, Pulls };

// A model of the meter, speaking its messages and commands. Plain and single-threaded: the simulated
// backend and the virtual meter drive it from their own threads under their own locks.
class MeterModel {
public:
    // Length of the message part of the meter's reports (the report is one byte longer).
    static constexpr std::size_t MessageLength = 64;
    // One full force cycle from 0 to 1000 N and back.
    static constexpr double CyclePeriodSeconds = 20.0;

    MeterModel() = default;

    [[nodiscard]] const MeterConfig& parameters() const { return params_; }
    void setParameters(const MeterConfig& p) { params_ = p; }

    // The force at t seconds since the meter started: a smooth cycle between 0 and 1000 N.
    [[nodiscard]] static double forceAt(double tSeconds);
    // Pulls: one every PullPeriodSeconds; the force rests at 0 for 0.5 s, rises over 1 s to the pull's peak,
    // holds it 0.2 s, drops to 0 in 0.1 s and rests again. A sample that breaks (pullBreaks) gives way at the
    // top of the rise instead: the force falls from the peak to 0 within PullBreakSeconds and rests.
    static constexpr double PullPeriodSeconds = 3.0;
    static constexpr double PullBreakSeconds = 0.02;
    [[nodiscard]] static double forceAt(double tSeconds, ForceProfile profile);
    // Whether the sample of pull k (from 0) breaks: every third one (k = 2, 5, 8, ...).
    [[nodiscard]] static bool pullBreaks(long long k) { return k % 3 == 2; }
    // The peak of pull k (from 0): drawn from a normal distribution around 1000 N with s = 30 N, the same
    // for every run of the program; every 10th pull (k = 9, 19, ...) lies outside 900 to 1100 N, alternately
    // below and above.
    [[nodiscard]] static double pullPeak(long long k);

    void setProfile(ForceProfile profile) { profile_ = profile; }

    // The next measurement message at t seconds since start. Advances the relay states (thresholds,
    // hysteresis, mode) and the held minimum and maximum, so call it once per message, t rising.
    [[nodiscard]] MeterMessage measurementAt(double tSeconds);

    // The configuration message for the current parameters.
    [[nodiscard]] MeterMessage configurationMessage() const;

    // Applies one command (command bytes, code first) and returns the messages the meter answers with:
    // the configuration for 0x1E; an acknowledgement for 0x81, 0x82, 0x83, 0x91, 0x92; nothing for 0x84
    // (which it still applies) and for unknown or too short commands.
    [[nodiscard]] std::vector<MeterMessage> handleCommand(std::span<const std::uint8_t> command);

private:
    MeterConfig params_;
    ForceProfile profile_ = ForceProfile::Cycle;
    bool pk1_ = false;
    bool pk2_ = false;
    bool haveMinMax_ = false;
    float min_ = 0.0f;
    float max_ = 0.0f;
};

}  // namespace tz::device
