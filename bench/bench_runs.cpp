// What test runs cost: the detector and the batch's statistics for every measurement of a stream of pulls
// (the aim is below 100 ns a measurement, the meter sends one every 10 ms), the same with break detection and
// every result on (the same aim), and `tz480k runs --from-csv`
// over a one-hour log at 100 records a second, 360,000 records with every field (the aim is below 0.5 s).
// Usage: bench_runs [--measurements N] [--records N]

#include "acquisition/log_line.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "device/simulated_backend.h"
#include "runs/batch.h"
#include "runs/detector.h"

#include <QCoreApplication>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

// Pulls every 3 s to peaks around 1000, with a little noise, at 100 measurements a second.
float Pull(long n) {
    const long phase = n % 300;
    const float peak = 1000.0f + static_cast<float>((n / 300 * 37) % 61) - 30.0f;
    const float noise = static_cast<float>((n * 7919) % 11) * 0.1f;
    if (phase < 50 || phase >= 180) {
        return noise;
    }
    return phase < 150 ? peak * static_cast<float>(phase - 50) / 100.0f + noise : peak + noise;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    long measurements = 20'000'000;
    long records = 360'000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--measurements") == 0) {
            measurements = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--records") == 0) {
            records = std::atol(argv[++i]);
        }
    }

    std::vector<float> stream(30'000);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        stream[i] = Pull(static_cast<long>(i));
    }
    tz::runs::Detector detector(tz::runs::DefaultSettings(1000.0));
    tz::runs::Batch batch;
    batch.setLimits({900.0, 1100.0});
    double checksum = 0.0;
    auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < measurements; ++n) {
        const tz::runs::Sample sample{stream[static_cast<std::size_t>(n) % stream.size()], 0, n * 0.01};
        if (auto run = detector.feed(sample)) {
            batch.add(*run, std::nullopt);
            checksum += *batch.statistics().mean;
        }
    }
    const double detectorSeconds = Seconds(start);
    std::printf("measurements %ld in %.3f s, runs %zu (checksum %.3f)\n", measurements, detectorSeconds,
                batch.runs().size(), checksum);
    std::printf("ns_per_measurement %.1f\n", detectorSeconds * 1e9 / static_cast<double>(measurements));

    // The same stream with break detection (a sharp fall, the window kept for its maximum) and every result on:
    // the mean over a window, the force at a time, limits of each result. The pulls drop from their hold to 0
    // within 10 ms, so that every run breaks.
    {
        tz::runs::DetectorSettings settings = tz::runs::DefaultSettings(1000.0);
        settings.breaking = {tz::runs::BreakMode::Sharp, 20.0, 0.05, 200.0};
        settings.meanWindow = tz::runs::TimeWindow{0.2, 0.8};
        settings.atTime = 0.5;
        tz::runs::Detector breaking(settings);
        tz::runs::Batch judged;
        judged.setLimits({900.0, 1100.0});
        tz::runs::ResultLimits limits;
        for (const auto r : tz::runs::AllResults) {
            limits[r] = tz::runs::Limits{-1e9, 1e9};
        }
        judged.setResultLimits(limits);
        double breakSum = 0.0;
        start = std::chrono::steady_clock::now();
        for (long n = 0; n < measurements; ++n) {
            const tz::runs::Sample sample{stream[static_cast<std::size_t>(n) % stream.size()], 0, n * 0.01};
            if (auto run = breaking.feed(sample)) {
                const auto& kept = judged.add(*run, std::nullopt);
                breakSum += kept.result.breakLoad.value_or(0.0) + *judged.statistics().mean;
            }
        }
        const double breakSeconds = Seconds(start);
        long broken = 0;
        for (const auto& r : judged.runs()) {
            broken += r.result.breakLoad ? 1 : 0;
        }
        std::printf("break detection, every result: runs %zu, broken %ld (checksum %.3f)\n", judged.runs().size(),
                    broken, breakSum);
        std::printf("ns_per_measurement_breaks %.1f\n", breakSeconds * 1e9 / static_cast<double>(measurements));
    }

    const std::string path = "/tmp/bench_runs-" + std::to_string(::getpid()) + ".csv";
    {
        std::ofstream log(path, std::ios::binary);
        std::string line;
        for (long n = 0; n < records; ++n) {
            const long ms = n * 10;
            const tz::acquisition::ClockReading clock{2026,
                                                      12,
                                                      17,
                                                      static_cast<int>(ms / 3'600'000),
                                                      static_cast<int>(ms / 60'000 % 60),
                                                      static_cast<int>(ms / 1000 % 60),
                                                      static_cast<int>(ms % 1000)};
            tz::acquisition::BuildLogLine(line, {clock, static_cast<std::int32_t>(n + 1), Pull(n), 1, 3}, {},
                                          {",", "\u00A0"});
            log << line;
        }
    }
    QCoreApplication app(argc, argv);
    auto backend = tz::device::SimulatedHidBackend::withOneMeter();
    tz::cli::StopRequest stop;
    std::ostringstream out;
    std::ostringstream err;
    tz::cli::Context context{*backend, out, err, {",", "\u00A0"}, stop};
    const std::vector<std::string> arguments{"runs", "--from-csv", path, "--low", "900", "--high", "1100"};
    const auto parsed = tz::cli::ParseArguments(arguments);
    const auto& invocation = std::get<tz::cli::Invocation>(parsed);
    start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    const auto code = tz::cli::RunRuns(invocation, context);
    const double csvSeconds = Seconds(start);
    // On a machine shared with other work the wall time says more about the others than about this.
    const double csvCpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::remove(path.c_str());
    std::printf("from_csv records %ld, exit %d, %s", records, tz::cli::ToInt(code), err.str().c_str());
    std::printf("from_csv_cpu_seconds %.3f\n", csvCpuSeconds);
    std::printf("from_csv_seconds %.3f\n", csvSeconds);
    return code == tz::cli::ExitCode::Done || code == tz::cli::ExitCode::RunsFailed ? 0 : 1;
}
