#include "inifile/ini_file.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>

#include "inifile/ini_text.h"

namespace tz::inifile {
namespace {

namespace fs = std::filesystem;

// The buffer size the Windows reader used, less its terminating zero.
constexpr std::size_t kMaxTextLength = 2047;
constexpr std::size_t kReadChunkSize = 4096;
constexpr int kTempNameAttempts = 16;
constexpr std::size_t kTempSuffixDigits = 8;  // one random 32-bit number in hexadecimal
constexpr int kHexadecimal = 16;
constexpr std::string_view kWriteErrorPrefix = "Unable to write to ";
constexpr std::string_view kLineBreaks = "\r\n";
constexpr std::string_view kKeyRefusedFirst = "[;#";
constexpr std::string_view kNameEdgeBlanks = " \t";

struct FileContent {
    bool exists = false;
    std::string bytes;
};

// The whole file; an empty content for a file that is not there; nullopt for one that exists but
// cannot be read (not a regular file, no read permission, an I/O error).
std::optional<FileContent> LoadFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        return FileContent{};
    }
    // Folders, devices and pipes are refused: /dev/zero would never end, a pipe could block forever.
    if (ec || !fs::is_regular_file(status)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return std::nullopt;
    }
    FileContent content{.exists = true, .bytes = {}};
    std::array<char, kReadChunkSize> chunk{};
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        content.bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return content;
}

// Opening for update neither creates nor truncates, and asks the operating system itself, so its own
// rules (owner, mode bits, read-only mounts, privileged users) decide.
bool IsWritable(const fs::path& path) {
    const std::fstream probe(path, std::ios::in | std::ios::out | std::ios::binary);
    return probe.is_open();
}

// A symbolic link stays a link: the file it points to is the one rewritten.
fs::path FollowLink(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) {
        return path;
    }
    fs::path target = fs::canonical(path, ec);
    return ec ? path : target;
}

std::string_view CutToMaxLength(std::string_view text) {
    if (text.size() <= kMaxTextLength) {
        return text;
    }
    // Paths on Linux are UTF-8: back off to the start of a character rather than split it.
    constexpr unsigned char kContinuationMask = 0xC0;
    constexpr unsigned char kContinuationBits = 0x80;
    constexpr std::size_t kMaxContinuationBytes = 3;
    const auto is_continuation = [text](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & kContinuationMask) == kContinuationBits;
    };
    std::size_t cut = kMaxTextLength;
    while (cut > kMaxTextLength - kMaxContinuationBytes && is_continuation(cut)) {
        --cut;
    }
    if (is_continuation(cut) || !is_continuation(kMaxTextLength)) {
        return text.substr(0, kMaxTextLength);
    }
    return text.substr(0, cut);
}

bool IsStorableName(std::string_view name) {
    return name.find_first_of(kLineBreaks) == std::string_view::npos &&
           (name.empty() || (kNameEdgeBlanks.find(name.front()) == std::string_view::npos &&
                             kNameEdgeBlanks.find(name.back()) == std::string_view::npos));
}

void CheckNames(std::string_view section, std::string_view key) {
    if (!IsStorableName(section) || section.find(']') != std::string_view::npos) {
        throw std::invalid_argument("Section name cannot be stored in an initialisation file");
    }
    // A key line that starts with "[" reads back as a section header, one with ";" or "#" as a comment,
    // and the first "=" ends the name.
    if (key.empty() || !IsStorableName(key) || key.find('=') != std::string_view::npos ||
        kKeyRefusedFirst.find(key.front()) != std::string_view::npos) {
        throw std::invalid_argument("Key name cannot be stored in an initialisation file");
    }
}

// A new file beside the target, removed again unless Commit() moved it over the target.
class TempFile {
public:
    explicit TempFile(const fs::path& target) {
        std::random_device seed;
        std::uniform_int_distribution<std::uint32_t> random;
        for (int attempt = 0; attempt < kTempNameAttempts && file_ == nullptr; ++attempt) {
            std::array<char, kTempSuffixDigits> suffix{};
            const auto end =
                std::to_chars(suffix.data(), suffix.data() + suffix.size(), random(seed), kHexadecimal).ptr;
            fs::path candidate = target;
            candidate.replace_filename("." + target.filename().string() + "." +
                                       std::string(suffix.data(), end) + ".tmp");
            // "x": never take over a file that someone else created in the meantime.
            errno = 0;
            file_ = std::fopen(candidate.string().c_str(), "wbx");
            if (file_ != nullptr) {
                path_ = std::move(candidate);
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        // Only reached on failure paths: the file is deleted next, so a close error changes nothing.
        if (file_ != nullptr) {
            (void)std::fclose(file_);
        }
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove(path_, ignored);
        }
    }

    [[nodiscard]] bool IsOpen() const { return file_ != nullptr; }

    // Full disks show up in any of the three steps.
    [[nodiscard]] bool WriteAndClose(std::string_view bytes) {
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
        ok = std::fflush(file_) == 0 && ok;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        return ok;
    }

    void CopyPermissionsOf(const fs::path& original) const {
        std::error_code ec;
        const fs::perms perms = fs::status(original, ec).permissions();
        if (!ec) {
            // File systems without Unix modes refuse this; their files all have the same bits anyway.
            fs::permissions(path_, perms, fs::perm_options::replace, ec);
        }
    }

    [[nodiscard]] bool Commit(const fs::path& target) {
        std::error_code ec;
        fs::rename(path_, target, ec);
        if (ec) {
            return false;
        }
        path_.clear();
        return true;
    }

private:
    std::FILE* file_ = nullptr;
    fs::path path_;
};

bool ReplaceFile(const fs::path& target, std::string_view bytes, bool keep_permissions) {
    TempFile temp(target);
    if (!temp.IsOpen() || !temp.WriteAndClose(bytes)) {
        return false;
    }
    if (keep_permissions) {
        temp.CopyPermissionsOf(target);
    }
    return temp.Commit(target);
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

IniWriteError::IniWriteError(const std::filesystem::path& full_path)
    : std::runtime_error(std::string(kWriteErrorPrefix) + full_path.string()) {}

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
    if (value.find_first_of(kLineBreaks) != std::string_view::npos) {
        throw IniWriteError(FullPath());
    }
    const fs::path target = FollowLink(path_);
    const std::optional<FileContent> current = LoadFile(target);
    // An unreadable file cannot be rewritten without losing what it holds.
    if (!current) {
        throw IniWriteError(FullPath());
    }
    // Checked first because the rename below would replace a read-only file as readily as any other.
    if (current->exists && !IsWritable(target)) {
        throw IniWriteError(FullPath());
    }
    if (!ReplaceFile(target, WithValue(current->bytes, section, key, value), current->exists)) {
        throw IniWriteError(FullPath());
    }
}

std::filesystem::path IniFile::FullPath() const {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path_, ec);
    return ec ? path_ : full;
}

}  // namespace tz::inifile
