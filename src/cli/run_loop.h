#pragma once

#include "cli/context.h"
#include "cli/meter_session.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace tz::cli {

// The part of watch and log that runs until the user stops it or the time is up: the event loop, the
// meter's comings and goings reported on the error stream, and the configuration followed so that the
// values have the meter's decimals.
class RunLoop {
public:
    RunLoop(MeterSession& session, Context& context);
    // The session may outlive the loop and still deliver a report while it releases the meter.
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // DecimalPlaces as the window keeps it: taken from every configuration message.
    [[nodiscard]] std::uint8_t decimalPlaces() const { return decimalPlaces_; }
    // The load cell's rated capacity (`trA`) from the last configuration message; nothing before one.
    [[nodiscard]] std::optional<double> ratedCapacity() const { return ratedCapacity_; }
    // Reads the configuration once; false (said on the error stream) when the meter does not answer.
    [[nodiscard]] bool readConfiguration();
    // Runs until a stop is requested or `duration` has passed; `tick` is called every `tickInterval`.
    void run(std::optional<std::chrono::milliseconds> duration, std::chrono::milliseconds tickInterval,
             const std::function<void()>& tick);
    // Whether the meter went away while running.
    [[nodiscard]] bool meterWentAway() const { return meterWentAway_; }

private:
    void takeConfiguration(const MeterSession::Message& message);

    QPointer<MeterSession> session_;
    Context& context_;
    std::uint8_t decimalPlaces_ = 3;
    int decimalsItem_ = 0;  // the item the window's decimals list selects before the first message
    bool meterWentAway_ = false;
    std::optional<double> ratedCapacity_;
};

}  // namespace tz::cli
