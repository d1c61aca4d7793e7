#include "acquisition/file_layer.h"

#include <fcntl.h>
#include <unistd.h>

namespace tz::acquisition {

namespace {

class SystemFiles final : public FileLayer {
public:
    int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
    ssize_t write(int fd, const void* data, size_t size) override { return ::write(fd, data, size); }
    int fdatasync(int fd) override { return ::fdatasync(fd); }
    int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
    off_t lseek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
    int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
    int close(int fd) override { return ::close(fd); }
    void restoreBlocking(int fd) override { (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }
};

}  // namespace

// O_NONBLOCK: a FIFO that no program reads fails at once (ENXIO) instead of blocking the open until a
// reader comes; the writes afterwards block as usual (restoreBlocking).
int FileLayer::AppendFlags() {
    return O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
}

FileLayer& FileLayer::system() {
    static SystemFiles files;
    return files;
}

}  // namespace tz::acquisition
