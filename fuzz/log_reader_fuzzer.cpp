// Any bytes as a log file for `tz480k runs --from-csv`: read record by record and fed to the detector and a
// batch, as the command does. The first input byte picks the rate and the direction.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runs/batch.h"
#include "runs/detector.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz::runs;
    if (size == 0) {
        return 0;
    }
    DetectorSettings settings;
    if ((data[0] & 1) != 0) {
        settings.direction = Direction::Down;
        settings.start = -100.0;
        settings.end = -50.0;
    }
    const double rate = 1.0 + (data[0] >> 1);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    Detector detector(settings);
    Batch batch;
    batch.setLimits({-500.0, 500.0});
    long samples = 0;
    const LogReading reading = ReadLogSamples(text, rate, [&](const LogSample& s) {
        ++samples;
        if (!std::isfinite(s.sample.value) || !std::isfinite(s.sample.time)) {
            std::abort();
        }
        if (auto run = detector.feed(s.sample)) {
            batch.add(*run, s.stamp);
        }
    });
    if (reading.firstDamagedLine.has_value() != (reading.damagedLines > 0) ||
        (reading.firstDamagedLine && *reading.firstDamagedLine < 1) || samples > reading.records) {
        std::abort();
    }
    if (auto run = detector.finish()) {
        batch.add(*run, std::nullopt);
    }
    const Statistics stats = batch.statistics();
    if (stats.count != stats.passed + stats.failed) {
        std::abort();
    }
    if (stats.mean && stats.min && stats.max && std::isfinite(*stats.mean) && std::isfinite(*stats.min) &&
        std::isfinite(*stats.max)) {
        // The mean of the peaks lies between their extremes, but for the rounding of the sum.
        const double slack = 1e-9 * std::max(std::abs(*stats.min), std::abs(*stats.max));
        if (!(*stats.min <= *stats.mean + slack && *stats.mean <= *stats.max + slack)) {
            std::abort();
        }
    }
    // What the runs file holds reads back as the same runs: each line on its own, and the file as a whole
    // as the batch.
    constexpr int Decimals = 3;
    const auto near = [](double written, double read, int decimals) {
        // Half the last decimal written, or the 15 significant digits of a large number.
        return std::abs(written - read) <= 0.6 * std::pow(10.0, -decimals) + 1e-14 * std::abs(written);
    };
    std::string file = RunsFileHeader;
    std::vector<const RunRecord*> written;
    for (const RunRecord& r : batch.runs()) {
        const RunResult& x = r.result;
        const bool finite = std::isfinite(x.peak) && std::isfinite(x.mean) && std::isfinite(x.impulse) &&
                            std::isfinite(x.duration) && std::isfinite(x.peakTime);
        if (!finite) {
            continue;
        }
        const std::string line = RunsFileLine(r, Decimals, {",", " "});
        const auto read = ReadRunsLine(std::string_view(line).substr(0, line.size() - 2));
        if (!read || read->batch != r.batch || read->run != r.run || read->verdict != r.verdict ||
            read->result.complete != x.complete || read->start.has_value() != r.start.has_value()) {
            std::abort();
        }
        if (r.start) {
            const Timestamp& a = *r.start;
            const Timestamp& b = *read->start;
            const bool sameTime =
                a.hour == b.hour && a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
            const bool sameDate = a.year == 0 || (a.year == b.year && a.month == b.month && a.day == b.day);
            if (!sameTime || !sameDate) {
                std::abort();
            }
        }
        const RunResult& y = read->result;
        if (!near(x.duration, y.duration, 3) || !near(x.peakTime, y.peakTime, 3) || !near(x.peak, y.peak, Decimals) ||
            !near(x.mean, y.mean, Decimals) || !near(x.impulse, y.impulse, Decimals)) {
            std::abort();
        }
        file += line;
        written.push_back(&r);
    }
    const LoadedBatch reloaded = ReadLastBatch(file);
    if (reloaded.skippedLines != 0 || reloaded.runs.size() != written.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (reloaded.runs[i].run != written[i]->run || reloaded.runs[i].verdict != written[i]->verdict) {
            std::abort();
        }
    }
    // The same bytes as a runs file.
    (void)ReadLastBatch(text);
    return 0;
}
