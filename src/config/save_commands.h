#pragma once

// The commands that write a group of the Settings page back to the meter, built from what the page holds,
// and the checks on the typed numbers.

#include "config/parameters.h"
#include "numtext/number_text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tz::config {

using device::NumberHighest;
using device::NumberLowest;
using device::RangeLowest;

// A typed number that was taken: the single that goes into the command and the text written back into
// its box.
struct AcceptedNumber {
    float value;
    std::string text;
};

// Reads a number box's text (regional decimal separator, no thousands separator), rounds it to a single,
// limits it (values beyond the limits are replaced by the limit, not refused), cuts trA to a whole number
// and writes it back in the box's format; the relay thresholds get `decimalPlaces` decimals. Nothing when
// the text is not a number or no single can hold it.
[[nodiscard]] std::optional<AcceptedNumber> ValidateNumberBox(Parameter box, std::string_view text,
                                                              std::uint8_t decimalPlaces, const numtext::Separators& s);

// The outcome of one Save click: the boxes taken, in the order they were checked, with their new texts;
// and either the command to send or the box whose text was refused (then there is no command, and the boxes
// after it were not checked).
struct SaveOutcome {
    std::vector<std::pair<Parameter, std::string>> rewritten;
    std::optional<Parameter> refused;
    std::vector<std::uint8_t> command;
};

// The command of a group from the page, its number boxes checked in the order of the command's fields.
// Lists with no item selected give 0xFF; the address list gives 0.
[[nodiscard]] SaveOutcome BuildSaveCommand(SaveGroup group, const PageValues& page, std::uint8_t decimalPlaces,
                                           const numtext::Separators& s);

// The parameters of a group in the order of its command's fields.
[[nodiscard]] std::vector<Parameter> GroupParameters(SaveGroup group);
// The command code of a group.
[[nodiscard]] std::uint8_t SaveCommandCode(SaveGroup group);

}  // namespace tz::config
