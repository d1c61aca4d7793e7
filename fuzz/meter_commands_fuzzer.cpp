// The simulated meter fed a sequence of commands of any length and content, with measurements in
// between: every answer is a whole message of the right kind, and the parameters stay within what the
// meter can hold whatever the commands carried.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/meter_model.h"
#include "device/protocol.h"

namespace {

using namespace tz::device;

bool InRange(const MeterConfig& p) {
    const auto number = [](float v) { return std::isfinite(v) && v >= -99999.0f && v <= 999999.0f; };
    return p.LED <= 9 && p.BEP <= 1 && p.RS2 >= 1 && p.RS2 <= 99 && p.RS1 <= 4 && p.DP <= 4 && p.FILT <= 99 &&
           p.MODE <= 1 && p.rAtE <= 1 && p.UnIt <= 5 && number(p.oFFs) && number(p.tSE) && p.trA >= 1 &&
           p.trA <= 999999 && number(p.P1) && number(p.P2) && number(p.P3H) && p.P3H >= 0 && number(p.ULO) &&
           number(p.UHI);
}

void CheckAnswers(std::uint8_t code, const std::vector<MeterMessage>& answers) {
    for (const MeterMessage& answer : answers) {
        if (answer.size() != MeterModel::MessageLength || answer[0] != code) {
            std::abort();
        }
    }
    if (answers.size() > 1 || (code == CmdReadConfig && answers.size() != 1) ||
        (code == CmdSaveOthers && !answers.empty())) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    MeterModel meter;
    double t = 0.0;
    while (input.remaining_bytes() > 0) {
        const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 24);
        const std::vector<std::uint8_t> command = input.ConsumeBytes<std::uint8_t>(length);
        const auto answers = meter.handleCommand(command);
        if (!command.empty()) {
            CheckAnswers(command[0], answers);
        } else if (!answers.empty()) {
            std::abort();
        }
        if (!InRange(meter.parameters())) {
            std::abort();
        }
        // A measurement after each command, time rising by up to 25.5 s.
        t += input.ConsumeIntegral<std::uint8_t>() / 10.0;
        const MeterMessage measurement = meter.measurementAt(t);
        LiveMeasurement live;
        if (measurement.size() != MeterModel::MessageLength || !DecodeMeasurement(measurement, live) ||
            !std::isfinite(live.CurrentValue) || !std::isfinite(live.BarValue) ||
            !(live.OutputVoltage >= 0.0f && live.OutputVoltage <= 10.0f)) {
            std::abort();
        }
    }
    return 0;
}
