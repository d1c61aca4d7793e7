#pragma once

#include "device/hid_backend.h"
#include "device/meter_model.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tz::device {

// A device to plug into the simulated backend.
struct SimulatedDeviceSpec {
    std::string productName;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    bool readWriteAccess = true;
    // A meter runs the meter model: it answers commands and sends measurements; any other device only
    // takes the reports written to it.
    bool isMeter = false;
    // A device that cannot be opened at all is still listed, as the system lists it.
    bool openable = true;
    // Both count the report ID byte; 0 stands for a length the device does not tell, and then the
    // connection gives no report lengths at all.
    std::size_t inputReportLength = 65;
    std::size_t outputReportLength = 65;
    // Whether a meter's measurement stream runs from the moment it is plugged in; tests that need the
    // traffic under their control start it paused and use setMeasurementsEnabled.
    bool measuring = true;
    // What force a meter measures.
    ForceProfile profile = ForceProfile::Cycle;
};

class SimulatedDevice;

// HID devices that live in memory, with a model of the meter behind those marked as meters. Selected by
// --simulate; also what the tests above the HID layer drive. The test and driver calls are thread-safe.
class SimulatedHidBackend : public HidBackend {
    Q_OBJECT
public:
    static constexpr std::string_view MeterProductName = "TZ480-K";
    static constexpr std::uint16_t MeterVendorId = 0x7A48;
    static constexpr std::uint16_t MeterProductId = 0x0480;
    // Reports waiting for a reader, per device; beyond it the oldest measurement makes room.
    static constexpr std::size_t InputQueueCapacity = 512;
    // A meter sends a measurement message every 10 ms.
    static constexpr int MeasurementIntervalMs = 10;

    explicit SimulatedHidBackend(QObject* parent = nullptr);
    ~SimulatedHidBackend() override;

    // A backend with the meter plugged in, with read and write access.
    [[nodiscard]] static std::unique_ptr<SimulatedHidBackend> withOneMeter(ForceProfile profile = ForceProfile::Cycle);
    [[nodiscard]] static SimulatedDeviceSpec meterSpec();

    // Plugs a device in and returns its path ("sim:1", "sim:2", ...; never reused). A meter starts from its
    // factory settings and with t = 0.
    std::string plug(const SimulatedDeviceSpec& spec);
    // Unplugs the device: its readers return -1, its connections stop writing. Unknown paths are ignored.
    void unplug(const std::string& path);

    // Every output report written to the device, whole (report ID included), in order.
    [[nodiscard]] std::vector<std::vector<std::uint8_t>> writtenReports(const std::string& path) const;
    // The meter's parameters; the factory settings for a path that is not a plugged meter.
    [[nodiscard]] MeterConfig parameters(const std::string& path) const;
    void setParameters(const std::string& path, const MeterConfig& parameters);
    // Queues an input report exactly as given, as if the device had sent it.
    void injectInputReport(const std::string& path, std::vector<std::uint8_t> report);
    // Waits until a reader of the device is blocked in read() waiting for a report, at most `timeout`;
    // false when none got there. Lets a test act at the moment a reader is known to be waiting.
    [[nodiscard]] bool awaitBlockedReader(const std::string& path, std::chrono::milliseconds timeout) const;
    // Pauses or resumes a meter's measurement stream; the meter's time runs on while paused.
    void setMeasurementsEnabled(const std::string& path, bool enabled);

    [[nodiscard]] std::vector<HidDeviceInfo> enumerate() override;
    [[nodiscard]] std::unique_ptr<HidConnection> open(const HidDeviceInfo& info) override;

private:
    [[nodiscard]] std::shared_ptr<SimulatedDevice> find(const std::string& path) const;
    void announceChange();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SimulatedDevice>> devices_;  // in plug order
    unsigned nextId_ = 1;
    std::atomic<bool> changeAnnounced_{false};
};

}  // namespace tz::device
