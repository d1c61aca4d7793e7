// Hand-made pulls at 100 measurements a second, with rest before and after, whose results can be worked out
// by hand: the core's tests and tz480k runs --from-csv judge the same ones.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tz::test {

struct HandPull {
    std::string name;
    std::vector<double> values;
};

inline std::vector<double> Measurements(int count, const std::function<double(int)>& value) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(value(i));
    }
    return values;
}

// Up 20 a measurement from 0 at 10 to 1000 at 60 (S = 100 at 15: the run's start, index 0), held to 79.
inline double Rise(int i) {
    return i < 10 ? 0.0 : i <= 60 ? (i - 10) * 20.0 : 1000.0;
}

// Down 20 a measurement from 80: 500 at 105, 40 (behind E = 50) at 128.
inline HandPull CleanPull() {
    return {"clean pull", Measurements(200, [](int i) {
                return i < 80 ? Rise(i) : i <= 130 ? 1000.0 - (i - 80) * 20.0 : 0.0;
            })};
}

// Held at 1000 to 79, then 300 at 80, 100 at 81 and 0 from 82.
inline HandPull SharpBreak() {
    return {"sharp break", Measurements(150, [](int i) {
                return i < 80 ? Rise(i) : i == 80 ? 300.0 : i == 81 ? 100.0 : 0.0;
            })};
}

// From the peak at 60 down 5 a measurement (500 at 160, 445 at 171, 400 at 180), then 0 from 181.
inline HandPull SlowTear() {
    return {"slow tear", Measurements(250, [](int i) {
                return i <= 60 ? Rise(i) : i <= 180 ? 1000.0 - (i - 60) * 5.0 : 0.0;
            })};
}

// Up 10 a measurement to 150 at 25 (S at 20), held to 40, 0 from 41: never 200.
inline HandPull BelowActivation() {
    return {"below activation", Measurements(100, [](int i) {
                return i < 10 ? 0.0 : i <= 25 ? (i - 10) * 10.0 : i <= 40 ? 150.0 : 0.0;
            })};
}

// The sharp break pushed: every value negative.
inline HandPull Push() {
    HandPull push{"push", SharpBreak().values};
    for (double& v : push.values) {
        v = -v;
    }
    return push;
}

// The sharp break, then 300 again for 0.1 s from 92, within the hold after the break.
inline HandPull BounceAfterBreak() {
    HandPull pull{"bounce after break", SharpBreak().values};
    pull.values.resize(200, 0.0);
    for (int i = 92; i < 102; ++i) {
        pull.values[static_cast<std::size_t>(i)] = 300.0;
    }
    return pull;
}

}  // namespace tz::test
