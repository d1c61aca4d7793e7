/*
 * Builds the failure results and small text pieces that the user-file code shares. The specific
 * failures go through Failure, which fills the fault, the errno, the bare reason and the full
 * message together, so the two texts agree.
 */
#include "userfile/failure_text.h"

#include <array>
#include <cerrno>
#include <cstdio>

namespace tz::userfile::detail {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

FileResult Failure(FileResult::Fault fault, int error, std::string_view verb, const std::string& path,
                   std::string reason) {
    FileResult result;
    result.fault = fault;
    result.error = error;
    // The message copies the reason, so it must be built before the reason is moved away below.
    result.message = "cannot " + std::string(verb) + ' ' + path + ": " + reason;
    result.reason = std::move(reason);
    return result;
}

FileResult TooLargeFailure(const std::string& path, std::size_t limit) {
    return Failure(FileResult::Fault::TooLarge, EFBIG, "read", path,
                   "it is larger than " + SizeText(limit) + ", too large for this kind of file");
}

FileResult NotWrittenFailure(const std::string& path, const std::string& kind) {
    return Failure(FileResult::Fault::NotRegular, 0, "write", path, kind + "; only a regular file is written");
}

std::string SizeText(std::size_t bytes) {
    std::array<char, 32> text{};
    // Only exact multiples move to a larger unit, so nothing is rounded: 1572864 bytes gives "1536
    // KiB" and 1025 gives "1025 bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) {
        std::snprintf(text.data(), text.size(), "%zu MiB", bytes / (1024 * 1024));
    } else if (bytes >= 1024 && bytes % 1024 == 0) {
        std::snprintf(text.data(), text.size(), "%zu KiB", bytes / 1024);
    } else {
        std::snprintf(text.data(), text.size(), "%zu bytes", bytes);
    }
    return text.data();
}

bool TakeByteOrderMark(std::string& bytes) {
    // substr stops at the end of a shorter text, so an empty file just compares unequal.
    if (std::string_view(bytes).substr(0, ByteOrderMark.size()) != ByteOrderMark) {
        return false;
    }
    bytes.erase(0, ByteOrderMark.size());
    return true;
}

}  // namespace tz::userfile::detail
