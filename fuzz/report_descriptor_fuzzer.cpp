// Report descriptors as a device may present them in sysfs: any bytes, any length.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "device/linux/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz::device;
    const auto parsed = parseReportDescriptor(std::span(data, size));
    if (!parsed) {
        return 0;
    }
    constexpr std::uint32_t MaxBits = MaxReportBytes * 8;
    for (const auto& [id, bits] : parsed->reports) {
        if (bits.input > MaxBits || bits.output > MaxBits || bits.feature > MaxBits) {
            std::abort();
        }
        const auto lengths = reportLengthsFor(*parsed, id);
        if (!lengths || lengths->input > 0xFFFF || lengths->output > 0xFFFF) {
            std::abort();
        }
    }
    // Every report ID, present or not, gets an answer without tripping anything.
    for (int id = 0; id <= 0xFF; ++id) {
        (void)reportLengthsFor(*parsed, static_cast<std::uint8_t>(id));
    }
    return 0;
}
