/*
 * Converts meter configurations to and from the text of a KEY=VALUE file, and compares, merges and
 * describes their values. Reading goes line by line through ParseConfigFile, which hands each
 * value to ReadValue; that checks it and stores it in a MeterConfig, while the list of given
 * parameters records which fields count. FileValueText is the opposite direction and serves the
 * file writer, the page values and CheckValue alike. The parameter's holder decides in nearly
 * every function how a value is read, written or compared, so a new kind of holder has to be
 * considered in each switch.
 */
#include "cli/config_file.h"

#include "config/save_commands.h"
#include "device/protocol.h"
#include "userfile/shown_text.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <sstream>

namespace tz::cli {

namespace {

using config::Holder;
using config::MeterConfig;
using config::Parameter;

// The values a list or BEP takes, from the first to the last.
struct ItemRange {
    int first;
    int last;
};
// Lists count from 0 and addresses from 1: a list of 4 items takes 0 to 3, while an address list
// takes 1 up to its item count. Number boxes would fall into the default too, but ReadValue deals
// with them before asking for a range.
ItemRange RangeOf(Parameter p) {
    const auto& info = config::Info(p);
    switch (info.holder) {
        case Holder::AddressList:
            return {1, info.items};
        case Holder::CheckBox:
            return {0, 1};
        default:
            return {0, info.items - 1};
    }
}

// Gives an empty text when the parameter has no item texts, and "no such item" when it has some
// but the number lies outside them, as a byte read from a meter may.
std::string ItemMeaning(Parameter p, int item) {
    const auto& texts = config::Info(p).itemTexts;
    if (texts.empty()) {
        return "";
    }
    return item >= 0 && item < static_cast<int>(texts.size()) ? std::string(texts[static_cast<std::size_t>(item)])
                                                              : std::string("no such item");
}

// The values a parameter takes, for the file's comments and the messages.
std::string AllowedText(Parameter p) {
    const auto& info = config::Info(p);
    switch (info.holder) {
        case Holder::NumberBox:
            return "-99999 to 999999";
        case Holder::WholeNumberBox:
            return "a whole number from 1 to 999999";
        case Holder::CheckBox:
            return "0 off, 1 on";
        case Holder::AddressList:
            // The bound is written out here, whereas RangeOf takes it from info.items; both must
            // agree for the refusal message to be true.
            return "1 to 99";
        case Holder::List:
            break;
    }
    if (info.helpNamesItems) {
        std::string text;
        for (int item = 0; item < info.items; ++item) {
            text += (item ? ", " : "") + std::to_string(item) + ' ' + ItemMeaning(p, item);
        }
        return text;
    }
    return "0 to " + std::to_string(info.items - 1);
}

// Strips spaces and tabs only. A carriage return would stop it, which is why ParseConfigFile
// removes that first.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Folds only A to Z, so the result does not depend on the locale. Comparing the sizes first keeps
// the index valid for both texts.
bool SameLetters(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string KeyList() {
    std::string keys;
    for (const auto& info : config::Parameters) {
        keys += (keys.empty() ? "" : ", ") + std::string(info.mnemonic);
    }
    return keys;
}

// Accepts a number only if it fills the whole text: "12" gives 12, "12x" and an empty text give
// nothing. The plus sign is skipped by hand because from_chars does not accept one.
std::optional<int> ParseWhole(std::string_view text) {
    int value = 0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') {
        ++begin;
    }
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || begin == end) {
        return std::nullopt;
    }
    return value;
}

// Reads one value into `into`; the problem when the Settings page would not write it as given.
std::optional<std::string> ReadValue(Parameter p, std::string_view text, MeterConfig& into) {
    const auto& info = config::Info(p);
    const std::string name(info.mnemonic);
    const std::string shown = userfile::ShownText(text);
    const std::string quoted = "'" + shown + "'";
    if (config::IsNumberBox(p)) {
        const auto typed = numtext::ReadDecimal(text, FileSeparators());
        if (!typed) {
            return name + " = " + quoted + " is not a number" +
                   (text.find(',') != std::string_view::npos ? " (the decimal separator in this file is a point)" : "");
        }
        const bool whole = info.holder == Holder::WholeNumberBox;
        const float lowest = whole ? config::RangeLowest : config::NumberLowest;
        // The FLT_MAX test stands before the casts because converting a number beyond float's
        // range is undefined. The limits are then compared with the rounded float, which is the
        // value that gets stored.
        if (!config::ValidateNumberBox(p, text, 0, FileSeparators()) || std::fabs(*typed) > FLT_MAX ||
            static_cast<float>(*typed) > config::NumberHighest || static_cast<float>(*typed) < lowest) {
            return name + " = " + shown + " is out of range: " + AllowedText(p);
        }
        const float single = static_cast<float>(*typed);
        // 2.5 truncates to 2, differs and is refused; 2.0 stays equal and passes.
        if (whole && std::trunc(single) != single) {
            return name + " = " + shown + " is not " + AllowedText(p);
        }
        device::SetNumber(into, p, single);
        return std::nullopt;
    }
    const auto value = ParseWhole(text);
    const ItemRange range = RangeOf(p);
    if (!value || *value < range.first || *value > range.last) {
        return name + " = " + quoted + " is not one of " + AllowedText(p);
    }
    // Reached only after the range check, so a refused value leaves the configuration untouched.
    device::SetByte(into, p, *value);
    return std::nullopt;
}

}  // namespace

// Fixed separators, independent of the ones the commands use for display, so a file written on one
// system reads the same on another.
const numtext::Separators& FileSeparators() {
    static const numtext::Separators separators{".", ","};
    return separators;
}

// For the whole number and the check box the fields trA and BEP are read by name, whatever p is.
// This holds as long as one parameter each has these holders.
std::string FileValueText(const MeterConfig& values, Parameter p) {
    switch (config::Info(p).holder) {
        case Holder::NumberBox: {
            std::array<char, 64> text{};
            const float value = device::NumberOf(values, p);
            // Without a precision, to_chars writes the fewest digits that still identify the
            // float: 0.1f becomes 0.1, not 0.100000001. The fixed format keeps exponents out of
            // the file.
            const auto [end, error] =
                std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
            if (error != std::errc()) {
                return std::to_string(value);
            }
            return std::string(text.data(), end);
        }
        case Holder::WholeNumberBox:
            return std::to_string(values.trA);
        case Holder::CheckBox:
            return values.BEP != 0 ? "1" : "0";
        case Holder::List:
        case Holder::AddressList:
            break;
    }
    return std::to_string(config::ListByte(values, p));
}

// A check box counts any nonzero byte as on. Numbers and addresses speak for themselves and get an
// empty text.
std::string ValueMeaning(const MeterConfig& values, Parameter p) {
    switch (config::Info(p).holder) {
        case Holder::CheckBox:
            return ItemMeaning(p, device::ByteOf(values, p) != 0 ? 1 : 0);
        case Holder::List:
            return ItemMeaning(p, device::ByteOf(values, p));
        default:
            return "";
    }
}

// Writes every parameter, each under a comment with its allowed values. The comment lines start
// with a semicolon, which ParseConfigFile skips, so the result can be loaded as it is.
std::string WriteConfigFile(const MeterConfig& values, std::string_view firmwareText) {
    std::ostringstream text;
    text << "; TZ480K meter configuration, written by tz480k\n"
         << "; firmware version " << firmwareText << '\n'
         << "; KEY=VALUE, the key being the parameter's mnemonic; numbers with a point as the decimal "
            "separator.\n"
         << "; When the file is loaded, parameters left out keep the meter's value.\n\n"
         << '[' << ConfigSection << "]\n";
    for (const auto& info : config::Parameters) {
        text << "; " << info.number << ' ' << info.mnemonic << ": " << info.meaning << " (" << AllowedText(info.id)
             << ")\n"
             << info.mnemonic << '=' << FileValueText(values, info.id) << '\n';
    }
    return text.str();
}

bool ConfigFile::sets(Parameter p) const {
    for (const auto& [parameter, line] : given) {
        if (parameter == p) {
            return true;
        }
    }
    return false;
}

// Collects the problems of all lines instead of stopping at the first. A refused line adds nothing
// to the given list, so the file's values are meaningful only for parameters listed there.
ParsedConfigFile ParseConfigFile(std::string_view text) {
    ParsedConfigFile parsed;
    // Starts out false, so keys ahead of any section header are accepted.
    bool inOtherSection = false;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a further line break the rest becomes empty and ends the loop; a break at the
        // very end of the file adds no extra line.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = Trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        const auto problem = [&](std::string message) { parsed.problems.push_back({lineNumber, std::move(message)}); };
        if (line.front() == '[') {
            // A header without its closing bracket gets an empty name. Taking two from the size
            // cannot underflow, since a line that starts with one bracket and ends with the other
            // has at least two characters.
            const std::string_view name = line.back() == ']' ? Trimmed(line.substr(1, line.size() - 2)) : "";
            inOtherSection = !SameLetters(name, ConfigSection);
            if (inOtherSection) {
                problem("unknown section " + userfile::ShownText(line) + "; the parameters go in [" +
                        std::string(ConfigSection) + "]");
            }
            continue;
        }
        // Lines of an unknown section pass without a message of their own, as its header has
        // already been reported. A later header with the right name resumes reading.
        if (inOtherSection) {
            continue;
        }
        // Splits at the first equals sign, so "A=1=2" has the key "A" and the value "1=2".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem("'" + userfile::ShownText(line) + "' is not KEY=VALUE");
            continue;
        }
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        const auto p = config::FindParameter(key);
        if (!p) {
            problem("unknown key '" + userfile::ShownText(key) + "'; the keys are " + KeyList());
            continue;
        }
        bool repeated = false;
        // Only accepted settings are in the list, so a key may be set again after its first value
        // was refused. Checking before ReadValue keeps the first accepted value from being
        // overwritten.
        for (const auto& [earlier, earlierLine] : parsed.file.given) {
            if (earlier == *p) {
                problem(std::string(config::Info(*p).mnemonic) + " is set twice (first on line " +
                        std::to_string(earlierLine) + ")");
                repeated = true;
            }
        }
        if (repeated) {
            continue;
        }
        if (auto refused = ReadValue(*p, value, parsed.file.values)) {
            problem(std::move(*refused));
            continue;
        }
        parsed.file.given.emplace_back(*p, lineNumber);
    }
    if (parsed.file.given.empty() && parsed.problems.empty()) {
        parsed.problems.push_back({0, "no parameter is set; the keys are " + KeyList()});
    }
    return parsed;
}

// Writes the value as file text and reads it back, so a value from any source meets the same rules
// as one typed in a file. The scratch configuration only receives the result and is dropped.
std::optional<std::string> CheckValue(const MeterConfig& values, Parameter p) {
    MeterConfig scratch;
    return ReadValue(p, FileValueText(values, p), scratch);
}

// Starts from the meter's values and copies over only what the file sets, so parameters left out
// keep the meter's value.
MeterConfig Merge(const MeterConfig& meter, const ConfigFile& file) {
    MeterConfig merged = meter;
    for (const auto& [p, line] : file.given) {
        device::CopyValue(merged, file.values, p);
    }
    return merged;
}

bool SameValue(const MeterConfig& a, const MeterConfig& b, Parameter p) {
    switch (config::Info(p).holder) {
        case Holder::NumberBox:
            // Compares bit patterns, since == would call 0.0 and -0.0 equal and a NaN different
            // from itself.
            return device::FloatBits(device::NumberOf(a, p)) == device::FloatBits(device::NumberOf(b, p));
        case Holder::WholeNumberBox:
            return a.trA == b.trA;
        case Holder::CheckBox:
            // Any two nonzero bytes mean the same here: 1 and 2 are both on.
            return (a.BEP != 0) == (b.BEP != 0);
        case Holder::List:
        case Holder::AddressList:
            break;
    }
    return config::ListByte(a, p) == config::ListByte(b, p);
}

config::PageValues PageFor(const MeterConfig& values) {
    config::PageValues page;
    for (const auto& info : config::Parameters) {
        switch (info.holder) {
            case Holder::NumberBox:
            case Holder::WholeNumberBox:
                config::BoxText(page, info.id) = FileValueText(values, info.id);
                break;
            case Holder::List:
                config::ListIndex(page, info.id) = config::ListByte(values, info.id);
                break;
            case Holder::AddressList:
                // Addresses count from 1 but list positions from 0, so address 5 is at index 4.
                config::ListIndex(page, info.id) = config::ListByte(values, info.id) - 1;
                break;
            case Holder::CheckBox:
                page.BEP = values.BEP != 0;
                break;
        }
    }
    return page;
}

}  // namespace tz::cli
