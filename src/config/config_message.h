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
