#include "config/config_message.h"

#include "device/protocol.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tz::config {

namespace {

constexpr float DinTriggerFirstVersion = 1.5f;
constexpr float DinTriggerEndVersion = 2.0f;
constexpr int VersionDigits = 3;
constexpr int ParameterDigits = 6;
constexpr int SensitivityDecimals = 4;

// Where a list byte stands in the message and up to which value the page takes it. The bounds are the
// meter's, not the list lengths: the baud rate is taken up to 3 although the list has 115200 as item 4,
// and the unit up to 6 although the list ends at 5.
struct ListField {
    Parameter parameter;
    std::size_t at;
    std::int8_t MeterConfig::*field;
    int lowest;
    int highest;
};

constexpr int NoLowerBound = std::numeric_limits<std::int8_t>::min();

constexpr std::array<ListField, 8> ListFields{{
    {Parameter::LED, 2, &MeterConfig::LED, NoLowerBound, 9},
    {Parameter::RS2, 4, &MeterConfig::RS2, 1, 99},
    {Parameter::RS1, 5, &MeterConfig::RS1, NoLowerBound, 3},
    {Parameter::DP, 6, &MeterConfig::DP, NoLowerBound, 4},
    {Parameter::FILT, 7, &MeterConfig::FILT, NoLowerBound, 99},
    {Parameter::MODE, 8, &MeterConfig::MODE, NoLowerBound, 1},
    {Parameter::rAtE, 10, &MeterConfig::rAtE, NoLowerBound, 1},
    {Parameter::UnIt, 11, &MeterConfig::UnIt, NoLowerBound, 6},
}};

struct SingleField {
    Parameter parameter;
    std::size_t at;
    float MeterConfig::*field;
};

constexpr std::array<SingleField, 7> SingleFields{{
    {Parameter::oFFs, 12, &MeterConfig::oFFs},
    {Parameter::tSE, 16, &MeterConfig::tSE},
    {Parameter::P1, 24, &MeterConfig::P1},
    {Parameter::P2, 28, &MeterConfig::P2},
    {Parameter::P3H, 32, &MeterConfig::P3H},
    {Parameter::ULO, 36, &MeterConfig::ULO},
    {Parameter::UHI, 40, &MeterConfig::UHI},
}};
constexpr std::size_t FirmwareAt = 1;
constexpr std::size_t BeepAt = 3;
constexpr std::size_t RangeAt = 20;

const ListField& ListFieldOf(Parameter p) {
    return *std::find_if(ListFields.begin(), ListFields.end(),
                         [p](const ListField& f) { return f.parameter == p; });
}

// The address list shows address i + 1 as item i.
int ItemOffset(Parameter p) {
    return Info(p).holder == Holder::AddressList ? -1 : 0;
}

}  // namespace

std::optional<MeterConfig> DecodeConfigMessage(std::span<const std::uint8_t> message) {
    if (message.size() < device::ConfigMessageLength || message[0] != device::CmdReadConfig) {
        return std::nullopt;
    }
    const std::uint8_t* m = message.data();
    MeterConfig config;
    config.firmware = m[FirmwareAt];
    config.BEP = m[BeepAt];
    for (const ListField& f : ListFields) {
        config.*f.field = static_cast<std::int8_t>(m[f.at]);
    }
    for (const SingleField& f : SingleFields) {
        config.*f.field = device::ReadFloatLE(m + f.at);
    }
    config.trA = device::ReadInt32LE(m + RangeAt);
    return config;
}

int ListByte(const MeterConfig& config, Parameter p) {
    return config.*ListFieldOf(p).field;
}

std::optional<int> ListSelection(const MeterConfig& config, Parameter p) {
    const ListField& f = ListFieldOf(p);
    const int value = config.*f.field;
    if (value < f.lowest || value > f.highest) {
        return std::nullopt;
    }
    const int item = value + ItemOffset(p);
    return item >= 0 && item < Info(p).items ? item : -1;
}

std::string BoxTextFor(const MeterConfig& config, Parameter p, const numtext::Separators& s) {
    if (p == Parameter::trA) {
        return numtext::IntegerText(config.trA);
    }
    if (p == Parameter::tSE) {
        return numtext::GroupedText(config.tSE, ParameterDigits, SensitivityDecimals, s);
    }
    const auto f = std::find_if(SingleFields.begin(), SingleFields.end(),
                                [p](const SingleField& field) { return field.parameter == p; });
    if (f == SingleFields.end()) {
        throw std::invalid_argument("not a number box");
    }
    return numtext::GeneralText(config.*f->field, ParameterDigits, s);
}

void FillPage(const MeterConfig& config, PageValues& page, const numtext::Separators& s) {
    for (const ListField& f : ListFields) {
        if (const auto item = ListSelection(config, f.parameter)) {
            ListIndex(page, f.parameter) = *item;
        }
    }
    page.BEP = config.BEP != 0;
    for (const ParameterInfo& info : Parameters) {
        if (IsNumberBox(info.id)) {
            BoxText(page, info.id) = BoxTextFor(config, info.id, s);
        }
    }
}

float FirmwareVersionOf(std::uint8_t versionByte) {
    return static_cast<float>(versionByte * 0.01L);
}

std::string VersionText(float firmwareVersion, const numtext::Separators& s) {
    return numtext::GeneralText(firmwareVersion, VersionDigits, s);
}

bool OffersDinTrigger(float firmwareVersion) {
    return firmwareVersion >= DinTriggerFirstVersion && firmwareVersion < DinTriggerEndVersion;
}

std::uint8_t DecimalPlacesOf(int decimalsListIndex) {
    return static_cast<std::uint8_t>(decimalsListIndex);
}

}  // namespace tz::config
