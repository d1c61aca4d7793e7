#pragma once

// The program's settings file: a Windows initialisation file read and written with the Windows
// private-profile rules on every platform.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tz::inifile {

// A write that the file system refused; the file is left as it was.
class IniWriteError : public std::runtime_error {
public:
    // what() is "Unable to write to " followed by `full_path`; `reason` is the system's, when known.
    explicit IniWriteError(const std::filesystem::path& full_path, std::string reason = {});

    // Why the file system refused ("Permission denied", "it is a folder"); empty for a value that the
    // file cannot hold.
    [[nodiscard]] const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// Every operation reaches the file at once and nothing is kept between operations, so two objects on
// the same file, or an editor changing it in between, always see the current content.
//
// Reads never create or change the file; a missing or unreadable file (also one that is no regular file,
// or larger than 1 MiB) gives the defaults; a UTF-8 byte-order mark is skipped, and kept by writes. Writes
// change only the line of their key (or add one), create a missing file with CR LF line ends, and
// replace the file as a whole through a temporary file beside it, so that a failed write never leaves
// a truncated file behind.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Read as an integer with 1 or 0 as the default; any integer other than 0 is true.
    [[nodiscard]] bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    // Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$"; anything else gives `def`.
    [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
    // A missing key gives `def`, a key with an empty value the empty text. At most 2047 characters.
    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;

    // The writes throw IniWriteError when the file cannot be written, and also for a value holding a
    // line break, which the file cannot store. Section and key names that the file cannot hold (empty
    // key, "=" in a key, a key that starts with "[", ";" or "#", "]" in a section, line breaks, blanks at
    // either end) throw std::invalid_argument.
    void WriteBool(std::string_view section, std::string_view key, bool value);             // "1" or "0"
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);  // decimal
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    [[nodiscard]] std::filesystem::path FullPath() const;

    std::filesystem::path path_;
};

}  // namespace tz::inifile
