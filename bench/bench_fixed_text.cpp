/*
 * Times turning one float into text, plain or grouped; each registered case hands its value to a
 * function that formats it anew on every pass.
 */
#include <benchmark/benchmark.h>

#include "numtext/number_text.h"

namespace {

constexpr int Precision = 6;
constexpr int Decimals = 3;

void FixedTextOf(benchmark::State& state, float value) {
    // Built outside the loop, so its construction is not timed; the result string's is.
    const tz::numtext::Separators separators;
    for (auto _ : state) {
        std::string text = tz::numtext::FixedText(value, Precision, Decimals, separators);
        // Keeps the compiler from dropping the unread string.
        benchmark::DoNotOptimize(text);
    }
}

void GroupedTextOf(benchmark::State& state, float value) {
    const tz::numtext::Separators separators{",", "\u00A0"};
    for (auto _ : state) {
        std::string text = tz::numtext::GroupedText(value, Precision, Decimals + 1, separators);
        benchmark::DoNotOptimize(text);
    }
}

}  // namespace

BENCHMARK_CAPTURE(FixedTextOf, small, 12.3456f);
BENCHMARK_CAPTURE(FixedTextOf, thousands, 1234.5678f);
// Below half of the third decimal place (0.0005), so it rounds to zero.
BENCHMARK_CAPTURE(FixedTextOf, negative_to_zero, -0.0004f);
// Seven integer digits, one more than Precision.
BENCHMARK_CAPTURE(FixedTextOf, scientific, 1234567.0f);
BENCHMARK_CAPTURE(GroupedTextOf, thousands, 1234.5678f);

BENCHMARK_MAIN();
