// Any bytes as a log file for `tz480k runs --from-csv`: read record by record and fed to the detector and a
// batch, as the command does. The first input byte picks the rate and the direction.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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
    (void)batch.statistics();
    for (const RunRecord& r : batch.runs()) {
        std::string line = RunsFileLine(r, 3, {",", " "});
        line.resize(line.size() - 2);
        // What the runs file holds reads back as a run.
        const RunResult& x = r.result;
        const bool finite = std::isfinite(x.peak) && std::isfinite(x.mean) && std::isfinite(x.impulse) &&
                            std::isfinite(x.duration) && std::isfinite(x.peakTime);
        if (finite && !ReadRunsLine(line)) {
            std::abort();
        }
    }
    // The same bytes as a runs file.
    (void)ReadLastBatch(text);
    return 0;
}
