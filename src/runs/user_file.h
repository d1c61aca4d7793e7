#pragma once

#include <cstdint>
#include <string>

namespace tz::runs {

// A file a user has named, read through the shared reader of user files: only a regular file is taken (a
// FIFO, a device or a folder is refused without waiting on it), and no more than `maxBytes` of it.
struct FileText {
    std::string text;
    std::string error;     // empty when the text is all there
    bool missing = false;  // there is no such file
    [[nodiscard]] bool ok() const { return error.empty(); }
};

[[nodiscard]] FileText ReadUserFile(const std::string& path, std::uintmax_t maxBytes);

// Appends `text` through the shared writer of user files: `header` first when the file is new or empty, a
// line end first when its last line was cut. Empty on success, else what went wrong.
[[nodiscard]] std::string AppendUserFile(const std::string& path, const std::string& header, const std::string& text);

}  // namespace tz::runs
