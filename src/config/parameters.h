#pragma once

// The meter's parameters as the Settings page shows them: what each one is, which group saves it and
// which control holds it; and PageValues, what the page holds, which the configuration message fills and
// the save commands read.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tz::config {

// The four groups of the page, each with its own Save button and command.
enum class SaveGroup { Relays, Measure, RS485, Others };

enum class Parameter {
    P1,
    P2,
    P3H,
    MODE,
    oFFs,
    UnIt,
    rAtE,
    FILT,
    trA,
    tSE,
    DP,
    RS1,
    RS2,
    ULO,
    UHI,
    BEP,
    LED
};
inline constexpr std::size_t ParameterCount = 17;

// The kind of control that holds a parameter on the page.
enum class Holder {
    NumberBox,       // an edit box with a decimal number
    WholeNumberBox,  // an edit box with a whole number (trA)
    List,            // a drop-down list; item i is the value i
    AddressList,     // the Modbus address list; item i is the address i + 1
    CheckBox,
};

struct ParameterInfo {
    Parameter id;
    int number;                 // shown in front of the parameter on the page
    std::string_view mnemonic;  // shown after the number, also on the meter's own display
    std::string_view meaning;
    SaveGroup group;
    Holder holder;
    int items;  // lists: the number of items; 0 for the others
};

// In the order in which the page shows them.
inline constexpr std::array<ParameterInfo, ParameterCount> Parameters{{
    {Parameter::P1, 1, "P1", "threshold of relay output PK1", SaveGroup::Relays, Holder::NumberBox, 0},
    {Parameter::P2, 2, "P2", "threshold of relay output PK2", SaveGroup::Relays, Holder::NumberBox, 0},
    {Parameter::P3H, 3, "P3H", "hysteresis of the relay outputs", SaveGroup::Relays, Holder::NumberBox, 0},
    {Parameter::MODE, 4, "MODE", "relay operating mode", SaveGroup::Relays, Holder::List, 2},
    {Parameter::oFFs, 6, "oFFs", "offset", SaveGroup::Measure, Holder::NumberBox, 0},
    {Parameter::UnIt, 7, "UnIt", "unit of the measured value", SaveGroup::Measure, Holder::List, 6},
    {Parameter::rAtE, 8, "rAtE", "measuring rate", SaveGroup::Measure, Holder::List, 2},
    {Parameter::FILT, 10, "FILT", "filter level", SaveGroup::Measure, Holder::List, 100},
    {Parameter::trA, 10, "trA", "rated capacity of the load cell, in newtons", SaveGroup::Measure,
     Holder::WholeNumberBox, 0},
    {Parameter::tSE, 11, "tSE", "rated output of the load cell, in mV/V", SaveGroup::Measure,
     Holder::NumberBox, 0},
    {Parameter::DP, 12, "DP", "number of decimals of the measured value", SaveGroup::Measure, Holder::List,
     5},
    {Parameter::RS1, 14, "RS1", "RS485 baud rate", SaveGroup::RS485, Holder::List, 5},
    {Parameter::RS2, 13, "RS2", "Modbus RTU address", SaveGroup::RS485, Holder::AddressList, 99},
    {Parameter::ULO, 15, "ULO", "measured value at which the analog output gives 0 V", SaveGroup::Others,
     Holder::NumberBox, 0},
    {Parameter::UHI, 16, "UHI", "measured value at which the analog output gives 10 V", SaveGroup::Others,
     Holder::NumberBox, 0},
    {Parameter::BEP, 17, "BEP", "buzzer on or off", SaveGroup::Others, Holder::CheckBox, 0},
    {Parameter::LED, 18, "LED", "brightness of the meter's display", SaveGroup::Others, Holder::List, 10},
}};

[[nodiscard]] const ParameterInfo& Info(Parameter p);
// By mnemonic, ignoring the case of letters ("offs" finds oFFs).
[[nodiscard]] std::optional<Parameter> FindParameter(std::string_view mnemonic);
[[nodiscard]] bool IsNumberBox(Parameter p);

// What the Settings page holds: the texts of the number boxes, the selected item of each list (-1 when no
// item is selected) and the check box. The controls are the record; the window reads them into this to
// save, and a configuration message is applied to it. Defaults are the page before the first message.
struct PageValues {
    std::string P1 = "0";
    std::string P2 = "0";
    std::string P3H = "0";
    int MODE = 0;
    std::string oFFs = "0";
    int UnIt = 0;
    int rAtE = 0;
    int FILT = 0;
    std::string trA;
    std::string tSE;
    int DP = 0;
    int RS1 = 0;
    int RS2 = 0;  // the item, that is the address less one
    std::string ULO;
    std::string UHI;
    bool BEP = false;
    int LED = 0;

    friend bool operator==(const PageValues&, const PageValues&) = default;
};

// The text of a number box; p must be one (P1, P2, P3H, oFFs, trA, tSE, ULO, UHI).
[[nodiscard]] std::string& BoxText(PageValues& page, Parameter p);
[[nodiscard]] const std::string& BoxText(const PageValues& page, Parameter p);
// The selected item of a list; p must be one (MODE, UnIt, rAtE, FILT, DP, RS1, RS2, LED).
[[nodiscard]] int& ListIndex(PageValues& page, Parameter p);
[[nodiscard]] int ListIndex(const PageValues& page, Parameter p);

}  // namespace tz::config
