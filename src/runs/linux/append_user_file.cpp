#include "runs/user_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tz::runs {

namespace {

std::string SystemText(int error) {
    return std::strerror(error);
}

// Opens without waiting on a FIFO or a device, then keeps only a regular file.
int OpenRegular(const std::string& path, int flags, std::string& error) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot open " + path + ": " + SystemText(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? path + " is a folder, not a file" : path + " is not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The shared writer replaces whole files; a runs file grows by one line per run, and a crash must not cost
// the lines before, so it is appended to here, with the same refusals.
std::string AppendUserFile(const std::string& path, const std::string& header, const std::string& text) {
    std::string error;
    const int fd = OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, error);
    if (fd < 0) {
        return error;
    }
    struct stat st {};
    ::fstat(fd, &st);
    const bool ok = (st.st_size != 0 || header.empty() || WriteAll(fd, header)) && WriteAll(fd, text);
    const int writeError = errno;
    if (!ok) {
        ::close(fd);
        return "cannot write " + path + ": " + SystemText(writeError);
    }
    if (::close(fd) != 0) {
        return "cannot write " + path + ": " + SystemText(errno);
    }
    return {};
}

}  // namespace tz::runs
