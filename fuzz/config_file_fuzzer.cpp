// A configuration file for `tz480k config load/diff` of any content, as ParseConfigFile reads it after the
// file reader has taken off a byte-order mark. Every problem it reports must be safe to print on a terminal
// and of bounded length, and every value it accepts must be one the Settings page would write back as is.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/config_file.h"

namespace {

constexpr std::size_t MaxMessageLength = 1024;

bool SafeOnATerminal(std::string_view message) {
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const cli::ParsedConfigFile parsed = cli::ParseConfigFile(text);
    for (const cli::FileProblem& problem : parsed.problems) {
        if (problem.line < 0 || !SafeOnATerminal(problem.message) || problem.message.size() > MaxMessageLength) {
            std::abort();
        }
    }
    for (const auto& [parameter, line] : parsed.file.given) {
        if (line < 1 || cli::CheckValue(parsed.file.values, parameter).has_value()) {
            std::abort();
        }
    }
    return 0;
}
