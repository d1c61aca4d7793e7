/*
 * Simulates HID devices in memory behind the HidBackend interface. Each plugged device owns a
 * queue of input reports, filled by the answers to written commands, by injected reports and, for
 * a meter, by a generator thread that ticks every measurement interval; readers block on that
 * queue. The backend keeps the list of plugged devices and posts change notices, while connections
 * and readers share ownership of the device itself. The backend's mutex guards the list and each
 * device's mutex its own state, and the two are never held together.
 */
#include "device/simulated_backend.h"

#include "device/protocol.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <span>
#include <thread>

#include <pthread.h>
#include <utility>

namespace tz::device {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t InputReportId = 0x01;
constexpr std::chrono::milliseconds MeasurementInterval{SimulatedHidBackend::MeasurementIntervalMs};
// A generator held up for longer than this (a suspended process, a debugger) resumes at the present
// instead of sending the missed measurements in one burst.
constexpr std::chrono::seconds MaxCatchUp{1};

// Byte 0 is the report ID, so the message type stands in byte 1; a report of one byte has no type
// and does not count as a measurement.
bool isMeasurementReport(const std::vector<std::uint8_t>& report) {
    return report.size() > 1 && report[1] == MsgMeasurement;
}

}  // namespace

// One plugged device. Shared by the backend, its connections and their readers, so that a reader may
// outlive the unplug (it then reads DeviceGone) and even the backend.
class SimulatedDevice {
public:
    SimulatedDevice(std::string path, SimulatedDeviceSpec spec)
        : path_(std::move(path)), spec_(std::move(spec)), measuring_(spec_.measuring) {
        model_.setProfile(spec_.profile);
    }

    // The generator works on a plain `this`, so it must be joined before the members go. A second
    // unplug() is harmless: the thread is no longer joinable.
    ~SimulatedDevice() { unplug(); }

    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] const SimulatedDeviceSpec& spec() const { return spec_; }

    // Paths are never reused, so the path also tells pluggings apart.
    [[nodiscard]] HidDeviceInfo info() const {
        return {path_, spec_.productName, spec_.vendorId, spec_.productId, path_};
    }

    void start() {
        if (spec_.isMeter) {
            // The time is taken here, not in the new thread, so a slow thread start does not shift
            // the meter's t = 0.
            generator_ = std::thread([this, pluggedAt = Clock::now()] { generate(pluggedAt); });
        }
    }

    // Called by the thread that plugged the device, never by the generator itself.
    void unplug() {
        {
            // Set under the mutex, so that a thread between testing the flag and going to sleep
            // cannot miss the notice. The lock must be released before the join, because the
            // generator needs it to wake up and return.
            std::lock_guard lock(mutex_);
            plugged_ = false;
        }
        inputReady_.notify_all();
        stopRequested_.notify_all();
        if (generator_.joinable()) {
            generator_.join();
        }
    }

    // Records the report whole, but hands the model only what follows the report ID; the check for
    // an empty report is what makes subspan(1) valid. All answers are queued under the one lock,
    // so no measurement gets in between them.
    [[nodiscard]] bool write(std::span<const std::uint8_t> report) {
        std::lock_guard lock(mutex_);
        if (!plugged_ || report.empty()) {
            return false;
        }
        written_.emplace_back(report.begin(), report.end());
        if (spec_.isMeter) {
            for (const MeterMessage& answer : model_.handleCommand(report.subspan(1))) {
                queueLocked(asReport(answer));
            }
        }
        return true;
    }

    // Returns the number of bytes copied, 0 when no report came in time, or DeviceGone. A negative
    // timeout waits without limit, and 0 only looks.
    [[nodiscard]] int read(std::span<std::uint8_t> buffer, int timeoutMs) {
        std::unique_lock lock(mutex_);
        const auto ready = [this] { return !plugged_ || !input_.empty(); };
        if (!ready() && timeoutMs != 0) {
            // Counted while the mutex is held, and only the wait releases it; so whoever sees the
            // count above 0 under the mutex knows that the reader has really gone to wait.
            ++blockedReaders_;
            readerBlocked_.notify_all();
            if (timeoutMs < 0) {
                inputReady_.wait(lock, ready);
            } else {
                inputReady_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
            }
            --blockedReaders_;
        }
        // Tested before the queue, so reports still waiting at the unplug are not handed out.
        if (!plugged_) {
            return HidReportReader::DeviceGone;
        }
        if (input_.empty() || buffer.empty()) {
            return 0;
        }
        // The report leaves the queue whole, even if the buffer is shorter: a report of 65 bytes
        // read into 16 returns 16, and the other 49 are gone.
        const std::vector<std::uint8_t> report = std::move(input_.front());
        input_.pop_front();
        const std::size_t count = std::min(buffer.size(), report.size());
        std::copy_n(report.begin(), count, buffer.begin());
        return static_cast<int>(count);
    }

    // Whether a reader is waiting in read() for a report, within `timeout`.
    [[nodiscard]] bool awaitBlockedReader(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return readerBlocked_.wait_for(lock, timeout, [this] { return blockedReaders_ > 0; });
    }

    // Skips asReport(), so the length and the report ID stay as the caller gave them.
    void inject(std::vector<std::uint8_t> report) {
        std::lock_guard lock(mutex_);
        if (plugged_ && !report.empty()) {
            queueLocked(std::move(report));
        }
    }

    void setMeasuring(bool enabled) {
        std::lock_guard lock(mutex_);
        measuring_ = enabled;
    }

    [[nodiscard]] std::vector<std::vector<std::uint8_t>> written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }

    [[nodiscard]] MeterConfig parameters() const {
        std::lock_guard lock(mutex_);
        return model_.parameters();
    }

    void setParameters(const MeterConfig& parameters) {
        std::lock_guard lock(mutex_);
        model_.setParameters(parameters);
    }

private:
    // Deadlines are absolute (plug time + n intervals), so late wake-ups do not add up to drift, and the
    // meter's t is exact: n hundredths of a second.
    void generate(Clock::time_point pluggedAt) {
        // Named so that profilers and the program-cost benchmark can tell the simulation from the program.
        pthread_setname_np(pthread_self(), "sim-meter");
        // Held for the whole loop except while waiting, which is why the model and the queue may
        // be used below without locking again.
        std::unique_lock lock(mutex_);
        for (std::int64_t n = 0;; ++n) {
            Clock::time_point deadline = pluggedAt + n * MeasurementInterval;
            // True means unplugged, even if the deadline has passed as well; false means that the
            // deadline came and a measurement is due.
            if (stopRequested_.wait_until(lock, deadline, [this] { return !plugged_; })) {
                return;
            }
            const auto late = Clock::now() - deadline;
            if (late > MaxCatchUp) {
                // With n = 100 the deadline is 1.000 s after plugging. Waking at 3.504 s is 2.504
                // s late, which holds 250 whole intervals, so n becomes 350 and t 3.5 s. A delay
                // of up to one second skips nothing: the deadlines already past return at once,
                // one after the other.
                n += late / MeasurementInterval;
                deadline = pluggedAt + n * MeasurementInterval;
            }
            // The count n goes on while paused, so t jumps ahead on resuming.
            if (measuring_) {
                const double t = std::chrono::duration<double>(deadline - pluggedAt).count();
                queueLocked(asReport(model_.measurementAt(t)));
            }
        }
    }

    // Input reports have the device's input report length: report ID, then the message, cut or padded.
    [[nodiscard]] std::vector<std::uint8_t> asReport(const MeterMessage& message) const {
        // With a length of 65, a message of 10 bytes fills bytes 1 to 10 and zeros follow; one
        // longer than 64 is cut. A length of 0 gives an empty report, which queueLocked() ignores.
        std::vector<std::uint8_t> report(spec_.inputReportLength, 0);
        if (!report.empty()) {
            report[0] = InputReportId;
            std::copy_n(message.begin(), std::min(message.size(), report.size() - 1), report.begin() + 1);
        }
        return report;
    }

    // Requires mutex_. When nobody reads, measurements are dropped oldest first so that an answer to a
    // command still waiting in the queue is not lost to the stream.
    void queueLocked(std::vector<std::uint8_t> report) {
        if (report.empty()) {
            return;
        }
        if (input_.size() >= SimulatedHidBackend::InputQueueCapacity) {
            const auto oldestMeasurement = std::find_if(input_.begin(), input_.end(), isMeasurementReport);
            // With no measurement in the queue the oldest report goes, whatever it is, so the
            // capacity holds in every case.
            input_.erase(oldestMeasurement != input_.end() ? oldestMeasurement : input_.begin());
        }
        input_.push_back(std::move(report));
        inputReady_.notify_one();
    }

    // Both are const, so path(), spec() and info() read them without the mutex.
    const std::string path_;
    const SimulatedDeviceSpec spec_;

    // Guards the queue, the written reports, the model, the reader count and both flags.
    mutable std::mutex mutex_;
    std::condition_variable inputReady_;
    std::condition_variable stopRequested_;
    std::condition_variable readerBlocked_;
    int blockedReaders_ = 0;  // readers inside read(), waiting for a report
    std::deque<std::vector<std::uint8_t>> input_;
    std::vector<std::vector<std::uint8_t>> written_;
    MeterModel model_;
    bool plugged_ = true;
    bool measuring_;
    std::thread generator_;
};

namespace {

class SimulatedReader : public HidReportReader {
public:
    explicit SimulatedReader(std::shared_ptr<SimulatedDevice> device) : device_(std::move(device)) {}

    [[nodiscard]] int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        return device_->read(buffer, timeoutMs);
    }

private:
    std::shared_ptr<SimulatedDevice> device_;
};

class SimulatedConnection : public HidConnection {
public:
    explicit SimulatedConnection(std::shared_ptr<SimulatedDevice> device) : device_(std::move(device)) {}

    [[nodiscard]] bool hasReadWriteAccess() const override { return device_->spec().readWriteAccess; }

    [[nodiscard]] std::optional<HidReportLengths> reportLengths() override {
        const SimulatedDeviceSpec& spec = device_->spec();
        if (spec.inputReportLength == 0 || spec.outputReportLength == 0) {
            return std::nullopt;
        }
        return HidReportLengths{spec.inputReportLength, spec.outputReportLength};
    }

    [[nodiscard]] bool writeReport(std::span<const std::uint8_t> report) override {
        // Access is tested first, so a refused report is not recorded as written.
        return hasReadWriteAccess() && device_->write(report);
    }

    [[nodiscard]] std::unique_ptr<HidReportReader> openReader() override {
        if (!hasReadWriteAccess()) {
            return nullptr;
        }
        return std::make_unique<SimulatedReader>(device_);
    }

private:
    std::shared_ptr<SimulatedDevice> device_;
};

}  // namespace

SimulatedHidBackend::SimulatedHidBackend(QObject* parent) : HidBackend(parent) {}

SimulatedHidBackend::~SimulatedHidBackend() {
    std::vector<std::shared_ptr<SimulatedDevice>> devices;
    {
        std::lock_guard lock(mutex_);
        // The list is emptied under the lock, but the devices are unplugged outside it, since each
        // unplug joins a thread. Readers that still hold a device then get DeviceGone.
        devices.swap(devices_);
    }
    for (const auto& device : devices) {
        device->unplug();
    }
}

SimulatedDeviceSpec SimulatedHidBackend::meterSpec() {
    SimulatedDeviceSpec spec;
    spec.productName = std::string(MeterProductName);
    spec.vendorId = MeterVendorId;
    spec.productId = MeterProductId;
    spec.isMeter = true;
    return spec;
}

std::unique_ptr<SimulatedHidBackend> SimulatedHidBackend::withOneMeter(ForceProfile profile) {
    auto backend = std::make_unique<SimulatedHidBackend>();
    SimulatedDeviceSpec meter = meterSpec();
    meter.profile = profile;
    backend->plug(meter);
    return backend;
}

std::string SimulatedHidBackend::plug(const SimulatedDeviceSpec& spec) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        path = "sim:" + std::to_string(nextId_++);
    }
    auto device = std::make_shared<SimulatedDevice>(path, spec);
    device->start();
    {
        std::lock_guard lock(mutex_);
        // Listed before the notice is posted, so a receiver that enumerates on it finds the
        // device.
        devices_.push_back(std::move(device));
    }
    announceChange();
    return path;
}

void SimulatedHidBackend::unplug(const std::string& path) {
    std::shared_ptr<SimulatedDevice> device;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(devices_.begin(), devices_.end(),
                                     [&path](const auto& candidate) { return candidate->path() == path; });
        if (it == devices_.end()) {
            return;
        }
        // This copy keeps the device alive once it is off the list.
        device = *it;
        devices_.erase(it);
    }
    // Outside the lock: joining the generator must not hold up other callers of the backend.
    device->unplug();
    announceChange();
}

std::vector<std::vector<std::uint8_t>> SimulatedHidBackend::writtenReports(const std::string& path) const {
    const auto device = find(path);
    return device ? device->written() : std::vector<std::vector<std::uint8_t>>{};
}

MeterConfig SimulatedHidBackend::parameters(const std::string& path) const {
    const auto device = find(path);
    return device ? device->parameters() : MeterConfig{};
}

void SimulatedHidBackend::setParameters(const std::string& path, const MeterConfig& parameters) {
    if (const auto device = find(path)) {
        device->setParameters(parameters);
    }
}

void SimulatedHidBackend::injectInputReport(const std::string& path, std::vector<std::uint8_t> report) {
    if (const auto device = find(path)) {
        device->inject(std::move(report));
    }
}

bool SimulatedHidBackend::awaitBlockedReader(const std::string& path, std::chrono::milliseconds timeout) const {
    const auto device = find(path);
    return device && device->awaitBlockedReader(timeout);
}

void SimulatedHidBackend::setMeasurementsEnabled(const std::string& path, bool enabled) {
    if (const auto device = find(path)) {
        device->setMeasuring(enabled);
    }
}

std::vector<HidDeviceInfo> SimulatedHidBackend::enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<HidDeviceInfo> infos;
    infos.reserve(devices_.size());
    for (const auto& device : devices_) {
        infos.push_back(device->info());
    }
    return infos;
}

std::unique_ptr<HidConnection> SimulatedHidBackend::open(const HidDeviceInfo& info) {
    const auto device = find(info.path);
    if (!device || !device->spec().openable) {
        return nullptr;
    }
    return std::make_unique<SimulatedConnection>(device);
}

// Returns a shared pointer, so the caller can use the device after the backend's lock is released,
// even if another thread unplugs it meanwhile.
std::shared_ptr<SimulatedDevice> SimulatedHidBackend::find(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(devices_.begin(), devices_.end(), [&path](const auto& device) { return device->path() == path; });
    return it != devices_.end() ? *it : nullptr;
}

// A burst of plugs and unplugs gives one notice: the receiver enumerates afresh anyway.
void SimulatedHidBackend::announceChange() {
    // Of three plugs before the event loop runs, the first finds false and posts the notice; the
    // other two find true and return.
    if (changeAnnounced_.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a change made while receivers handle it posts a
            // notice of its own.
            changeAnnounced_ = false;
            Q_EMIT devicesChanged();
        },
        Qt::QueuedConnection);
}

}  // namespace tz::device
