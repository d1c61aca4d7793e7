#include "device/meter_model.h"

#include "device/protocol.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tz::device {

namespace {

// The force swings around its middle by the same amount, so it stays between 0 and 1000 N.
constexpr double ForceMiddleNewtons = 500.0;
constexpr double ForceSwingNewtons = 500.0;

// DIN1 and the trigger input are driven by fixed duty cycles so that their edges come at known times.
constexpr double DinPeriodSeconds = 10.0;
constexpr double DinActiveSeconds = 2.0;
constexpr double TriggerPeriodSeconds = 2.0;
constexpr double TriggerActiveSeconds = 0.5;

constexpr double FullScaleVolts = 10.0;
constexpr double PercentOfRange = 100.0;

constexpr std::size_t FirmwareAt = 1;
constexpr std::uint8_t InvertedRelayMode = 1;

void putFloat(MeterMessage& message, std::size_t at, float value) {
    WriteUInt32LE(FloatBits(value), message.data() + at);
}

// One parameter of a save command; a value outside what the meter takes leaves its own as it was, and the
// command is still acknowledged. NaN and the infinities fail both comparisons and so are never taken.
void takeField(MeterConfig& params, const ParameterInfo& info, const std::uint8_t* command) {
    const std::uint8_t* at = command + info.commandAt;
    const auto inRange = [&info](double value) {
        return value >= info.meterTakes.lowest && value <= info.meterTakes.highest;
    };
    if (info.singleField || info.wholeField) {
        // The range travels as a single too; the meter keeps whole newtons.
        const float value = info.wholeField ? std::trunc(ReadFloatLE(at)) : ReadFloatLE(at);
        if (inRange(value)) {
            SetNumber(params, info.id, value);
        }
    } else if (inRange(*at)) {
        SetByte(params, info.id, *at);
    }
}

// The relay remembers which side it was on while the value stays inside the hysteresis band.
bool nextAbove(bool above, float value, float threshold, float hysteresis) {
    if (value > threshold + hysteresis) {
        return true;
    }
    if (value < threshold - hysteresis) {
        return false;
    }
    return above;
}

MeterMessage acknowledgement(std::uint8_t code) {
    MeterMessage message(MeterModel::MessageLength, 0);
    message[0] = code;
    return message;
}

}  // namespace

double MeterModel::forceAt(double tSeconds) {
    return ForceMiddleNewtons - ForceSwingNewtons * std::cos(2.0 * std::numbers::pi * tSeconds / CyclePeriodSeconds);
}

namespace {

// splitmix64: a few lines, the same numbers on every platform, and any pull's peak without the ones before.
std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double Uniform(std::uint64_t x) {
    return (static_cast<double>(Mix(x) >> 11) + 0.5) / 9007199254740992.0;  // (0, 1)
}

constexpr std::uint64_t PullSeed = 480;

}  // namespace

double MeterModel::pullPeak(long long k) {
    const auto key = static_cast<std::uint64_t>(k) * 2 + PullSeed * 0x100000000ull;
    // Box-Muller on two uniform numbers of this pull.
    const double z = std::sqrt(-2.0 * std::log(Uniform(key))) * std::cos(2.0 * std::numbers::pi * Uniform(key + 1));
    if (k % 10 == 9) {
        const double off = 40.0 + 10.0 * std::abs(z);
        return (k / 10) % 2 == 0 ? 1100.0 + off : 900.0 - off;
    }
    // The other nine stay inside the limits, also in the rare draw beyond 3.3 s.
    return std::clamp(1000.0 + 30.0 * z, 905.0, 1095.0);
}

double MeterModel::forceAt(double tSeconds, ForceProfile profile) {
    if (profile == ForceProfile::Cycle) {
        return forceAt(tSeconds);
    }
    const double pulls = std::floor(tSeconds / PullPeriodSeconds);
    const double t = tSeconds - pulls * PullPeriodSeconds;
    const auto k = static_cast<long long>(pulls);
    const double peak = pullPeak(k);
    if (t < 0.5) {
        return 0.0;
    }
    if (t < 1.5) {
        return peak * (t - 0.5);
    }
    if (pullBreaks(k)) {
        return t < 1.5 + PullBreakSeconds ? peak * (1.5 + PullBreakSeconds - t) / PullBreakSeconds : 0.0;
    }
    if (t < 1.7) {
        return peak;
    }
    if (t < 1.8) {
        return peak * (1.8 - t) / 0.1;
    }
    return 0.0;
}

MeterMessage MeterModel::measurementAt(double tSeconds) {
    const float value = static_cast<float>(forceAt(tSeconds, profile_) + params_.oFFs);

    pk1_ = nextAbove(pk1_, value, params_.P1, params_.P3H);
    pk2_ = nextAbove(pk2_, value, params_.P2, params_.P3H);
    const bool inverted = params_.MODE == InvertedRelayMode;

    if (!haveMinMax_) {
        min_ = value;
        max_ = value;
        haveMinMax_ = true;
    } else {
        min_ = std::min(min_, value);
        max_ = std::max(max_, value);
    }

    double volts = 0.0;
    if (params_.UHI != params_.ULO) {
        volts = (static_cast<double>(value) - params_.ULO) / (static_cast<double>(params_.UHI) - params_.ULO) *
                FullScaleVolts;
        volts = std::isfinite(volts) ? std::clamp(volts, 0.0, FullScaleVolts) : 0.0;
    }
    const double bar = params_.trA == 0 ? 0.0 : static_cast<double>(value) / params_.trA * PercentOfRange;

    std::uint8_t status = 0;
    if (pk1_ != inverted) {
        status |= StatusPK1;
    }
    if (pk2_ != inverted) {
        status |= StatusPK2;
    }
    if (std::fmod(tSeconds, DinPeriodSeconds) < DinActiveSeconds) {
        status |= StatusDIN1;
    }
    if (std::fmod(tSeconds, TriggerPeriodSeconds) < TriggerActiveSeconds) {
        status |= StatusTrigger;
    }

    MeterMessage message(MessageLength, 0);
    message[0] = MsgMeasurement;
    message[1] = status;
    putFloat(message, 2, value);
    putFloat(message, 10, static_cast<float>(bar));
    putFloat(message, 14, min_);
    putFloat(message, 18, max_);
    putFloat(message, 22, static_cast<float>(volts));
    return message;
}

MeterMessage MeterModel::configurationMessage() const {
    MeterMessage message(MessageLength, 0);
    message[0] = CmdReadConfig;
    message[FirmwareAt] = params_.firmware;
    for (const ParameterInfo& info : Parameters) {
        if (info.singleField) {
            putFloat(message, info.messageAt, params_.*info.singleField);
        } else if (info.wholeField) {
            WriteUInt32LE(static_cast<std::uint32_t>(params_.*info.wholeField), message.data() + info.messageAt);
        } else {
            message[info.messageAt] = static_cast<std::uint8_t>(ByteOf(params_, info.id));
        }
    }
    return message;
}

std::vector<MeterMessage> MeterModel::handleCommand(std::span<const std::uint8_t> command) {
    if (command.empty()) {
        return {};
    }
    const std::uint8_t code = command[0];
    if (const auto group = SaveGroupOf(code)) {
        if (command.size() < SaveCommandOf(*group).length) {
            return {};  // a shorter command is not taken
        }
        for (const ParameterInfo& info : Parameters) {
            if (info.group == *group) {
                takeField(params_, info, command.data());
            }
        }
        // The meter applies the other settings like the rest, but sends no acknowledgement for them.
        if (*group == SaveGroup::Others) {
            return {};
        }
        return {acknowledgement(code)};
    }
    switch (code) {
        case CmdReadConfig:
            return {configurationMessage()};

        case CmdResetMinMax:
            haveMinMax_ = false;
            return {acknowledgement(code)};

        case CmdFactoryReset: {
            // The firmware is what the meter runs, not a setting: a factory reset keeps it.
            const std::uint8_t firmware = params_.firmware;
            params_ = MeterConfig{};
            params_.firmware = firmware;
            return {acknowledgement(code)};
        }

        default:
            return {};
    }
}

}  // namespace tz::device
