#include "userfile/same_file.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cwctype>
#include <optional>

namespace tz::userfile {

namespace {

struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
};

// The file's volume and index, links followed; nothing when it cannot be opened (missing, no access).
std::optional<FileId> IdOf(const std::string& path) {
    // No access asked for: the attributes can be read of a file that is open for writing elsewhere.
    const HANDLE file =
        ::CreateFileW(platform::WideText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL read = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!read) {
        return std::nullopt;
    }
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Names on Windows are the same whatever their case.
std::wstring Folded(const std::string& utf8) {
    std::wstring wide = platform::WideText(utf8);
    for (wchar_t& c : wide) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return wide;
}

}  // namespace

bool SameFile(const std::string& path, const std::string& other) {
    if (path.empty() || other.empty()) {
        return false;
    }
    const auto a = IdOf(path);
    const auto b = IdOf(other);
    if (a && b) {
        return a->volume == b->volume && a->high == b->high && a->low == b->low;
    }
    return Folded(ResolvedName(path)) == Folded(ResolvedName(other));
}

}  // namespace tz::userfile
