#include "acquisition/file_layer.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

namespace tz::acquisition {

namespace {

class SystemFiles final : public FileLayer {
public:
    // Binary: the records carry their own CR LF; the C library must not add another CR.
    int open(const char* path, int flags, mode_t) override {
        return ::_wopen(platform::WideText(path).c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        return ::_write(fd, data, static_cast<unsigned>(size > 0x40000000 ? 0x40000000 : size));
    }
    // FlushFileBuffers; a pipe or a console cannot be synced (EINVAL, as on Linux) and needs not be.
    int fdatasync(int fd) override {
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
        if (handle == INVALID_HANDLE_VALUE) {
            errno = EBADF;
            return -1;
        }
        if (::GetFileType(handle) != FILE_TYPE_DISK) {
            errno = EINVAL;
            return -1;
        }
        return ::_commit(fd);
    }
    int fstat(int fd, struct stat* st) override { return ::fstat(fd, st); }
    off_t lseek(int fd, off_t offset, int whence) override { return ::_lseeki64(fd, offset, whence); }
    int ftruncate(int fd, off_t length) override {
        const errno_t error = ::_chsize_s(fd, length);
        if (error != 0) {
            errno = error;
            return -1;
        }
        return 0;
    }
    int close(int fd) override { return ::_close(fd); }
    void restoreBlocking(int) override {}
};

}  // namespace

// Windows opens without waiting anyway; _O_NOINHERIT keeps the log from programs started later.
int FileLayer::AppendFlags() {
    return _O_WRONLY | _O_APPEND | _O_CREAT | _O_NOINHERIT;
}

FileLayer& FileLayer::system() {
    static SystemFiles files;
    return files;
}

}  // namespace tz::acquisition
