/*
 * Record derives a sample from its index alone, Log joins such samples into text through
 * BuildLogLine, and LogLoadTest puts text on disk for a load to read. A test can therefore compare
 * any loaded sample with Record(i).
 */
#pragma once
// Logs as the program writes them, in a scratch folder of each test's own.

#include "review/log_load.h"

#include "acquisition/log_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace tz::review {

inline const numtext::Separators Point{".", ","};
inline const numtext::Separators Comma{",", "\xC2\xA0"};

// A record of a pull every 100 records, at 100 records a second, from 23:59:50 on the 5th of March.
inline acquisition::LogRecord Record(int i) {
    acquisition::LogRecord r;
    const int ms = 1000 * (23 * 3600 + 59 * 60 + 50) + i * 10;
    // Record 1500 is at 86,405,000 ms, which gives day 6 and 00:00:05.
    r.clock = {2026, 3, 5 + ms / 86'400'000, ms / 3'600'000 % 24, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
    r.recordNumber = i;
    const int phase = i % 100;
    // The added 0.125 is exact in binary, so the peak at phase 49 is exactly 490.125.
    r.value = phase < 50 ? static_cast<float>(phase * 10 + 0.125) : 0.0f;
    r.statusBits = static_cast<std::uint8_t>(i % 4);
    r.decimalPlaces = 3;
    return r;
}

inline std::string Log(int records, const acquisition::LogFields& fields, const numtext::Separators& separators,
                       bool crlf = true) {
    std::string text;
    for (int i = 0; i < records; ++i) {
        std::string line = acquisition::BuildLogLine(Record(i), fields, separators);
        if (!crlf) {
            // Drops the CR of the closing CR LF.
            line.erase(line.size() - 2, 1);
        }
        text += line;
    }
    return text;
}

class LogLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tz-review-" + std::to_string(std::random_device()()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Restores access first, as a folder without it could not be emptied.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        // Binary mode keeps line ends as given; the temporary stream closes before the path is
        // returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir;
};

}  // namespace tz::review
