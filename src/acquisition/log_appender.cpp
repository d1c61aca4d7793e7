/*
 * Opens the log on demand for each append and closes it on a fault or on request. LogFileOpen in
 * the shared state decides whether an open is attempted, and close() resets it.
 */
#include "acquisition/log_appender.h"

namespace tz::acquisition {

LogFileResult LogAppender::open(const std::string& path) {
    if (state_.LogFileOpen != 0) {
        return {};
    }
    if (path.empty()) {
        return {LogFileResult::Fault::Open, 0};
    }
    const LogFileResult opened = file_.open(path);
    if (opened.ok()) {
        state_.LogFileOpen = 1;
    }
    return opened;
}

LogFileResult LogAppender::append(const std::string& path, std::string_view line) {
    if (const LogFileResult opened = open(path); !opened.ok()) {
        // The line is handed to the file object to hold, so finish() can try the open once more
        // for what is still buffered.
        file_.hold(line);
        return opened;
    }
    const LogFileResult written = file_.write(line);
    if (!written.ok()) {
        (void)close();
        // Reports the write's fault, not the close's; the next append opens the file again.
        return written;
    }
    if (state_.LogCloseRequest == 1) {
        return close();
    }
    return {};
}

LogFileResult LogAppender::flush() {
    if (!file_.isOpen()) {
        return {};
    }
    const LogFileResult flushed = file_.flush();
    if (!flushed.ok()) {
        (void)close();
    }
    return flushed;
}

LogFileResult LogAppender::close() {
    const LogFileResult closed = file_.close();
    // Both flags are cleared even when closing failed, so a request is served once.
    state_.LogFileOpen = 0;
    state_.LogCloseRequest = 0;
    return closed;
}

LogFileResult LogAppender::finish(const std::string& path) {
    if (!file_.isOpen() && file_.buffered() > 0) {
        if (const LogFileResult opened = open(path); !opened.ok()) {
            return opened;
        }
    }
    return close();
}

}  // namespace tz::acquisition
