#include "meter_loop.h"

#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

namespace tz::vmeter {

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
// A loop that fell this far behind (a stopped process, a starved VM) skips the older messages instead
// of flooding the reader with a burst.
constexpr std::uint64_t MaxCatchUpMessages = 100;
// Numbered reports sent at one wake of a loop that is behind; the rest follow at the next wakes.
constexpr std::uint64_t MaxNumberedBurst = 8;
constexpr double SecondsPerTick = std::chrono::duration<double>(MeasurementInterval).count();
constexpr long NanosecondsPerSecond = 1'000'000'000;

timespec ToTimespec(std::chrono::nanoseconds ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns.count() / NanosecondsPerSecond);
    ts.tv_nsec = static_cast<long>(ns.count() % NanosecondsPerSecond);
    return ts;
}

sigset_t LoopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

void MeterLoop::BlockSignals() {
    const sigset_t set = LoopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

MeterLoop::MeterLoop(Options options, std::unique_ptr<UhidDevice> device)
    : options_(std::move(options)), device_(std::move(device)) {}

MeterLoop::~MeterLoop() {
    device_->destroy();
    if (log_ != nullptr) {
        std::fclose(log_);
    }
    if (signalFd_ >= 0) {
        ::close(signalFd_);
    }
    if (timerFd_ >= 0) {
        ::close(timerFd_);
    }
}

void MeterLoop::say(const std::string& text) const {
    std::cerr << "tz480k-virtual-meter: " << text << std::endl;
}

void MeterLoop::tell(const std::string& text) const {
    if (options_.verbose) {
        say(text);
    }
}

bool MeterLoop::plug() {
    if (device_->created()) {
        return true;
    }
    const UhidDevice::Identity identity{options_.name, BUS_USB, VendorId, ProductId, ReportDescriptor()};
    const std::string error = device_->create(identity);
    if (!error.empty()) {
        say("cannot plug in: " + error);
        return false;
    }
    say("plugged in as \"" + options_.name + "\"");
    return true;
}

void MeterLoop::unplug() {
    if (!device_->created()) {
        return;
    }
    device_->destroy();
    started_ = false;
    opened_ = false;
    say("unplugged");
}

void MeterLoop::send(std::span<const std::uint8_t> message) {
    if (!started_) {
        return;
    }
    const InputReport report = FrameInputReport(message);
    if (!device_->sendInput(report)) {
        tell(std::string("input report refused: ") + std::strerror(errno));
    }
}

void MeterLoop::onOutputReport(std::span<const std::uint8_t> report) {
    numberedStarted_ = true;
    if (log_ != nullptr) {
        std::fprintf(log_, "%s\n", HexBytes(report).c_str());
        std::fflush(log_);
    }
    for (const device::MeterMessage& answer : model_.handleCommand(CommandOfOutputReport(report))) {
        send(answer);
    }
}

void MeterLoop::onUhidEvent() {
    UhidEvent event;
    if (!device_->readEvent(event)) {
        return;
    }
    switch (event.kind) {
        case UhidEvent::Kind::Start:
            started_ = true;
            tell("started");
            break;
        case UhidEvent::Kind::Stop:
            started_ = false;
            tell("stopped");
            break;
        case UhidEvent::Kind::Open:
            opened_ = true;
            tell("opened");
            break;
        case UhidEvent::Kind::Close:
            opened_ = false;
            tell("closed");
            break;
        case UhidEvent::Kind::Output:
            onOutputReport(event.data);
            break;
        case UhidEvent::Kind::GetReport:
        case UhidEvent::Kind::SetReport:
            device_->refuseRequest(event);
            break;
        case UhidEvent::Kind::Other:
            break;
    }
}

void MeterLoop::onSignal(bool& quit) {
    signalfd_siginfo info{};
    if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
        return;
    }
    switch (info.ssi_signo) {
        case SIGUSR1:
            unplug();
            break;
        case SIGUSR2:
            // A failed plug-in is told and the meter stays unplugged; another SIGUSR2 may try again.
            (void)plug();
            break;
        default:
            quit = true;
            break;
    }
}

void MeterLoop::onTimer() {
    std::uint64_t expirations = 0;
    if (::read(timerFd_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) {
        return;
    }
    if (options_.numberedRate > 0) {
        // Every number goes out, however late the loop is: what is measured is whether the program keeps them.
        // A late loop catches up a few reports per wake, as a USB device sends at most one report per polling
        // interval: a burst of hundreds in one go would overrun the kernel's queue (64 reports) before the
        // program's reader, on the same processor, could run at all.
        const auto total = static_cast<std::uint64_t>(std::llround(options_.numberedRate * options_.numberedSeconds));
        if (numberedStarted_ && opened_) {
            numberedDue_ += expirations;
        }
        for (std::uint64_t i = 0; i < MaxNumberedBurst && numberedDue_ > 0 && numberedSent_ < total; ++i) {
            --numberedDue_;
            device::MeterMessage message = model_.measurementAt(static_cast<double>(ticks_) * SecondsPerTick);
            const float number = static_cast<float>(++numberedSent_);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            for (int b = 0; b < 4; ++b) {
                message[static_cast<std::size_t>(2 + b)] = static_cast<std::uint8_t>(bits >> (8 * b));
            }
            send(message);
        }
        ticks_ += expirations;
        return;
    }
    if (expirations > MaxCatchUpMessages) {
        ticks_ += expirations - MaxCatchUpMessages;
        expirations = MaxCatchUpMessages;
    }
    for (std::uint64_t i = 0; i < expirations; ++i) {
        ++ticks_;
        // The model runs on while nobody listens, as the real meter measures whether or not the program
        // reads: its relays, minimum and maximum follow the force all the time.
        const device::MeterMessage message = model_.measurementAt(static_cast<double>(ticks_) * SecondsPerTick);
        if (opened_) {
            send(message);
        }
    }
}

int MeterLoop::msUntilNextStep() const {
    if (nextStep_ >= options_.script.size()) {
        return -1;
    }
    const auto due = start_ + options_.script[nextStep_].at;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void MeterLoop::runDueSteps(bool& quit) {
    const auto now = Clock::now();
    while (nextStep_ < options_.script.size() && start_ + options_.script[nextStep_].at <= now) {
        switch (options_.script[nextStep_].action) {
            case ScriptAction::Unplug:
                unplug();
                break;
            case ScriptAction::Plug:
                (void)plug();
                break;
            case ScriptAction::Exit:
                quit = true;
                break;
        }
        ++nextStep_;
        if (quit) {
            return;
        }
    }
}

int MeterLoop::run() {
    if (!options_.logPath.empty()) {
        log_ = std::fopen(options_.logPath.c_str(), "w");
        if (log_ == nullptr) {
            say("cannot write the log " + options_.logPath + ": " + std::strerror(errno));
            return ExitFailed;
        }
    }
    const sigset_t signals = LoopSignals();
    signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd_ < 0) {
        say(std::string("signalfd: ") + std::strerror(errno));
        return ExitFailed;
    }

    start_ = Clock::now();
    if (options_.measurements) {
        timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        if (timerFd_ < 0) {
            say(std::string("timerfd: ") + std::strerror(errno));
            return ExitFailed;
        }
        // An absolute first expiry with a fixed interval: the kernel keeps the ticks on the 10 ms grid
        // from the start, however late each read comes, so the pacing does not drift.
        itimerspec timing{};
        const auto interval = options_.numberedRate > 0
                                  ? std::chrono::nanoseconds(NanosecondsPerSecond / options_.numberedRate)
                                  : std::chrono::nanoseconds(MeasurementInterval);
        timing.it_value = ToTimespec((start_ + interval).time_since_epoch());
        timing.it_interval = ToTimespec(interval);
        if (timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &timing, nullptr) != 0) {
            say(std::string("timerfd_settime: ") + std::strerror(errno));
            return ExitFailed;
        }
    }
    if (!plug()) {
        return ExitFailed;
    }

    bool quit = false;
    bool failed = false;
    while (!quit && !failed) {
        std::array<pollfd, 3> fds{{
            {device_->fd(), POLLIN, 0},
            {signalFd_, POLLIN, 0},
            {timerFd_, POLLIN, 0},  // -1 without measurements: poll() skips it
        }};
        const int ready = ::poll(fds.data(), fds.size(), msUntilNextStep());
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            say(std::string("poll: ") + std::strerror(errno));
            failed = true;
            break;
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            say("the uhid handle failed");
            failed = true;
            break;
        }
        if (fds[0].revents & POLLIN) {
            onUhidEvent();
        }
        if (fds[1].revents & POLLIN) {
            onSignal(quit);
        }
        if (fds[2].revents & POLLIN) {
            onTimer();
        }
        runDueSteps(quit);
    }
    unplug();
    return failed ? ExitFailed : ExitOk;
}

}  // namespace tz::vmeter
