#include "config/save_commands.h"

#include "device/protocol.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace tz::config {

namespace {

constexpr int ParameterDigits = 6;
constexpr int SensitivityDecimals = 4;

// Where one parameter goes in its group's command.
struct CommandField {
    Parameter parameter;
    std::size_t at;
};

struct CommandLayout {
    SaveGroup group;
    std::uint8_t code;
    std::size_t length;                // code included; bytes no field fills are zero
    std::vector<CommandField> fields;  // in the order of the bytes, which is the order of checking
};

const std::vector<CommandLayout>& Layouts() {
    static const std::vector<CommandLayout> layouts{
        {SaveGroup::Relays,
         device::CmdSaveRelays,
         14,
         {{Parameter::P1, 1}, {Parameter::P2, 5}, {Parameter::P3H, 9}, {Parameter::MODE, 13}}},
        // The meter lists these in another order than in its configuration message, and takes trA as a
        // single.
        {SaveGroup::Measure,
         device::CmdSaveMeasure,
         20,
         {{Parameter::FILT, 1},
          {Parameter::DP, 2},
          {Parameter::rAtE, 3},
          {Parameter::UnIt, 4},
          {Parameter::oFFs, 5},
          {Parameter::tSE, 9},
          {Parameter::trA, 13}}},
        {SaveGroup::RS485, device::CmdSaveRS485, 3, {{Parameter::RS1, 1}, {Parameter::RS2, 2}}},
        {SaveGroup::Others,
         device::CmdSaveOthers,
         11,
         {{Parameter::BEP, 1}, {Parameter::LED, 2}, {Parameter::ULO, 3}, {Parameter::UHI, 7}}},
    };
    return layouts;
}

const CommandLayout& LayoutOf(SaveGroup group) {
    const auto& layouts = Layouts();
    return *std::find_if(layouts.begin(), layouts.end(),
                         [group](const CommandLayout& l) { return l.group == group; });
}

// Round to nearest; a magnitude above the largest single is refused rather than taken as infinity.
std::optional<float> RoundToSingle(long double x) {
    if (std::fabs(x) > static_cast<long double>(FLT_MAX)) {
        return std::nullopt;
    }
    return static_cast<float>(x);
}

std::string TextWrittenBack(Parameter box, float value, std::uint8_t decimalPlaces,
                            const numtext::Separators& s) {
    switch (box) {
        case Parameter::P1:
        case Parameter::P2:
        case Parameter::P3H:
            return numtext::FixedText(value, ParameterDigits, decimalPlaces, s);
        case Parameter::tSE:
            return numtext::GroupedText(value, ParameterDigits, SensitivityDecimals, s);
        case Parameter::trA:
            return numtext::IntegerText(static_cast<long long>(value));
        default:
            return numtext::GeneralText(value, ParameterDigits, s);
    }
}

void PutSingle(std::vector<std::uint8_t>& command, std::size_t at, float value) {
    device::WriteUInt32LE(device::FloatBits(value), command.data() + at);
}

}  // namespace

std::optional<AcceptedNumber> ValidateNumberBox(Parameter box, std::string_view text,
                                                std::uint8_t decimalPlaces, const numtext::Separators& s) {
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
    const bool whole = Info(box).holder == Holder::WholeNumberBox;
    float value = *single;
    if (value > NumberHighest) {
        value = NumberHighest;
    }
    const float lowest = whole ? RangeLowest : NumberLowest;
    if (value < lowest) {
        value = lowest;
    }
    if (whole) {
        value = std::trunc(value);
    }
    return AcceptedNumber{value, TextWrittenBack(box, value, decimalPlaces, s)};
}

SaveOutcome BuildSaveCommand(SaveGroup group, const PageValues& page, std::uint8_t decimalPlaces,
                             const numtext::Separators& s) {
    const CommandLayout& layout = LayoutOf(group);
    SaveOutcome outcome;
    std::vector<std::uint8_t> command(layout.length, 0);
    command[0] = layout.code;
    for (const CommandField& field : layout.fields) {
        switch (Info(field.parameter).holder) {
            case Holder::NumberBox:
            case Holder::WholeNumberBox: {
                const auto accepted =
                    ValidateNumberBox(field.parameter, BoxText(page, field.parameter), decimalPlaces, s);
                if (!accepted) {
                    outcome.refused = field.parameter;
                    return outcome;
                }
                outcome.rewritten.emplace_back(field.parameter, accepted->text);
                PutSingle(command, field.at, accepted->value);
                break;
            }
            case Holder::List:
                // The low byte of the index: no item selected (-1) gives 0xFF.
                command[field.at] = static_cast<std::uint8_t>(ListIndex(page, field.parameter));
                break;
            case Holder::AddressList:
                // Item i is the address i + 1, so no item selected gives 0.
                command[field.at] = static_cast<std::uint8_t>(ListIndex(page, field.parameter) + 1);
                break;
            case Holder::CheckBox:
                command[field.at] = page.BEP ? 1 : 0;
                break;
        }
    }
    outcome.command = std::move(command);
    return outcome;
}

std::vector<Parameter> GroupParameters(SaveGroup group) {
    std::vector<Parameter> parameters;
    for (const CommandField& field : LayoutOf(group).fields) {
        parameters.push_back(field.parameter);
    }
    return parameters;
}

std::uint8_t SaveCommandCode(SaveGroup group) {
    return LayoutOf(group).code;
}

}  // namespace tz::config
