#pragma once

// The meter's configuration as a readable INI file: one key per parameter, named by its mnemonic, the
// value as the meter keeps it (numbers with a point as the decimal separator, whatever the regional
// settings, so that a file written on one computer loads on any other; lists as the item's number).

#include "config/config_message.h"
#include "config/parameters.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tz::cli {

// The section that holds the parameters.
inline constexpr std::string_view ConfigSection = "TZ480K";

// The separators of the file's numbers.
[[nodiscard]] const numtext::Separators& FileSeparators();

// A parameter's value as the file writes it: the shortest decimal text that reads back as the same single
// for the numbers, the whole number for trA, the item (the address for RS2) for the lists, 0 or 1 for BEP.
[[nodiscard]] std::string FileValueText(const config::MeterConfig& values, config::Parameter p);

// What the value of a list or of BEP means ("80 Hz", "N (newtons)", "on"); empty for the numbers.
[[nodiscard]] std::string ValueMeaning(const config::MeterConfig& values, config::Parameter p);

// The whole file for the meter's configuration; `firmwareText` goes into a comment.
[[nodiscard]] std::string WriteConfigFile(const config::MeterConfig& values, std::string_view firmwareText);

struct FileProblem {
    int line = 0;  // 1 for the first line; 0 for the file as a whole
    std::string message;
};

// The parameters a file sets, with the line of each.
struct ConfigFile {
    config::MeterConfig values;  // only the parameters in `given` are meaningful
    std::vector<std::pair<config::Parameter, int>> given;

    [[nodiscard]] bool sets(config::Parameter p) const;
};

// Reads a file and checks every value with the Settings page's rules: numbers that the page would refuse,
// and numbers beyond the limits that the page would replace by the limit, are both refused here, since a
// file is meant to be taken as written; so are a fraction for trA, an item beyond its list, an unknown or
// repeated key and a line that is not "KEY=VALUE". Every problem is reported with its line.
struct ParsedConfigFile {
    ConfigFile file;
    std::vector<FileProblem> problems;
};
[[nodiscard]] ParsedConfigFile ParseConfigFile(std::string_view text);

// Why the Settings page would not write `p` as `values` holds it; nothing when it would.
[[nodiscard]] std::optional<std::string> CheckValue(const config::MeterConfig& values, config::Parameter p);

// The meter's configuration with the file's parameters put in.
[[nodiscard]] config::MeterConfig Merge(const config::MeterConfig& meter, const ConfigFile& file);

// Whether two configurations hold the same value for `p` (numbers compared bit for bit, so that a
// value that is not a number still equals itself).
[[nodiscard]] bool SameValue(const config::MeterConfig& a, const config::MeterConfig& b, config::Parameter p);

// The Settings page holding `values`, its number boxes in the file's notation (FileSeparators()).
[[nodiscard]] config::PageValues PageFor(const config::MeterConfig& values);

}  // namespace tz::cli
