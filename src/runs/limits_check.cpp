/*
 * Turns the text of a pair of limit boxes into numbers, or into the one fault to report.
 * CheckLimits reads each box through ReadTypedNumber, the lower first, and stops at the first
 * fault, so with both boxes wrong the lower is named. The limits are filled in only once both have
 * passed.
 */
#include "runs/limits_check.h"

#include <cmath>

namespace tz::runs {

std::string_view OtherSeparator(const numtext::Separators& separators) {
    return separators.decimal == "," ? std::string_view(".") : std::string_view(",");
}

TypedNumber ReadTypedNumber(std::string_view text, const numtext::Separators& separators, bool mayBeEmpty) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return mayBeEmpty ? TypedNumber{} : TypedNumber{std::nullopt, TypedFault::NotANumber};
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (const auto read = numtext::ReadDecimal(text, separators)) {
        const auto value = static_cast<double>(*read);
        // A number too large for a double becomes infinite in the cast and is refused here.
        if (std::isfinite(value)) {
            return {value, TypedFault::None};
        }
        return {std::nullopt, TypedFault::NotANumber};
    }
    // The second reading serves the fault alone, its number is not handed on: "950,5" with "." set
    // gives OtherSeparator.
    const numtext::Separators other{std::string(OtherSeparator(separators)), ""};
    if (numtext::ReadDecimal(text, other)) {
        return {std::nullopt, TypedFault::OtherSeparator};
    }
    return {std::nullopt, TypedFault::NotANumber};
}

LimitsCheck CheckLimits(std::string_view low, std::string_view high, const numtext::Separators& separators) {
    LimitsCheck check;
    const TypedNumber l = ReadTypedNumber(low, separators, true);
    if (l.fault != TypedFault::None) {
        check.fault = LimitsFault::Low;
        check.typed = l.fault;
        return check;
    }
    const TypedNumber h = ReadTypedNumber(high, separators, true);
    if (h.fault != TypedFault::None) {
        check.fault = LimitsFault::High;
        check.typed = h.fault;
        return check;
    }
    // Equal limits pass, and an empty box leaves nothing to compare.
    if (l.value && h.value && *l.value > *h.value) {
        check.fault = LimitsFault::LowAboveHigh;
        return check;
    }
    check.limits = {l.value, h.value};
    return check;
}

}  // namespace tz::runs
