// A configuration message of any length and content (code first), decoded and applied to the Settings
// page, then every group saved back from that page as the Save buttons do. The first input byte picks the
// separators and the decimals of the relay thresholds.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "config/config_message.h"
#include "config/save_commands.h"
#include "device/protocol.h"

namespace {

const tz::numtext::Separators PointSeparators{".", ","};
// Polish regional settings: a comma, and a no-break space between thousands.
const tz::numtext::Separators CommaSeparators{",", "\u00A0"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz::config;
    if (size == 0) {
        return 0;
    }
    const auto& separators = (data[0] & 1) != 0 ? CommaSeparators : PointSeparators;
    const std::span message(data + 1, size - 1);

    const auto config = DecodeConfigMessage(message);
    const bool decodable = message.size() >= tz::device::ConfigMessageLength && message[0] == tz::device::CmdReadConfig;
    if (config.has_value() != decodable) {
        std::abort();
    }
    if (!config) {
        return 0;
    }

    PageValues page;
    FillPage(*config, page, separators);
    (void)VersionText(FirmwareVersionOf(config->firmware), separators);
    const std::uint8_t decimalPlaces = DecimalPlacesOf(page.DP);

    for (const SaveGroup group : {SaveGroup::Relays, SaveGroup::Measure, SaveGroup::RS485, SaveGroup::Others}) {
        const SaveOutcome outcome = BuildSaveCommand(group, page, decimalPlaces, separators);
        // Either a command or the box that refused it, never both or neither.
        if (outcome.refused.has_value() == !outcome.command.empty()) {
            std::abort();
        }
        if (!outcome.command.empty() && (outcome.command.front() != SaveCommandCode(group) ||
                                         outcome.command.size() > tz::device::CommandBufferSize)) {
            std::abort();
        }
    }
    return 0;
}
