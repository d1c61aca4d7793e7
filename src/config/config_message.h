#pragma once

// The configuration message (code 0x1E): the meter's parameters as it reports them, and how they fill the
// Settings page.

#include "config/parameters.h"
#include "device/protocol.h"
#include "numtext/number_text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tz::config {

// The fields of one configuration message, as they come. The list bytes are signed: the meter's 0x80 to
// 0xFF are negative values, which select no item.
struct MeterConfig {
    std::uint8_t firmware = 0;  // the version times 100
    std::int8_t LED = 0;
    std::uint8_t BEP = 0;  // not 0: the buzzer is on
    std::int8_t RS2 = 0;   // the Modbus address
    std::int8_t RS1 = 0;
    std::int8_t DP = 0;
    std::int8_t FILT = 0;
    std::int8_t MODE = 0;
    std::int8_t rAtE = 0;
    std::int8_t UnIt = 0;
    float oFFs = 0;
    float tSE = 0;
    std::int32_t trA = 0;
    float P1 = 0;
    float P2 = 0;
    float P3H = 0;
    float ULO = 0;
    float UHI = 0;

    friend bool operator==(const MeterConfig&, const MeterConfig&) = default;
};

// Decodes a configuration message (message bytes, code first). Nothing when it is shorter than
// device::ConfigMessageLength (44 bytes) or its code is not 0x1E. Byte 9 is not read.
[[nodiscard]] std::optional<MeterConfig> DecodeConfigMessage(std::span<const std::uint8_t> message);

// The list byte of a message for a list parameter, as a signed value.
[[nodiscard]] int ListByte(const MeterConfig& config, Parameter p);

// The item that a configuration message selects in a list: nothing when the byte is beyond the bound the
// page takes it up to (the list keeps its selection); -1 when it leaves the list with no item selected
// (a negative byte, or one that passes the bound but names no item).
[[nodiscard]] std::optional<int> ListSelection(const MeterConfig& config, Parameter p);

// The text of a number box after a configuration message.
[[nodiscard]] std::string BoxTextFor(const MeterConfig& config, Parameter p, const numtext::Separators& s);

// Applies a configuration message to the page: every list within its bound, the check box and every number
// box; a list byte beyond its bound leaves that list as it was.
void FillPage(const MeterConfig& config, PageValues& page, const numtext::Separators& s);

// The firmware version: the version byte times 0.01, worked out in extended precision and kept as a single.
[[nodiscard]] float FirmwareVersionOf(std::uint8_t versionByte);
// The version as the status box shows it behind its text ("1.5", "1.49", "2").
[[nodiscard]] std::string VersionText(float firmwareVersion, const numtext::Separators& s);
// Versions from 1.5 below 2.0 know the trigger input, so recording on it can be offered.
[[nodiscard]] bool OffersDinTrigger(float firmwareVersion);

// DecimalPlaces from the selected item of the decimals list: the index as an unsigned byte, 255 for none.
[[nodiscard]] std::uint8_t DecimalPlacesOf(int decimalsListIndex);

}  // namespace tz::config
