#pragma once

#include "device/meter_model.h"
#include "uhid_device.h"
#include "virtual_meter.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace tz::vmeter {

// The virtual meter's event loop: one poll() over the uhid handle, a signalfd and a timerfd that paces
// the measurement messages. Single-threaded.
class MeterLoop {
public:
    // SIGUSR1, SIGUSR2, SIGINT and SIGTERM must already be blocked in every thread (see BlockSignals), so
    // that they arrive through the signalfd only.
    MeterLoop(Options options, std::unique_ptr<UhidDevice> device);
    ~MeterLoop();
    MeterLoop(const MeterLoop&) = delete;
    MeterLoop& operator=(const MeterLoop&) = delete;

    // Plugs the meter in and runs until SIGINT, SIGTERM or an exit step of the script. Returns the exit
    // code of the program.
    [[nodiscard]] int run();

    // Blocks the signals that the loop takes through its signalfd; call before any other thread starts.
    static void BlockSignals();

private:
    using Clock = std::chrono::steady_clock;

    [[nodiscard]] bool plug();
    void unplug();
    void onUhidEvent();
    void onSignal(bool& quit);
    void onTimer();
    void onOutputReport(std::span<const std::uint8_t> report);
    void send(std::span<const std::uint8_t> message);
    [[nodiscard]] int msUntilNextStep() const;
    void runDueSteps(bool& quit);
    void say(const std::string& text) const;
    void tell(const std::string& text) const;

    Options options_;
    std::unique_ptr<UhidDevice> device_;
    device::MeterModel model_;
    std::FILE* log_ = nullptr;
    int signalFd_ = -1;
    int timerFd_ = -1;
    Clock::time_point start_;
    std::uint64_t ticks_ = 0;
    std::size_t nextStep_ = 0;
    bool started_ = false;
    bool opened_ = false;
    bool numberedStarted_ = false;
    std::uint64_t numberedSent_ = 0;
    std::uint64_t numberedDue_ = 0;  // numbered reports whose time has come but that are not sent yet
};

}  // namespace tz::vmeter
