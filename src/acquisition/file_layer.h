#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace tz::acquisition {

// The system calls the log file makes, behind one seam so that a test can put a medium that stalls or fails
// under it. Each call behaves as its POSIX namesake: -1 and errno on failure.
class FileLayer {
public:
    virtual ~FileLayer() = default;
    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual ssize_t write(int fd, const void* data, size_t size) = 0;
    virtual int fdatasync(int fd) = 0;
    virtual int fstat(int fd, struct stat* st) = 0;
    virtual off_t lseek(int fd, off_t offset, int whence) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    virtual int close(int fd) = 0;
    // Makes writes to a descriptor opened with AppendFlags() wait again as usual; nothing where opening
    // never waits.
    virtual void restoreBlocking(int fd) { system().restoreBlocking(fd); }

    // The flags the log is opened with: write-only, appending, created when missing, kept from programs
    // started later, and without waiting for a reader when the name is a FIFO nobody reads.
    [[nodiscard]] static int AppendFlags();

    // The operating system's own calls.
    [[nodiscard]] static FileLayer& system();
};

}  // namespace tz::acquisition
