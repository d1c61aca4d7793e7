#pragma once

// CPU time per frame for the chart benchmarks: median and worst over a number of frames.

#include <QByteArray>
#include <QtGlobal>

#include <sched.h>
#include <algorithm>
#include <ctime>
#include <vector>

namespace tz::bench {

struct Figures {
    double medianMs;
    double worstMs;
};

// CPU time of this thread: on a machine shared with other work, wall time would count the waits for the core.
inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

template <typename F>
Figures timeFrames(int frames, F&& frame) {
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        const double start = threadCpuMs();
        frame();
        ms.push_back(threadCpuMs() - start);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// Pins the process to one core (unless `allCores`), so that a frame's figures do not depend on how the threads
// spread, and draws offscreen unless a platform is named. Before the application is made.
inline void PrepareFrameBench(bool allCores) {
    if (!allCores) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
}

}  // namespace tz::bench
