#pragma once

// The meter's parameters: one row each, holding all that the decoder of the configuration message, the
// save commands, the Settings page, the command line's configuration file and the simulated meter need to
// know about it; and MeterConfig, the parameters' values. They live here, below both `config` and the
// programs, because the simulated meter in this library speaks the same bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tz::device {

// The parameters as the meter keeps them and as one configuration message carries them. The defaults are
// the meter's factory settings. The list bytes are signed: the meter's 0x80 to 0xFF are negative values,
// which select no item.
struct MeterConfig {
    std::uint8_t firmware = 160;  // the version times 100
    std::int8_t LED = 5;
    std::uint8_t BEP = 1;  // not 0: the buzzer is on
    std::int8_t RS2 = 1;   // the Modbus address
    std::int8_t RS1 = 0;
    std::int8_t DP = 2;
    std::int8_t FILT = 10;
    std::int8_t MODE = 0;
    std::int8_t rAtE = 0;
    std::int8_t UnIt = 0;
    float oFFs = 0;
    float tSE = 2.0f;
    std::int32_t trA = 1000;
    float P1 = 500.0f;
    float P2 = 800.0f;
    float P3H = 10.0f;
    float ULO = 0;
    float UHI = 1000.0f;

    friend bool operator==(const MeterConfig&, const MeterConfig&) = default;
};

// The four groups of the Settings page, each with its own Save button and command.
enum class SaveGroup { Relays, Measure, RS485, Others };

enum class Parameter { P1, P2, P3H, MODE, oFFs, UnIt, rAtE, FILT, trA, tSE, DP, RS1, RS2, ULO, UHI, BEP, LED };
inline constexpr std::size_t ParameterCount = 17;

// The kind of control that holds a parameter on the page.
enum class Holder {
    NumberBox,       // an edit box with a decimal number
    WholeNumberBox,  // an edit box with a whole number (trA)
    List,            // a drop-down list; item i is the value i
    AddressList,     // the Modbus address list; item i is the address i + 1
    CheckBox,
};

// How a number box writes its value: with up to ParameterDigits significant digits, with the meter's
// decimal places (the relay thresholds), grouped with SensitivityDecimals decimals (tSE), or whole (trA).
enum class NumberText { None, General, DecimalPlaces, Grouped, Whole };
inline constexpr int ParameterDigits = 6;
inline constexpr int SensitivityDecimals = 4;

// Every number box takes values up to NumberHighest; the lower limit is NumberLowest, or RangeLowest for trA.
inline constexpr float NumberHighest = 999999.0f;
inline constexpr float NumberLowest = -99999.0f;
inline constexpr float RangeLowest = 1.0f;

// From `lowest` to `highest`, both included.
struct Limits {
    double lowest;
    double highest;
};

struct ParameterInfo {
    Parameter id;
    int number;                 // shown in front of the parameter on the page
    std::string_view mnemonic;  // shown after the number, on the meter's own display, and the key of the
                                // command line's configuration file
    std::string_view meaning;
    SaveGroup group;
    Holder holder;
    int items;              // lists: the number of items; 0 for the others
    std::size_t messageAt;  // its byte (or first of four) in the configuration message
    std::size_t commandAt;  // its byte (or first of four) in its group's save command
    // Lists: the values a configuration message selects an item with; beyond them the list keeps its
    // selection. These are the meter's bounds, not the list lengths: the baud rate is taken up to 3 although
    // the list has 115200 as item 4, and the unit up to 6 although the list ends at 5.
    Limits pageTakes;
    // What the meter takes from a save command; a value outside leaves its own as it was.
    Limits meterTakes;
    NumberText text;
    std::string_view control;  // the object name of its control on the Settings page
    // The meanings of the list's items for the command line, from item 0; empty where a number says enough.
    std::span<const std::string_view> itemTexts;
    // Exactly one of these names the field of MeterConfig that holds the value.
    std::int8_t MeterConfig::*listField = nullptr;
    std::uint8_t MeterConfig::*flagField = nullptr;
    float MeterConfig::*singleField = nullptr;
    std::int32_t MeterConfig::*wholeField = nullptr;
    // Whether the command line's help names each item with its meaning, rather than giving the range.
    bool helpNamesItems = false;
};

namespace detail {
inline constexpr std::string_view ModeTexts[] = {"Mode 0", "Mode 1"};
inline constexpr std::string_view UnitTexts[] = {"N (newtons)",    "kN (kilonewtons)", "g (grams)",
                                                 "kg (kilograms)", "t (tons)",         "lb (pounds)"};
inline constexpr std::string_view RateTexts[] = {"10 Hz", "80 Hz"};
inline constexpr std::string_view BaudTexts[] = {"9600 baud", "19200 baud", "38400 baud", "57600 baud", "115200 baud"};
inline constexpr std::string_view BeepTexts[] = {"off", "on"};
inline constexpr std::string_view DecimalsTexts[] = {"0 decimals", "1 decimal", "2 decimals", "3 decimals",
                                                     "4 decimals"};
inline constexpr double Lowest8 = -128;
}  // namespace detail

// In the order in which the page shows them.
inline constexpr std::array<ParameterInfo, ParameterCount> Parameters{{
    {Parameter::P1,
     1,
     "P1",
     "threshold of relay output PK1",
     SaveGroup::Relays,
     Holder::NumberBox,
     0,
     24,
     1,
     {NumberLowest, NumberHighest},
     {NumberLowest, NumberHighest},
     NumberText::DecimalPlaces,
     "Edit_P1",
     {},
     nullptr,
     nullptr,
     &MeterConfig::P1},
    {Parameter::P2,
     2,
     "P2",
     "threshold of relay output PK2",
     SaveGroup::Relays,
     Holder::NumberBox,
     0,
     28,
     5,
     {NumberLowest, NumberHighest},
     {NumberLowest, NumberHighest},
     NumberText::DecimalPlaces,
     "Edit_P2",
     {},
     nullptr,
     nullptr,
     &MeterConfig::P2},
    // The meter refuses a hysteresis below zero.
    {Parameter::P3H,
     3,
     "P3H",
     "hysteresis of the relay outputs",
     SaveGroup::Relays,
     Holder::NumberBox,
     0,
     32,
     9,
     {NumberLowest, NumberHighest},
     {0, NumberHighest},
     NumberText::DecimalPlaces,
     "Edit_P3H",
     {},
     nullptr,
     nullptr,
     &MeterConfig::P3H},
    {Parameter::MODE,
     4,
     "MODE",
     "relay operating mode",
     SaveGroup::Relays,
     Holder::List,
     2,
     8,
     13,
     {detail::Lowest8, 1},
     {0, 1},
     NumberText::None,
     "ComboBoxPKMode",
     detail::ModeTexts,
     &MeterConfig::MODE,
     nullptr,
     nullptr,
     nullptr,
     true},
    {Parameter::oFFs,
     6,
     "oFFs",
     "offset",
     SaveGroup::Measure,
     Holder::NumberBox,
     0,
     12,
     5,
     {NumberLowest, NumberHighest},
     {NumberLowest, NumberHighest},
     NumberText::General,
     "Edit_Offset",
     {},
     nullptr,
     nullptr,
     &MeterConfig::oFFs},
    {Parameter::UnIt,
     7,
     "UnIt",
     "unit of the measured value",
     SaveGroup::Measure,
     Holder::List,
     6,
     11,
     4,
     {detail::Lowest8, 6},
     {0, 5},
     NumberText::None,
     "ComboBox_Unit",
     detail::UnitTexts,
     &MeterConfig::UnIt,
     nullptr,
     nullptr,
     nullptr,
     true},
    {Parameter::rAtE,
     8,
     "rAtE",
     "measuring rate",
     SaveGroup::Measure,
     Holder::List,
     2,
     10,
     3,
     {detail::Lowest8, 1},
     {0, 1},
     NumberText::None,
     "ComboBox_Rate",
     detail::RateTexts,
     &MeterConfig::rAtE,
     nullptr,
     nullptr,
     nullptr,
     true},
    {Parameter::FILT,
     10,
     "FILT",
     "filter level",
     SaveGroup::Measure,
     Holder::List,
     100,
     7,
     1,
     {detail::Lowest8, 99},
     {0, 99},
     NumberText::None,
     "ComboBoxFilter",
     {},
     &MeterConfig::FILT},
    // The meter takes the range as a single in its save command and keeps whole newtons.
    {Parameter::trA,
     10,
     "trA",
     "rated capacity of the load cell, in newtons",
     SaveGroup::Measure,
     Holder::WholeNumberBox,
     0,
     20,
     13,
     {RangeLowest, NumberHighest},
     {RangeLowest, NumberHighest},
     NumberText::Whole,
     "Edit_TensRange",
     {},
     nullptr,
     nullptr,
     nullptr,
     &MeterConfig::trA},
    {Parameter::tSE,
     11,
     "tSE",
     "rated output of the load cell, in mV/V",
     SaveGroup::Measure,
     Holder::NumberBox,
     0,
     16,
     9,
     {NumberLowest, NumberHighest},
     {NumberLowest, NumberHighest},
     NumberText::Grouped,
     "Edit_TensSense",
     {},
     nullptr,
     nullptr,
     &MeterConfig::tSE},
    {Parameter::DP,
     12,
     "DP",
     "number of decimals of the measured value",
     SaveGroup::Measure,
     Holder::List,
     5,
     6,
     2,
     {detail::Lowest8, 4},
     {0, 4},
     NumberText::None,
     "ComboBox_Decp",
     detail::DecimalsTexts,
     &MeterConfig::DP},
    {Parameter::RS1,
     14,
     "RS1",
     "RS485 baud rate",
     SaveGroup::RS485,
     Holder::List,
     5,
     5,
     1,
     {detail::Lowest8, 3},
     {0, 4},
     NumberText::None,
     "ComboBoxBaudrate",
     detail::BaudTexts,
     &MeterConfig::RS1,
     nullptr,
     nullptr,
     nullptr,
     true},
    {Parameter::RS2,
     13,
     "RS2",
     "Modbus RTU address",
     SaveGroup::RS485,
     Holder::AddressList,
     99,
     4,
     2,
     {1, 99},
     {1, 99},
     NumberText::None,
     "ComboBoxModbusAddress",
     {},
     &MeterConfig::RS2},
    {Parameter::ULO,
     15,
     "ULO",
     "measured value at which the analog output gives 0 V",
     SaveGroup::Others,
     Holder::NumberBox,
     0,
     36,
     3,
     {NumberLowest, NumberHighest},
     {NumberLowest, NumberHighest},
     NumberText::General,
     "Edit_ULO",
     {},
     nullptr,
     nullptr,
     &MeterConfig::ULO},
    {Parameter::UHI,
     16,
     "UHI",
     "measured value at which the analog output gives 10 V",
     SaveGroup::Others,
     Holder::NumberBox,
     0,
     40,
     7,
     {NumberLowest, NumberHighest},
     {NumberLowest, NumberHighest},
     NumberText::General,
     "Edit_UHI",
     {},
     nullptr,
     nullptr,
     &MeterConfig::UHI},
    {Parameter::BEP,
     17,
     "BEP",
     "buzzer on or off",
     SaveGroup::Others,
     Holder::CheckBox,
     0,
     3,
     1,
     {0, 255},
     {0, 1},
     NumberText::None,
     "CheckBox_Beep",
     detail::BeepTexts,
     nullptr,
     &MeterConfig::BEP},
    {Parameter::LED,
     18,
     "LED",
     "brightness of the meter's display",
     SaveGroup::Others,
     Holder::List,
     10,
     2,
     2,
     {detail::Lowest8, 9},
     {0, 9},
     NumberText::None,
     "ComboBoxDisplay",
     {},
     &MeterConfig::LED},
}};

[[nodiscard]] const ParameterInfo& Info(Parameter p);
// By mnemonic, ignoring the case of letters ("offs" finds oFFs).
[[nodiscard]] std::optional<Parameter> FindParameter(std::string_view mnemonic);
[[nodiscard]] bool IsNumberBox(Parameter p);

// A number parameter's value (trA as a single); p must be a number box.
[[nodiscard]] float NumberOf(const MeterConfig& values, Parameter p);
// Sets a number parameter (trA cut to a whole number); p must be a number box.
void SetNumber(MeterConfig& values, Parameter p, float value);
// A list's byte as a signed value, or BEP's byte; p must be a list or BEP.
[[nodiscard]] int ByteOf(const MeterConfig& values, Parameter p);
void SetByte(MeterConfig& values, Parameter p, int value);
// Copies one parameter's value.
void CopyValue(MeterConfig& to, const MeterConfig& from, Parameter p);

// The save command of a group: its code and its length (code included; bytes no field fills are zero).
struct SaveCommandShape {
    std::uint8_t code;
    std::size_t length;
};
[[nodiscard]] SaveCommandShape SaveCommandOf(SaveGroup group);
// The group a save command's code belongs to; nothing for other codes.
[[nodiscard]] std::optional<SaveGroup> SaveGroupOf(std::uint8_t code);

}  // namespace tz::device
