/*
 * Turns the meter's configuration message into a MeterConfig, and that into what the Settings page
 * shows. DecodeConfigMessage and FillPage both walk the parameter table, and the member pointer
 * set in a row decides how its value is read and shown. No state is kept between calls.
 */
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
constexpr std::size_t FirmwareAt = 1;

// Throws before a null listField could be dereferenced, which would be undefined behaviour.
const ParameterInfo& ListInfo(Parameter p) {
    const ParameterInfo& info = Info(p);
    if (!info.listField) {
        throw std::invalid_argument("not a list");
    }
    return info;
}

// The address list shows address i + 1 as item i.
int ItemOffset(const ParameterInfo& info) {
    return info.holder == Holder::AddressList ? -1 : 0;
}

}  // namespace

std::optional<MeterConfig> DecodeConfigMessage(std::span<const std::uint8_t> message) {
    // The length is tested first, so an empty span never reaches message[0].
    if (message.size() < device::ConfigMessageLength || message[0] != device::CmdReadConfig) {
        return std::nullopt;
    }
    const std::uint8_t* m = message.data();
    MeterConfig config;
    config.firmware = m[FirmwareAt];
    for (const ParameterInfo& info : Parameters) {
        if (info.singleField) {
            config.*info.singleField = device::ReadFloatLE(m + info.messageAt);
        } else if (info.wholeField) {
            config.*info.wholeField = device::ReadInt32LE(m + info.messageAt);
        } else if (info.listField) {
            // The byte is taken as signed, so 0xFF is stored as -1, not 255.
            config.*info.listField = static_cast<std::int8_t>(m[info.messageAt]);
        } else {
            // A row with none of the other three pointers must have flagField set, since it is
            // used here unchecked.
            config.*info.flagField = m[info.messageAt];
        }
    }
    return config;
}

int ListByte(const MeterConfig& config, Parameter p) {
    return config.*ListInfo(p).listField;
}

std::optional<int> ListSelection(const MeterConfig& config, Parameter p) {
    const ParameterInfo& info = ListInfo(p);
    const int value = config.*info.listField;
    // The bound applies to the raw byte, before the address offset: in the address list, byte 5
    // becomes item 4, and a 0 within the bound becomes -1.
    if (value < info.pageTakes.lowest || value > info.pageTakes.highest) {
        return std::nullopt;
    }
    const int item = value + ItemOffset(info);
    return item >= 0 && item < info.items ? item : -1;
}

std::string BoxTextFor(const MeterConfig& config, Parameter p, const numtext::Separators& s) {
    switch (Info(p).text) {
        case NumberText::Whole:
            return numtext::IntegerText(config.*Info(p).wholeField);
        case NumberText::Grouped:
            return numtext::GroupedText(device::NumberOf(config, p), device::ParameterDigits,
                                        device::SensitivityDecimals, s);
        case NumberText::General:
        // The page's number of decimals is not applied here, only when a save writes the text
        // back.
        case NumberText::DecimalPlaces:
            return numtext::GeneralText(device::NumberOf(config, p), device::ParameterDigits, s);
        case NumberText::None:
            break;
    }
    throw std::invalid_argument("not a number box");
}

void FillPage(const MeterConfig& config, PageValues& page, const numtext::Separators& s) {
    for (const ParameterInfo& info : Parameters) {
        if (info.listField) {
            // An empty result skips the assignment and so keeps the old selection, while -1 is
            // written and clears it.
            if (const auto item = ListSelection(config, info.id)) {
                ListIndex(page, info.id) = *item;
            }
        } else if (info.flagField) {
            page.BEP = config.*info.flagField != 0;
        } else {
            BoxText(page, info.id) = BoxTextFor(config, info.id, s);
        }
    }
}

float FirmwareVersionOf(std::uint8_t versionByte) {
    // Rounded to a single only once, at the end: byte 150 gives 1.5 and byte 149 gives 1.49, which
    // OffersDinTrigger must tell apart.
    return static_cast<float>(versionByte * 0.01L);
}

std::string VersionText(float firmwareVersion, const numtext::Separators& s) {
    return numtext::GeneralText(firmwareVersion, VersionDigits, s);
}

bool OffersDinTrigger(float firmwareVersion) {
    // The upper end is excluded: bytes 150 to 199 qualify, 200 does not.
    return firmwareVersion >= DinTriggerFirstVersion && firmwareVersion < DinTriggerEndVersion;
}

std::uint8_t DecimalPlacesOf(int decimalsListIndex) {
    return static_cast<std::uint8_t>(decimalsListIndex);
}

}  // namespace tz::config
