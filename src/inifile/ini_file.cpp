#include "inifile/ini_file.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "inifile/ini_text.h"
#include "userfile/user_file.h"

namespace tz::inifile {
namespace {

namespace fs = std::filesystem;

// The buffer size the Windows reader used, less its terminating zero.
constexpr std::size_t MaxTextLength = 2047;
constexpr std::string_view WriteErrorPrefix = "Unable to write to ";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view LineBreaks = "\r\n";
constexpr std::string_view KeyRefusedFirst = "[;#";
constexpr std::string_view NameEdgeBlanks = " \t";

struct FileContent {
    bool exists = false;
    bool byte_order_mark = false;
    std::string bytes;
};

// The whole file; an empty content for a file that is not there; nullopt for one that exists but
// cannot be read (not a regular file, too large, no read permission, an I/O error), with the reason.
std::optional<FileContent> LoadFile(const fs::path& path, std::string* reason = nullptr) {
    userfile::ReadResult read = userfile::ReadUserFile(path.string(), userfile::SettingsFileLimit);
    if (read.fault == userfile::FileResult::Fault::Missing) {
        return FileContent{};
    }
    if (!read.ok()) {
        if (reason != nullptr) {
            *reason = read.reason;
        }
        return std::nullopt;
    }
    return FileContent{.exists = true, .byte_order_mark = read.byteOrderMark, .bytes = std::move(read.bytes)};
}

std::string_view CutToMaxLength(std::string_view text) {
    if (text.size() <= MaxTextLength) {
        return text;
    }
    // Paths on Linux are UTF-8: back off to the start of a character rather than split it.
    constexpr unsigned char ContinuationMask = 0xC0;
    constexpr unsigned char ContinuationBits = 0x80;
    constexpr std::size_t MaxContinuationBytes = 3;
    const auto is_continuation = [text](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & ContinuationMask) == ContinuationBits;
    };
    std::size_t cut = MaxTextLength;
    while (cut > MaxTextLength - MaxContinuationBytes && is_continuation(cut)) {
        --cut;
    }
    if (is_continuation(cut) || !is_continuation(MaxTextLength)) {
        return text.substr(0, MaxTextLength);
    }
    return text.substr(0, cut);
}

bool IsStorableName(std::string_view name) {
    return name.find_first_of(LineBreaks) == std::string_view::npos &&
           (name.empty() || (NameEdgeBlanks.find(name.front()) == std::string_view::npos &&
                             NameEdgeBlanks.find(name.back()) == std::string_view::npos));
}

void CheckNames(std::string_view section, std::string_view key) {
    if (!IsStorableName(section) || section.find(']') != std::string_view::npos) {
        throw std::invalid_argument("Section name cannot be stored in an initialisation file");
    }
    // A key line that starts with "[" reads back as a section header, one with ";" or "#" as a comment,
    // and the first "=" ends the name.
    if (key.empty() || !IsStorableName(key) || key.find('=') != std::string_view::npos ||
        KeyRefusedFirst.find(key.front()) != std::string_view::npos) {
        throw std::invalid_argument("Key name cannot be stored in an initialisation file");
    }
}

std::optional<std::string> ValueIn(const fs::path& path, std::string_view section, std::string_view key) {
    const std::optional<FileContent> content = LoadFile(path);
    if (!content) {
        return std::nullopt;
    }
    const std::optional<std::string_view> value = FindValue(content->bytes, section, key);
    if (!value) {
        return std::nullopt;
    }
    return std::string(*value);
}

}  // namespace

IniWriteError::IniWriteError(const std::filesystem::path& full_path, std::string reason)
    : std::runtime_error(std::string(WriteErrorPrefix) + full_path.string()), reason_(std::move(reason)) {}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const std::optional<std::string> value = ValueIn(path_, section, key);
    if (!value) {
        return def;
    }
    return ParseInteger(*value).value_or(def);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const std::optional<std::string> value = ValueIn(path_, section, key);
    return std::string(CutToMaxLength(value ? std::string_view(*value) : def));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    CheckNames(section, key);
    if (value.find_first_of(LineBreaks) != std::string_view::npos) {
        throw IniWriteError(FullPath());
    }
    std::string reason;
    const std::optional<FileContent> current = LoadFile(path_, &reason);
    // An unreadable file cannot be rewritten without losing what it holds.
    if (!current) {
        throw IniWriteError(FullPath(), reason);
    }
    std::string bytes = WithValue(current->bytes, section, key, value);
    if (current->byte_order_mark) {
        bytes.insert(0, ByteOrderMark);
    }
    // Symbolic links are followed, the mode is kept and a read-only file is refused.
    if (const userfile::FileResult written = userfile::WriteUserFile(path_.string(), bytes); !written.ok()) {
        throw IniWriteError(FullPath(), written.reason);
    }
}

std::filesystem::path IniFile::FullPath() const {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path_, ec);
    return ec ? path_ : full;
}

}  // namespace tz::inifile
