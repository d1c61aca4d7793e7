/*
 * Reads and writes single fields of MeterConfig by looking up the parameter's row in Parameters
 * and applying whichever pointer to member that row has set. The accessors therefore need no
 * switch over the parameters, and they throw std::invalid_argument when the row's pointer is of
 * the wrong kind. A second small table pairs the save groups with their commands and is searched
 * in both directions, by group and by code.
 */
#include "device/parameter_table.h"

#include "device/protocol.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tz::device {

namespace {

// Folds A to Z only, whatever the locale. The sizes are compared first because std::equal reads as
// many characters of b as a has.
bool SameLetters(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A length runs at least to the end of the group's last field: MODE at byte 13 gives 14 for the
// relays. In the measure command trA ends at byte 16, so bytes 17 to 19 carry no field.
struct SaveCommand {
    SaveGroup group;
    SaveCommandShape shape;
};

// The longest command (CmdSaveMeasure) fills CommandBufferSize.
constexpr std::array<SaveCommand, 4> SaveCommands{{
    {SaveGroup::Relays, {CmdSaveRelays, 14}},
    {SaveGroup::Measure, {CmdSaveMeasure, 20}},
    {SaveGroup::RS485, {CmdSaveRS485, 3}},
    {SaveGroup::Others, {CmdSaveOthers, 11}},
}};

}  // namespace

// The reference points into the constant table and so stays valid for the whole run.
const ParameterInfo& Info(Parameter p) {
    const auto it =
        std::find_if(Parameters.begin(), Parameters.end(), [p](const ParameterInfo& info) { return info.id == p; });
    if (it == Parameters.end()) {
        throw std::invalid_argument("unknown parameter");
    }
    return *it;
}

std::optional<Parameter> FindParameter(std::string_view mnemonic) {
    for (const ParameterInfo& info : Parameters) {
        if (SameLetters(info.mnemonic, mnemonic)) {
            return info.id;
        }
    }
    return std::nullopt;
}

bool IsNumberBox(Parameter p) {
    const Holder h = Info(p).holder;
    return h == Holder::NumberBox || h == Holder::WholeNumberBox;
}

float NumberOf(const MeterConfig& values, Parameter p) {
    const ParameterInfo& info = Info(p);
    if (info.singleField) {
        return values.*info.singleField;
    }
    if (info.wholeField) {
        // Exact for the range the table allows, since a float holds whole numbers up to 16777216
        // without rounding.
        return static_cast<float>(values.*info.wholeField);
    }
    throw std::invalid_argument("not a number");
}

void SetNumber(MeterConfig& values, Parameter p, float value) {
    const ParameterInfo& info = Info(p);
    if (info.singleField) {
        values.*info.singleField = value;
    } else if (info.wholeField) {
        // Cuts towards zero, so 1000.9 becomes 1000; the value must fit in 32 bits.
        values.*info.wholeField = static_cast<std::int32_t>(std::trunc(value));
    } else {
        throw std::invalid_argument("not a number");
    }
}

int ByteOf(const MeterConfig& values, Parameter p) {
    const ParameterInfo& info = Info(p);
    if (info.listField) {
        // The sign survives the widening: a byte 0xFF from the meter reads as -1, whereas the flag
        // below would read as 255.
        return values.*info.listField;
    }
    if (info.flagField) {
        return values.*info.flagField;
    }
    throw std::invalid_argument("not a list");
}

void SetByte(MeterConfig& values, Parameter p, int value) {
    const ParameterInfo& info = Info(p);
    if (info.listField) {
        values.*info.listField = static_cast<std::int8_t>(value);
    } else if (info.flagField) {
        values.*info.flagField = static_cast<std::uint8_t>(value);
    } else {
        throw std::invalid_argument("not a list");
    }
}

void CopyValue(MeterConfig& to, const MeterConfig& from, Parameter p) {
    const ParameterInfo& info = Info(p);
    if (info.wholeField) {
        // Copied as an integer, because a detour through NumberOf would round values above
        // 16777216.
        to.*info.wholeField = from.*info.wholeField;
    } else if (info.singleField) {
        to.*info.singleField = from.*info.singleField;
    } else {
        SetByte(to, p, ByteOf(from, p));
    }
}

SaveCommandShape SaveCommandOf(SaveGroup group) {
    // The result is dereferenced without a check for the end, so a new SaveGroup needs its row in
    // SaveCommands.
    return std::find_if(SaveCommands.begin(), SaveCommands.end(),
                        [group](const SaveCommand& c) { return c.group == group; })
        ->shape;
}

std::optional<SaveGroup> SaveGroupOf(std::uint8_t code) {
    const auto it = std::find_if(SaveCommands.begin(), SaveCommands.end(),
                                 [code](const SaveCommand& c) { return c.shape.code == code; });
    if (it == SaveCommands.end()) {
        return std::nullopt;
    }
    return it->group;
}

}  // namespace tz::device
