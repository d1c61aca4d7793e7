#pragma once

#include "acquisition/acquisition_state.h"
#include "acquisition/log_file.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tz::acquisition {

// Appends records to the log file the way the program does: the file is opened at the first record (and
// again at the first record after each close), every record is written to its end, and the file is closed
// right after the first record written once the periodic close request (state.LogCloseRequest) is up.
// Keeps state.LogFileOpen and state.LogCloseRequest. A record that finds no file that can be opened waits
// for the next one that opens (LogFile::hold), and a write that fails closes the file, so that the next
// record opens it afresh (a medium that came back, a folder made anew): an outage leaves no gap.
class LogAppender {
public:
    explicit LogAppender(AcquisitionState& state, FileLayer& files = FileLayer::system())
        : state_(state), file_(files) {}

    // Opens the file now, before the first record, so that a path that cannot be written shows at once.
    [[nodiscard]] LogFileResult open(const std::string& path);
    // Appends one record; reports the open, write or close that failed.
    [[nodiscard]] LogFileResult append(const std::string& path, std::string_view line);
    // Hands what is buffered to the operating system; a failure closes the file, as a failed append does.
    [[nodiscard]] LogFileResult flush();
    // Writes what is buffered, syncs and closes the file; clears both flags.
    [[nodiscard]] LogFileResult close();
    // At the end of a run: records that still wait for a file get one more try at `path`, then the file
    // is closed.
    [[nodiscard]] LogFileResult finish(const std::string& path);
    // Bytes of records waiting in the buffer; 0 right after a block has reached the file.
    [[nodiscard]] std::size_t buffered() const { return file_.buffered(); }
    // Records handed to the operating system so far.
    [[nodiscard]] std::uint64_t recordsWritten() const { return file_.recordsWritten(); }
    [[nodiscard]] bool isOpen() const { return file_.isOpen(); }

private:
    AcquisitionState& state_;
    LogFile file_;
};

}  // namespace tz::acquisition
