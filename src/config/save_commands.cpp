/*
 * Builds the bytes that write one group of the Settings page to the meter. BuildSaveCommand walks
 * the group's parameters in command order, passes each number box through ValidateNumberBox and
 * puts each value at its own offset. The first refused text ends the walk without a command. The
 * page itself is not changed: the new texts are returned for the caller to write back.
 */
#include "config/save_commands.h"

#include "device/protocol.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace tz::config {

namespace {

// The parameters of a group in the order of its command's bytes, which is the order of checking.
std::vector<const ParameterInfo*> FieldsOf(SaveGroup group) {
    std::vector<const ParameterInfo*> fields;
    for (const ParameterInfo& info : Parameters) {
        if (info.group == group) {
            fields.push_back(&info);
        }
    }
    // The order decides which box is reported when several hold bad text: the one earliest in the
    // command.
    std::sort(fields.begin(), fields.end(),
              [](const ParameterInfo* a, const ParameterInfo* b) { return a->commandAt < b->commandAt; });
    return fields;
}

// Round to nearest; a magnitude above the largest single is refused rather than taken as infinity.
std::optional<float> RoundToSingle(long double x) {
    // Compared before narrowing, because converting a value outside the range of float is
    // undefined. A value just above FLT_MAX is refused even if rounding would have brought it
    // back.
    if (std::fabs(x) > static_cast<long double>(FLT_MAX)) {
        return std::nullopt;
    }
    return static_cast<float>(x);
}

std::string TextWrittenBack(Parameter box, float value, std::uint8_t decimalPlaces, const numtext::Separators& s) {
    switch (Info(box).text) {
        case NumberText::DecimalPlaces:
            return numtext::FixedText(value, device::ParameterDigits, decimalPlaces, s);
        case NumberText::Grouped:
            return numtext::GroupedText(value, device::ParameterDigits, device::SensitivityDecimals, s);
        case NumberText::Whole:
            // The cast drops nothing, as ValidateNumberBox has already cut the fraction.
            return numtext::IntegerText(static_cast<long long>(value));
        case NumberText::General:
        case NumberText::None:
            break;
    }
    return numtext::GeneralText(value, device::ParameterDigits, s);
}

void PutSingle(std::vector<std::uint8_t>& command, std::size_t at, float value) {
    // Takes four bytes from `at`, so the command must reach at least to at + 4.
    device::WriteUInt32LE(device::FloatBits(value), command.data() + at);
}

}  // namespace

std::optional<AcceptedNumber> ValidateNumberBox(Parameter box, std::string_view text, std::uint8_t decimalPlaces,
                                                const numtext::Separators& s) {
    if (!IsNumberBox(box)) {
        throw std::invalid_argument("not a number box");
    }
    const auto typed = numtext::ReadDecimal(text, s);
    if (!typed) {
        return std::nullopt;
    }
    const auto single = RoundToSingle(*typed);
    if (!single) {
        return std::nullopt;
    }
    const ParameterInfo& info = Info(box);
    const bool whole = info.holder == Holder::WholeNumberBox;
    float value = *single;
    // The limits are brought to single precision too, so the comparison is between values of the
    // type that is sent.
    const auto highest = static_cast<float>(info.pageTakes.highest);
    if (value > highest) {
        value = highest;
    }
    const auto lowest = static_cast<float>(info.pageTakes.lowest);
    if (value < lowest) {
        value = lowest;
    }
    if (whole) {
        // Cut toward zero, not rounded: 12.9 becomes 12. Coming after the limits, this also keeps
        // the result whole where a limit has a fraction.
        value = std::trunc(value);
    }
    // The text is made from the limited single rather than from what was typed, so the box shows
    // the value that goes into the command.
    return AcceptedNumber{value, TextWrittenBack(box, value, decimalPlaces, s)};
}

SaveOutcome BuildSaveCommand(SaveGroup group, const PageValues& page, std::uint8_t decimalPlaces,
                             const numtext::Separators& s) {
    const device::SaveCommandShape shape = device::SaveCommandOf(group);
    SaveOutcome outcome;
    // Starts as zeros, so a byte that no parameter of the group covers is sent as 0.
    std::vector<std::uint8_t> command(shape.length, 0);
    command[0] = shape.code;
    for (const ParameterInfo* info : FieldsOf(group)) {
        const Parameter parameter = info->id;
        const std::size_t at = info->commandAt;
        switch (info->holder) {
            case Holder::NumberBox:
            case Holder::WholeNumberBox: {
                const auto accepted = ValidateNumberBox(parameter, BoxText(page, parameter), decimalPlaces, s);
                if (!accepted) {
                    // Returns with `command` still empty; the texts of the boxes accepted before
                    // this one stay in `rewritten`.
                    outcome.refused = parameter;
                    return outcome;
                }
                outcome.rewritten.emplace_back(parameter, accepted->text);
                PutSingle(command, at, accepted->value);
                break;
            }
            case Holder::List:
                // The low byte of the index: no item selected (-1) gives 0xFF.
                command[at] = static_cast<std::uint8_t>(ListIndex(page, parameter));
                break;
            case Holder::AddressList:
                // Item i is the address i + 1, so no item selected gives 0.
                command[at] = static_cast<std::uint8_t>(ListIndex(page, parameter) + 1);
                break;
            case Holder::CheckBox:
                command[at] = page.BEP ? 1 : 0;
                break;
        }
    }
    outcome.command = std::move(command);
    return outcome;
}

std::vector<Parameter> GroupParameters(SaveGroup group) {
    std::vector<Parameter> parameters;
    // Shares FieldsOf with BuildSaveCommand, so this order matches the order of checking.
    for (const ParameterInfo* info : FieldsOf(group)) {
        parameters.push_back(info->id);
    }
    return parameters;
}

std::uint8_t SaveCommandCode(SaveGroup group) {
    return device::SaveCommandOf(group).code;
}

}  // namespace tz::config
