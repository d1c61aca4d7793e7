#pragma once

#include "numtext/number_text.h"
#include "runs/statistics.h"

#include <optional>
#include <string_view>

namespace tz::runs {

// What is wrong with a number typed into a box.
enum class TypedFault {
    None,
    NotANumber,      // letters, signs out of place, an empty box that needs a value, a value beyond range
    OtherSeparator,  // a number once its separator is the other one: "950,5" where "." is the decimal separator
};

struct TypedNumber {
    std::optional<double> value;  // absent for an empty box that may be empty, or on a fault
    TypedFault fault = TypedFault::None;
};

// A number as a user types it into a box: blanks around it, the decimal separator of `separators` and no
// other; an empty box is no value when `mayBeEmpty`, else a fault.
[[nodiscard]] TypedNumber ReadTypedNumber(std::string_view text, const numtext::Separators& separators,
                                          bool mayBeEmpty);

// The one check of a pair of limit boxes, wherever they are typed (the Tests page, a review).
enum class LimitsFault { None, Low, High, LowAboveHigh };

struct LimitsCheck {
    Limits limits;  // valid when fault is None
    LimitsFault fault = LimitsFault::None;
    TypedFault typed = TypedFault::None;  // for Low and High: what is wrong with that box
    [[nodiscard]] bool ok() const { return fault == LimitsFault::None; }
};

// Either box may be empty (no limit on that side); a box that is not a number, or a lower limit above the
// upper, is refused as a whole: such limits judge nothing.
[[nodiscard]] LimitsCheck CheckLimits(std::string_view low, std::string_view high,
                                      const numtext::Separators& separators);

// The decimal separator a user should have typed in place of the other one.
[[nodiscard]] std::string_view OtherSeparator(const numtext::Separators& separators);

}  // namespace tz::runs
