#pragma once

#include "acquisition/file_layer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tz::test {

// The operating system's file calls, with a medium that can be made to stall writes and syncs (held until
// released, or for a fixed time) or to fail syncs, as a USB stick or a network share does.
class StallingFiles : public acquisition::FileLayer {
public:
    // Every write and sync from now on waits `stall` (when positive) or until release().
    void hold(std::chrono::milliseconds stall = std::chrono::milliseconds(0)) {
        std::lock_guard lock(mutex_);
        held_ = true;
        stall_ = stall;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    // Whether a write or sync is waiting in the medium right now.
    [[nodiscard]] bool stalling() const { return stalling_.load(); }
    // Waits until a call is held in the medium.
    bool awaitStall(std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!stalling_.load()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::atomic<int> syncs{0};
    std::atomic<int> writes{0};
    std::atomic<int> failSyncsWith{0};  // errno of the syncs that fail; 0: they succeed

    int open(const char* path, int flags, mode_t mode) override {
        return acquisition::FileLayer::system().open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        wait();
        ++writes;
        return acquisition::FileLayer::system().write(fd, data, size);
    }
    int fdatasync(int fd) override {
        wait();
        ++syncs;
        if (const int error = failSyncsWith.load()) {
            errno = error;
            return -1;
        }
        return acquisition::FileLayer::system().fdatasync(fd);
    }
    int fstat(int fd, struct stat* st) override { return acquisition::FileLayer::system().fstat(fd, st); }
    off_t lseek(int fd, off_t offset, int whence) override {
        return acquisition::FileLayer::system().lseek(fd, offset, whence);
    }
    int ftruncate(int fd, off_t length) override { return acquisition::FileLayer::system().ftruncate(fd, length); }
    int close(int fd) override { return acquisition::FileLayer::system().close(fd); }

private:
    void wait() {
        std::unique_lock lock(mutex_);
        if (!held_) {
            return;
        }
        stalling_ = true;
        if (stall_.count() > 0) {
            changed_.wait_for(lock, stall_, [&] { return !held_; });
        } else {
            changed_.wait(lock, [&] { return !held_; });
        }
        stalling_ = false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::chrono::milliseconds stall_{0};
    std::atomic<bool> stalling_{false};
};

}  // namespace tz::test
