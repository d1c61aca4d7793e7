// bench_review: writes a 24-hour log at 100 records a second (every field, a pull every 20 s, one in 50
// too strong) into a temporary folder, then
//   open:    seconds from opening the file to the first full picture, and peak memory above idle in MB
//   frame:   the worst curve of a frame over a sweep of zoom levels and pan positions, in ms
//   rejudge: finding and judging the runs of one hour of records again, in seconds
// bench_review --write FILE [HOURS] only writes such a log (for screenshots and trying the window).

#include "acquisition/log_line.h"
#include "process_memory.h"
#include "review/log_load.h"
#include "review/review_runs.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// One pull every 20 s: a rise over 1 s to its peak, a fall over 0.5 s, noise around zero between them.
bool WriteLog(const std::string& path, double hours) {
    std::ofstream out(path, std::ios::binary);
    const long records = std::lround(hours * 3600.0 * 100.0);
    const tz::numtext::Separators point{".", ","};
    const tz::acquisition::LogFields fields;
    std::string line;
    std::string buffer;
    std::uint32_t noise = 7;
    for (long i = 0; i < records; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const long ms = 8L * 3600 * 1000 + i * 10;  // from 08:00 on, over midnight for a whole day
        const long day = ms / 86'400'000;
        tz::acquisition::LogRecord r;
        r.clock = {2026,
                   3,
                   static_cast<int>(5 + day),
                   static_cast<int>(ms / 3'600'000 % 24),
                   static_cast<int>(ms / 60'000 % 60),
                   static_cast<int>(ms / 1000 % 60),
                   static_cast<int>(ms % 1000)};
        r.recordNumber = static_cast<std::int32_t>(i);
        const long pull = i / 2000;
        const double t = static_cast<double>(i % 2000) / 100.0;
        const double peak = (pull % 50 == 17 ? 1080.0 : 900.0) + static_cast<double>(pull * 37 % 61);
        double v = 0.0;
        if (t >= 2.0 && t < 3.0) {
            v = peak * std::sin((t - 2.0) * std::numbers::pi / 2.0);
        } else if (t >= 3.0 && t < 3.5) {
            v = peak * (1.0 - (t - 3.0) * 2.0);
        }
        r.value = static_cast<float>(v + static_cast<double>(noise >> 24) / 64.0 - 2.0);
        r.statusBits = v > 950.0 ? 1 : 0;
        r.decimalPlaces = 2;
        tz::acquisition::BuildLogLine(line, r, fields, point);
        buffer += line;
        if (buffer.size() > (1 << 20)) {
            out << buffer;
            buffer.clear();
        }
    }
    out << buffer;
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--write") {
        return WriteLog(argv[2], argc >= 4 ? std::atof(argv[3]) : 24.0) ? 0 : 1;
    }
    const auto folder =
        std::filesystem::temp_directory_path() / ("bench_review-" + std::to_string(tz::bench::ProcessNumber()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "day.csv").string();
    if (!WriteLog(path, 24.0)) {
        std::cerr << "bench_review: cannot write " << path << '\n';
        return 1;
    }
    std::cout << "log: " << std::filesystem::file_size(path) / (1024 * 1024) << " MB, 8640000 records\n";
    // Warm the page cache, as the log just written would be.
    {
        std::ifstream warm(path, std::ios::binary);
        std::string chunk(1 << 20, '\0');
        while (warm.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
        }
    }
    tz::bench::StartPeak();  // the peak counts from here
    const double idle = tz::bench::ResidentMB();

    const auto opened = Clock::now();
    tz::review::SampleSeries series;
    std::atomic<bool> cancel{false};
    const auto outcome = tz::review::LoadLog(path, 100.0, series, cancel);
    std::vector<tz::review::CurvePoint> curve;
    series.curve(series.times().front(), series.times().back(), 1920, curve);
    const double openSeconds = Seconds(opened);
    if (!outcome.file.ok() || series.size() != 8'640'000) {
        std::cerr << "bench_review: " << outcome.file.message << ", " << series.size() << " samples\n";
        return 1;
    }
    std::printf("open: %.2f s to the first full picture, peak %.0f MB above idle\n", openSeconds,
                tz::bench::PeakResidentMB() - idle);

    double worst = 0.0;
    const double first = series.times().front();
    const double whole = series.times().back() - first;
    int frames = 0;
    for (double span = whole; span > 0.05; span /= 2.0) {
        for (int step = 0; step <= 20; ++step) {
            const double from = first + (whole - span) * step / 20.0;
            const auto t0 = Clock::now();
            series.curve(from, from + span, 1920, curve);
            const auto shown = series.extremesIn(from, from + span);
            (void)shown;
            worst = std::max(worst, Seconds(t0) * 1000.0);
            ++frames;
        }
    }
    std::printf("frame: %.3f ms worst over %d frames (zoom from the whole day to 0.05 s, 21 pan positions each)\n",
                worst, frames);

    tz::review::SampleSeries hour;
    {
        tz::review::SampleBlock block;
        const std::size_t n = 360'000;
        block.times.assign(series.times().begin(), series.times().begin() + n);
        block.values.assign(series.values().begin(), series.values().begin() + n);
        block.status.assign(series.status().begin(), series.status().begin() + n);
        block.decimals.assign(series.decimals().begin(), series.decimals().begin() + n);
        hour.append(block);
        hour.setTimeSource(series.timeSource());
    }
    tz::runs::DetectorSettings settings;
    settings.start = 100.0;
    settings.end = 50.0;
    const auto judged = Clock::now();
    const auto found = tz::review::FindRuns(hour, settings, {850.0, 1050.0});
    std::printf("rejudge: %.3f s for one hour of records (%zu runs, %lld failed)\n", Seconds(judged),
                found.batch.runs().size(), found.batch.statistics().failed);
    std::filesystem::remove_all(folder);
    return 0;
}
