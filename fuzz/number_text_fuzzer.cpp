// The number texts on any 80-bit long double pattern (unnormals, pseudo-denormals, NaNs and infinities
// included), at any precision and decimals, with the separators users have; and ReadDecimal on any text.
// Every text of a finite value reads back as about that value.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numtext/number_text.h"

namespace {

using tz::numtext::Separators;

const Separators SeparatorChoices[] = {
    {".", ","}, {",", "\u00A0"}, {",", "."}, {".", " "}, {",", " "}, {".", "'"}, {"\u066B", "\u066C"},
};

[[noreturn]] void Fail(const char* what, long double x, const std::string& text) {
    std::fprintf(stderr, "%s: %.21Lg gave \"%s\"\n", what, x, text.c_str());
    std::abort();
}

std::string WithoutGroups(std::string text, const std::string& thousands) {
    for (std::size_t at = text.find(thousands); at != std::string::npos; at = text.find(thousands, at)) {
        text.erase(at, thousands.size());
    }
    return text;
}

// `text` must read back as a finite value within `relative` of x, or (for tiny x) within `absolute`.
void ExpectReadsBack(const char* what, long double x, const std::string& text, const Separators& s,
                     long double relative, long double absolute) {
    const auto back = tz::numtext::ReadDecimal(text, s);
    if (!back || !std::isfinite(*back)) {
        Fail(what, x, text);
    }
    const long double error = std::fabs(*back - x);
    if (error > relative * std::fabs(x) && error > absolute) {
        Fail(what, x, text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz::numtext;
    FuzzedDataProvider input(data, size);
    long double x = 0;
    std::uint8_t pattern[10] = {};
    input.ConsumeData(pattern, sizeof pattern);
    std::memcpy(&x, pattern, sizeof pattern);  // the 64-bit mantissa and the sign and exponent
    const int P = input.ConsumeIntegralInRange(-3, 22);
    const int D = input.ConsumeIntegralInRange(-3, 22);
    const Separators& s =
        SeparatorChoices[input.ConsumeIntegralInRange<std::size_t>(0, std::size(SeparatorChoices) - 1)];
    const std::string typed = input.ConsumeRemainingBytesAsString();

    const std::string general = GeneralText(x, P, s);
    const std::string fixed = FixedText(x, P, D, s);
    const std::string grouped = GroupedText(x, P, D, s);
    if (general.empty() || fixed.empty() || grouped.empty()) {
        Fail("empty text", x, general + "|" + fixed + "|" + grouped);
    }
    // Values whose rounding stays inside the long double range and above its denormals.
    if (std::isfinite(x) && std::fabs(x) <= LDBL_MAX / 10 && (x == 0 || std::fabs(x) >= LDBL_MIN)) {
        const int digits = std::clamp(P, 2, 18);
        const long double relative = std::pow(10.0L, 1 - digits);
        ExpectReadsBack("GeneralText", x, general, s, relative, 0);
        // Fixed rounds to D decimals as well: the unit of the last decimal bounds the error.
        const long double unit = std::pow(10.0L, -std::clamp(D, 0, 18));
        ExpectReadsBack("FixedText", x, fixed, s, relative, unit);
        if (grouped != fixed && WithoutGroups(grouped, s.thousands) != fixed) {
            Fail("GroupedText differs from FixedText beyond the groups", x, grouped + " vs " + fixed);
        }
    }

    // Whatever a user types: a value that reads is finite and survives its own 18-digit text.
    if (const auto read = ReadDecimal(typed, s)) {
        if (!std::isfinite(*read)) {
            Fail("ReadDecimal gave a non-finite value", *read, typed);
        }
        if (std::fabs(*read) <= LDBL_MAX / 10 && (*read == 0 || std::fabs(*read) >= LDBL_MIN)) {
            ExpectReadsBack("GeneralText of a read value", *read, GeneralText(*read, 18, s), s, 1e-17L, 0);
        }
    }
    return 0;
}
