/*
 * Gives tests a HID backend without hardware, with one traffic record per device path in which the
 * test and the reader thread meet. A connection gets its own copy of the device entry and a shared
 * pointer to the record, and passes that pointer on to the readers it opens. Fed reports wait in
 * the record's queue until read() takes them out; written reports go straight into it for the test
 * to inspect. The record's mutex covers its contents, while the device list and the path map have
 * no lock and belong to a single thread.
 */
#pragma once

#include "device/hid_backend.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace tz::test {

// A backend whose devices and traffic the test controls exactly: reports are fed by hand, and every
// output report written is recorded.
class FakeBackend : public device::HidBackend {
public:
    struct Device {
        device::HidDeviceInfo info;
        bool openable = true;
        bool access = true;
        // Both lengths count the report number byte, so 65 is 64 bytes of data; nullopt plays a
        // device whose lengths cannot be found out.
        std::optional<device::HidReportLengths> lengths = device::HidReportLengths{65, 65};
    };

    // Shared between the test, the connection and its reader.
    struct Traffic {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::vector<std::uint8_t>> inputs;
        std::vector<std::vector<std::uint8_t>> written;
        int readsTaken = 0;  // reports handed out by read()
        int readCalls = 0;   // calls of read(); the next call after a report means its hand-over is done
        bool gone = false;
        int failure = device::HidReportReader::DeviceGone;  // what read() returns once gone is set
        // Set just before read() returns the failure; atomic, so that a test can poll it without
        // taking the mutex.
        std::atomic<bool> failureReturned{false};
    };

    void add(Device d, bool signal = true) {
        traffic_.emplace(d.info.path, std::make_shared<Traffic>());
        devices_.push_back(std::move(d));
        if (signal) {
            Q_EMIT devicesChanged();
        }
    }
    void remove(const std::string& path) {
        vanish(path);
        Q_EMIT devicesChanged();
    }
    // The device leaves without the system telling: only its reader finds out.
    void vanish(const std::string& path) {
        std::erase_if(devices_, [&](const Device& d) { return d.info.path == path; });
        if (auto t = traffic_.find(path); t != traffic_.end()) {
            std::lock_guard lock(t->second->mutex);
            t->second->gone = true;
            t->second->changed.notify_all();
            traffic_.erase(t);
        }
    }
    // The device's reader fails with `failure` while the device stays listed.
    void failReads(const std::string& path, int failure) {
        auto t = traffic(path);
        std::lock_guard lock(t->mutex);
        // Set under the same lock as gone, so a reader that wakes up sees the matching code; gone
        // is not reset, so later reads on this record fail too.
        t->failure = failure;
        t->gone = true;
        t->changed.notify_all();
    }
    void deviceGone() override {
        ++goneRequests;
        HidBackend::deviceGone();
    }
    int goneRequests = 0;
    // Throws std::out_of_range once the path has vanished, so a test that watches a leaving device
    // takes the pointer beforehand.
    std::shared_ptr<Traffic> traffic(const std::string& path) { return traffic_.at(path); }
    void feed(const std::string& path, std::vector<std::uint8_t> report) {
        auto t = traffic(path);
        std::lock_guard lock(t->mutex);
        t->inputs.push_back(std::move(report));
        t->changed.notify_all();
    }
    std::vector<std::vector<std::uint8_t>> written(const std::string& path) {
        auto t = traffic(path);
        std::lock_guard lock(t->mutex);
        return t->written;
    }
    int opens = 0;

    std::vector<device::HidDeviceInfo> enumerate() override {
        std::vector<device::HidDeviceInfo> list;
        for (const auto& d : devices_) {
            list.push_back(d.info);
        }
        return list;
    }

    // Null means not listed or not openable, and is not counted in opens; a device without access
    // still opens, and its connection then refuses writes and readers.
    std::unique_ptr<device::HidConnection> open(const device::HidDeviceInfo& info) override {
        for (const auto& d : devices_) {
            if (d.info == info && d.openable) {
                ++opens;
                return std::make_unique<Connection>(d, traffic_.at(d.info.path));
            }
        }
        return nullptr;
    }

private:
    class Reader : public device::HidReportReader {
    public:
        explicit Reader(std::shared_ptr<Traffic> t) : t_(std::move(t)) {}
        int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
            std::unique_lock lock(t_->mutex);
            ++t_->readCalls;
            // Wakes a test that waits on readCalls before this call itself goes to sleep.
            t_->changed.notify_all();
            t_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return !t_->inputs.empty() || t_->gone; });
            // Checked before the queue: reports still waiting when the device goes are not
            // delivered.
            if (t_->gone) {
                t_->failureReturned = true;
                return t_->failure;
            }
            if (t_->inputs.empty()) {
                return 0;
            }
            auto report = std::move(t_->inputs.front());
            t_->inputs.pop_front();
            ++t_->readsTaken;
            t_->changed.notify_all();
            // A report longer than the buffer is cut: 65 bytes into a buffer of 8 give 8, and the
            // rest is lost.
            const std::size_t n = std::min(report.size(), buffer.size());
            std::copy_n(report.begin(), n, buffer.begin());
            return static_cast<int>(n);
        }

    private:
        std::shared_ptr<Traffic> t_;
    };

    class Connection : public device::HidConnection {
    public:
        Connection(Device d, std::shared_ptr<Traffic> t) : d_(std::move(d)), t_(std::move(t)) {}
        bool hasReadWriteAccess() const override { return d_.access; }
        std::optional<device::HidReportLengths> reportLengths() override { return d_.lengths; }
        bool writeReport(std::span<const std::uint8_t> report) override {
            if (!d_.access) {
                return false;
            }
            std::lock_guard lock(t_->mutex);
            t_->written.emplace_back(report.begin(), report.end());
            return true;
        }
        std::unique_ptr<device::HidReportReader> openReader() override {
            return d_.access ? std::make_unique<Reader>(t_) : nullptr;
        }

    private:
        Device d_;
        std::shared_ptr<Traffic> t_;
    };

    std::vector<Device> devices_;
    std::map<std::string, std::shared_ptr<Traffic>> traffic_;
};

inline FakeBackend::Device fakeDevice(const std::string& path, const std::string& name, bool access = true) {
    // The instance is derived from the path, so "m" gives "m#1" and different paths have different
    // instances.
    return FakeBackend::Device{device::HidDeviceInfo{path, name, 0x04D8, 0xF00D, path + "#1"}, true, access,
                               device::HidReportLengths{65, 65}};
}

}  // namespace tz::test
