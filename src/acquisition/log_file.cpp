#include "acquisition/log_file.h"

#include "platform/error_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace tz::acquisition {

std::string WithCsvExtension(std::string name) {
    constexpr std::string_view CsvExtension = ".csv";
    const std::size_t dot = name.rfind('.');
    const std::size_t separator = name.find_last_of("/\\:");
    const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    if (!hasExtension || std::string_view(name).substr(dot) != CsvExtension) {
        name += CsvExtension;
    }
    return name;
}

std::string SystemErrorText(int error) {
    return platform::ErrnoText(error);
}

LogFile::~LogFile() {
    (void)close();
}

LogFileResult LogFile::open(const std::string& path) {
    if (isOpen()) {
        (void)close();
    }
    // Not created executable: 0666 less the user's umask, as text files are.
    fd_ = files_.open(path.c_str(), FileLayer::AppendFlags(), 0666);
    if (fd_ < 0) {
        return {LogFileResult::Fault::Open, errno};
    }
    files_.restoreBlocking(fd_);
    buffer_.reserve(BufferSize);
    return {};
}

LogFileResult LogFile::write(std::string_view record) {
    if (!isOpen()) {
        return {LogFileResult::Fault::Write, EBADF};
    }
    buffer_.append(record);
    if (buffer_.size() >= BufferSize) {
        return flush();
    }
    return {};
}

void LogFile::hold(std::string_view record) {
    buffer_.append(record);
    keepPendingWithinLimit();
}

LogFileResult LogFile::flush() {
    if (!isOpen()) {
        return buffer_.empty() ? LogFileResult{} : LogFileResult{LogFileResult::Fault::Write, EBADF};
    }
    std::size_t done = 0;
    const auto countWritten = [&](std::size_t whole) {
        recordsWritten_ += static_cast<std::uint64_t>(std::count(buffer_.begin(), buffer_.begin() + whole, '\n'));
    };
    while (done < buffer_.size()) {
        const ssize_t n = files_.write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        const int error = errno;
        // Take a torn record off the end again (everything after the last complete line of this block), so
        // the file holds whole records only and the record is written whole at the next try.
        const std::size_t lastLineEnd = buffer_.rfind('\n', done == 0 ? 0 : done - 1);
        std::size_t inFile = (done == 0 || lastLineEnd == std::string::npos) ? 0 : lastLineEnd + 1;
        if (done > inFile) {
            const off_t end = files_.lseek(fd_, 0, SEEK_END);
            if (end < 0 || files_.ftruncate(fd_, end - static_cast<off_t>(done - inFile)) != 0) {
                inFile = done;  // the piece stays in the file; the rest of its record follows it next time
            }
        }
        countWritten(inFile);
        buffer_.erase(0, inFile);
        keepPendingWithinLimit();
        return {LogFileResult::Fault::Write, error};
    }
    countWritten(buffer_.size());
    buffer_.clear();
    return {};
}

LogFileResult LogFile::close() {
    if (!isOpen()) {
        return {};
    }
    LogFileResult result = flush();
    // The periodic close is where the records become durable: a power cut after it loses none of them.
    // A pipe or a terminal cannot be synced (EINVAL) and needs not be.
    if (result.ok() && files_.fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        result = {LogFileResult::Fault::Write, errno};
    }
    struct stat st {};
    if (result.ok() && files_.fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
        result = {LogFileResult::Fault::Removed, ENOENT};
    }
    // Linux closes the descriptor even when close reports an error, so it is never retried.
    if (files_.close(fd_) != 0 && result.ok() && errno != EINTR) {
        result = {LogFileResult::Fault::Write, errno};
    }
    fd_ = -1;
    return result;
}

void LogFile::keepPendingWithinLimit() {
    if (buffer_.size() <= MaxPending) {
        return;
    }
    // The oldest whole records go first; what stays starts at the beginning of a record.
    const std::size_t cut = buffer_.find('\n', buffer_.size() - MaxPending - 1);
    buffer_.erase(0, cut == std::string::npos ? buffer_.size() : cut + 1);
}

}  // namespace tz::acquisition
