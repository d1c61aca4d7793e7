// The simulated meter's pulls as the runs core sees them: every third sample breaks, the others do not.
#include "device/meter_model.h"
#include "runs/detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tz::runs {
namespace {

using device::ForceProfile;
using device::MeterModel;

// Twelve pulls as the meter sends them, 100 measurements a second, through a detector with `settings`.
std::vector<RunResult> RunsOfTwelvePulls(const DetectorSettings& settings) {
    Detector detector(settings);
    std::vector<RunResult> found;
    const int measurements = static_cast<int>(12 * MeterModel::PullPeriodSeconds * 100);
    for (int i = 0; i < measurements; ++i) {
        const double t = i / 100.0;
        const auto value = static_cast<float>(MeterModel::forceAt(t, ForceProfile::Pulls));
        if (auto run = detector.feed({value, 0, t})) {
            found.push_back(*run);
        }
    }
    if (auto run = detector.finish()) {
        found.push_back(*run);
    }
    return found;
}

long long PullOf(const RunResult& run) {
    return static_cast<long long>(std::floor(run.start / MeterModel::PullPeriodSeconds));
}

TEST(SimulatedPulls, ASharpBreakIsFoundOnExactlyTheBreakingPulls) {
    DetectorSettings settings = DefaultSettings(1000.0);  // the simulated meter's rated capacity: S 100, E 50
    settings.breaking.mode = BreakMode::Sharp;
    settings.breaking.percent = 50.0;
    settings.breaking.window = 0.02;
    const std::vector<RunResult> found = RunsOfTwelvePulls(settings);
    ASSERT_EQ(found.size(), 12u);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const RunResult& r = found[i];
        const long long k = PullOf(r);
        SCOPED_TRACE("pull " + std::to_string(k));
        EXPECT_EQ(k, static_cast<long long>(i));
        EXPECT_TRUE(r.complete);
        EXPECT_NEAR(r.peak, MeterModel::pullPeak(k), 0.01);
        if (MeterModel::pullBreaks(k)) {
            // At the peak, 0.9 s after the force passed S, and the run ends where the fall is seen (20 ms on).
            ASSERT_TRUE(r.breakLoad.has_value());
            EXPECT_NEAR(*r.breakLoad, MeterModel::pullPeak(k), 0.01);
            ASSERT_TRUE(r.breakTime.has_value());
            EXPECT_NEAR(*r.breakTime, r.peakTime, 1e-9);
            EXPECT_GE(r.duration, *r.breakTime);
            EXPECT_LE(r.duration, *r.breakTime + MeterModel::PullBreakSeconds + 1e-9);
            EXPECT_LT(r.duration, 1.0);
        } else {
            EXPECT_FALSE(r.breakLoad.has_value()) << *r.breakLoad;
            // Up, 0.2 s at the peak and down to E: about 1.2 s.
            EXPECT_GT(r.duration, 1.1);
        }
    }
}

TEST(SimulatedPulls, WithoutBreakDetectionTheBreakingPullsAreRunsAsTheOthers) {
    const std::vector<RunResult> found = RunsOfTwelvePulls(DefaultSettings(1000.0));
    ASSERT_EQ(found.size(), 12u);
    for (const RunResult& r : found) {
        const long long k = PullOf(r);
        SCOPED_TRACE("pull " + std::to_string(k));
        EXPECT_FALSE(r.breakWatched);
        EXPECT_NEAR(r.peak, MeterModel::pullPeak(k), 0.01);
        // A broken sample holds no load after its peak: a shorter run with less impulse.
        if (MeterModel::pullBreaks(k)) {
            EXPECT_LT(r.duration, 1.0);
            EXPECT_LT(r.impulse, 0.6 * MeterModel::pullPeak(k));
        } else {
            EXPECT_GT(r.duration, 1.1);
            EXPECT_GT(r.impulse, 0.65 * MeterModel::pullPeak(k));
        }
    }
}

}  // namespace
}  // namespace tz::runs
