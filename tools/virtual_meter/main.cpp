// tz480k-virtual-meter: the meter's model behind /dev/uhid, for trying and testing the program without
// the hardware. See UsageText() or --help.
#include "meter_loop.h"
#include "virtual_meter.h"

#include <iostream>
#include <string_view>
#include <vector>

namespace {
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
}  // namespace

int main(int argc, char** argv) {
    using namespace tz::vmeter;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const OptionsOrError parsed = ParseOptions(args);
    if (!parsed.options) {
        std::cerr << "tz480k-virtual-meter: " << parsed.error << "\n\n" << UsageText();
        return ExitUsage;
    }
    if (parsed.options->help) {
        std::cout << UsageText();
        return 0;
    }

    // Blocked before anything else, so a signal sent right after start is not lost or fatal.
    MeterLoop::BlockSignals();
    std::string error;
    auto device = UhidDevice::open(error);
    if (!device) {
        std::cerr << "tz480k-virtual-meter: " << error << '\n';
        return ExitFailed;
    }
    MeterLoop loop(*parsed.options, std::move(device));
    return loop.run();
}
