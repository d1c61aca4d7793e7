#pragma once

// What both systems' user-file code says in the same words: the failures with their path, the size limits,
// a refused kind of file, and the byte-order mark Windows editors put before UTF-8.

#include "userfile/user_file.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tz::userfile::detail {

// "cannot VERB PATH: REASON", with the fault and the errno callers tell faults apart by.
[[nodiscard]] FileResult Failure(FileResult::Fault fault, int error, std::string_view verb, const std::string& path,
                                 std::string reason);

// A file read beyond its kind's limit.
[[nodiscard]] FileResult TooLargeFailure(const std::string& path, std::size_t limit);

// A folder, device or FIFO given for writing; `kind` says what it is ("it is a folder").
[[nodiscard]] FileResult NotWrittenFailure(const std::string& path, const std::string& kind);

// "512 MiB", "64 KiB", "100 bytes".
[[nodiscard]] std::string SizeText(std::size_t bytes);

// Takes a leading UTF-8 byte-order mark off `bytes`; true when there was one.
bool TakeByteOrderMark(std::string& bytes);

}  // namespace tz::userfile::detail
