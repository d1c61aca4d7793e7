/*
 * Turns the shared reader's result into a FileText: a missing file sets both the flag and the
 * error, while other failures set only the error.
 */
#include "runs/user_file.h"

#include "userfile/user_file.h"

namespace tz::runs {

FileText ReadUserFile(const std::string& path, std::uintmax_t maxBytes) {
    userfile::ReadResult read = userfile::ReadUserFile(path, static_cast<std::size_t>(maxBytes));
    FileText result;
    result.missing = read.fault == userfile::FileResult::Fault::Missing;
    if (!read.ok()) {
        result.error = read.message;
        return result;
    }
    result.text = std::move(read.bytes);
    return result;
}

}  // namespace tz::runs
