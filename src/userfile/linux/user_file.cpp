#include "userfile/user_file.h"

#include "userfile/failure_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

namespace tz::userfile {

using detail::Failure;

namespace {

constexpr int MaxLinkHops = 40;  // as the kernel allows before ELOOP
constexpr int TempNameAttempts = 16;
constexpr std::size_t ReadChunk = 64 * 1024;

std::string SystemText(int error) {
    return std::strerror(error);
}

FileResult SystemFailure(std::string_view verb, const std::string& path, int error) {
    return Failure(FileResult::Fault::System, error, verb, path, SystemText(error));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    // Closes and reports the close's own error (NFS and full disks report late).
    [[nodiscard]] int close() {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            (void)::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// The file a chain of symbolic links ends at; the path itself when it is no link. A link that leads
// nowhere gives the path the file would have.
std::optional<std::string> FollowLinks(std::string path, int& error) {
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return path;
            }
            error = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(status.st_mode)) {
            return path;
        }
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            error = errno;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        path = !target.empty() && target.front() == '/' ? target : FolderOf(path) + '/' + target;
    }
    error = ELOOP;
    return std::nullopt;
}

bool WriteAll(int fd, std::string_view bytes, int& error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new file beside the target, created exclusively so that nothing someone else made is taken over.
int CreateTemporary(const std::string& target, mode_t mode, std::string& temporaryPath) {
    std::random_device seed;
    std::uniform_int_distribution<unsigned> random;
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
        std::array<char, 16> suffix{};
        std::snprintf(suffix.data(), suffix.size(), "%08x", random(seed));
        temporaryPath = FolderOf(target) + "/." + NameOf(target) + '.' + suffix.data() + ".tmp";
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string KindText(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return "it is a folder";
        case S_IFCHR:
            return "it is a character device";
        case S_IFBLK:
            return "it is a block device";
        case S_IFIFO:
            return "it is a FIFO (named pipe)";
        case S_IFSOCK:
            return "it is a socket";
        default:
            return "it is not a regular file";
    }
}

namespace {

// Opens a regular file for reading without waiting on anything else the path may name; fills `status`.
FileResult OpenForReading(const std::string& path, FileDescriptor& fd, struct stat& status) {
    // Looked at before opening: opening a device may act on it (a serial line, a tape), and a FIFO is
    // not what a file name given for reading means.
    if (::stat(path.c_str(), &status) != 0) {
        const int error = errno;
        return error == ENOENT ? Failure(FileResult::Fault::Missing, error, "read", path, SystemText(error))
                               : SystemFailure("read", path, error);
    }
    if (!S_ISREG(status.st_mode)) {
        return Failure(FileResult::Fault::NotRegular, 0, "read", path, KindText(status.st_mode));
    }
    // O_NONBLOCK: should the file have been swapped for a FIFO meanwhile, the open does not wait for a
    // writer.
    fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        return SystemFailure("read", path, errno);
    }
    if (::fstat(fd.get(), &status) != 0) {
        return SystemFailure("read", path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        fd.reset();
        return Failure(FileResult::Fault::NotRegular, 0, "read", path, KindText(status.st_mode));
    }
    return {};
}

}  // namespace

ReadResult ReadUserFile(const std::string& path, std::size_t limit) {
    ReadResult result;
    const auto fail = [&](FileResult failure) {
        static_cast<FileResult&>(result) = std::move(failure);
        return result;
    };
    struct stat status {};
    FileDescriptor fd;
    if (FileResult opened = OpenForReading(path, fd, status); !opened.ok()) {
        return fail(std::move(opened));
    }
    const auto tooLarge = [&] { return fail(detail::TooLargeFailure(path, limit)); };
    if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > limit) {
        return tooLarge();
    }
    // Read up to one byte beyond the limit: files in /proc and files still growing tell no true size.
    result.bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, ReadChunk> chunk{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(SystemFailure("read", path, errno));
        }
        if (n == 0) {
            break;
        }
        result.bytes.append(chunk.data(), static_cast<std::size_t>(n));
        if (result.bytes.size() > limit) {
            result.bytes.clear();
            return tooLarge();
        }
    }
    result.byteOrderMark = detail::TakeByteOrderMark(result.bytes);
    return result;
}

FileResult WriteUserFile(const std::string& path, std::string_view bytes) {
    int error = 0;
    const std::optional<std::string> target = FollowLinks(path, error);
    if (!target) {
        return SystemFailure("write", path, error);
    }
    struct stat status {};
    const bool exists = ::lstat(target->c_str(), &status) == 0;
    if (!exists && errno != ENOENT) {
        return SystemFailure("write", path, errno);
    }
    if (exists && !S_ISREG(status.st_mode)) {
        return detail::NotWrittenFailure(path, KindText(status.st_mode));
    }
    if (exists) {
        // The rename below would replace a read-only file as readily as any other; the system's own
        // rules (mode bits, read-only mounts, root) decide, as for `>` in the shell. The file is
        // regular, so opening it has no side effect; nothing is truncated.
        FileDescriptor probe(::open(target->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
        if (probe.get() < 0) {
            return SystemFailure("write", path, errno);
        }
    }

    std::string temporaryPath;
    // A new file gets 0666 less the umask, as the shell would create it; an existing one keeps its mode.
    FileDescriptor fd(CreateTemporary(*target, exists ? 0600 : 0666, temporaryPath));
    if (fd.get() < 0) {
        return SystemFailure("write", path, errno);
    }
    const auto abandon = [&](int failure) {
        fd.reset();
        (void)::unlink(temporaryPath.c_str());
        return SystemFailure("write", path, failure);
    };
    if (exists) {
        // Only root may give a file away; for anyone else the new file is theirs, as an editor's would be.
        (void)::fchown(fd.get(), status.st_uid, status.st_gid);
        if (::fchmod(fd.get(), status.st_mode & 07777) != 0) {
            return abandon(errno);
        }
    }
    if (!WriteAll(fd.get(), bytes, error)) {
        return abandon(error);
    }
    // Synced before the rename: after a crash the name holds either the old or the whole new content.
    if (::fsync(fd.get()) != 0) {
        return abandon(errno);
    }
    if (const int closeError = fd.close(); closeError != 0) {
        (void)::unlink(temporaryPath.c_str());
        return SystemFailure("write", path, closeError);
    }
    if (::rename(temporaryPath.c_str(), target->c_str()) != 0) {
        const int renameError = errno;
        (void)::unlink(temporaryPath.c_str());
        return SystemFailure("write", path, renameError);
    }
    // The rename itself reaches the disk with the folder.
    FileDescriptor folder(::open(FolderOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        (void)::fsync(folder.get());
    }
    return {};
}

FileResult AppendUserFile(const std::string& path, std::string_view header, std::string_view bytes) {
    // Looked at before opening, as for reading: opening a FIFO for writing would wait for a reader, and
    // opening a device may act on it.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return detail::NotWrittenFailure(path, KindText(status.st_mode));
    }
    // Read access tells whether the last line is whole; a file the user may only write is appended to as
    // it stands.
    constexpr int Flags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor fd(::open(path.c_str(), O_RDWR | Flags, 0666));
    bool readable = true;
    if (fd.get() < 0 && errno == EACCES) {
        fd.reset(::open(path.c_str(), O_WRONLY | Flags, 0666));
        readable = false;
    }
    if (fd.get() < 0) {
        return SystemFailure("write", path, errno);
    }
    if (::fstat(fd.get(), &status) != 0) {
        return SystemFailure("write", path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return detail::NotWrittenFailure(path, KindText(status.st_mode));
    }
    std::string start;
    if (status.st_size == 0) {
        start = header;
    } else if (readable) {
        char last = '\n';
        if (::pread(fd.get(), &last, 1, status.st_size - 1) == 1 && last != '\n') {
            start = "\r\n";
        }
    }
    int error = 0;
    if ((!start.empty() && !WriteAll(fd.get(), start, error)) || !WriteAll(fd.get(), bytes, error)) {
        // A disk that filled up half-way leaves no half line behind.
        (void)::ftruncate(fd.get(), status.st_size);
        return SystemFailure("write", path, error);
    }
    if (const int closeError = fd.close(); closeError != 0) {
        return SystemFailure("write", path, closeError);
    }
    return {};
}

}  // namespace tz::userfile

namespace tz::userfile {

struct UserFileReader::Open {
    FileDescriptor fd;
};

UserFileReader::UserFileReader() = default;
UserFileReader::~UserFileReader() = default;

FileResult UserFileReader::open(const std::string& path) {
    path_ = path;
    open_ = std::make_unique<Open>();
    struct stat status {};
    FileResult result = OpenForReading(path, open_->fd, status);
    if (!result.ok()) {
        open_.reset();
        return result;
    }
    size_ = static_cast<std::uintmax_t>(status.st_size);
    return result;
}

std::uintmax_t UserFileReader::currentSize() {
    struct stat status {};
    if (open_ && ::fstat(open_->fd.get(), &status) == 0 && status.st_size >= 0) {
        size_ = static_cast<std::uintmax_t>(status.st_size);
    }
    return size_;
}

std::size_t UserFileReader::read(char* into, std::size_t capacity, FileResult& error) {
    if (!open_) {
        return 0;
    }
    for (;;) {
        const ssize_t n = ::read(open_->fd.get(), into, capacity);
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            error = SystemFailure("read", path_, errno);
            return 0;
        }
    }
}

}  // namespace tz::userfile
