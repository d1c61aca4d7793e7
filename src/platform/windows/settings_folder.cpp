/*
 * Settles where config.ini belongs and offers the checks such a choice rests on.
 * ChooseSettingsFile only joins strings from what it is told, while the other functions ask
 * Windows for known folders, try out write access and compare paths. The folder under the
 * application data is only named here, not created.
 */
#include "platform/windows/settings_folder.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cwctype>
#include <random>

namespace tz::platform {

namespace {

// Stops at three characters so that "C:\" keeps its backslash: "C:" alone would mean the current
// folder of that drive.
std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder;
}

std::string KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) {
        folder = Utf8Text(path);
    }
    ::CoTaskMemFree(path);
    return folder;
}

// Full, with backslashes and in upper case, for comparing folders as Windows does.
std::wstring Comparable(const std::string& folder) {
    const std::wstring wide = WideText(folder);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A buffer that is too small makes the call return the size needed, otherwise it returns the
    // length without the terminator. A result at or above the buffer size therefore asks for a
    // second try.
    if (length >= full.size()) {
        full.resize(length + 1);
        length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    for (wchar_t& c : full) {
        c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towupper(c));
    }
    // The closing backslash makes the prefix test end at a folder boundary: "C:\PROGRAM FILES\"
    // does not match "C:\PROGRAM FILES OLD\".
    if (!full.empty() && full.back() != L'\\') {
        full += L'\\';
    }
    return full;
}

}  // namespace

SettingsFileChoice ChooseSettingsFile(const std::string& executableDir, bool executableDirWritable,
                                      bool executableDirInstalled, const std::string& appData) {
    if (executableDirWritable && !executableDirInstalled) {
        return {WithoutTrailingSeparators(executableDir) + "\\config.ini", std::string()};
    }
    const std::string folder = WithoutTrailingSeparators(appData) + '\\' + SettingsFolderName;
    return {folder + "\\config.ini", folder};
}

std::string RoamingAppDataFolder() {
    return KnownFolder(FOLDERID_RoamingAppData);
}

bool MayCreateFilesIn(const std::string& folder) {
    std::random_device seed;
    const std::wstring probe =
        WideText(WithoutTrailingSeparators(folder)) + L"\\.tz480k-probe-" + std::to_wstring(seed()) + L".tmp";
    // CREATE_NEW fails if the name exists, so no existing file is touched, and closing the handle
    // deletes the probe.
    const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(file);
    return true;
}

bool IsUnderProgramFiles(const std::string& folder) {
    const std::wstring candidate = Comparable(folder);
    for (const std::string& programFiles :
         {KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86)}) {
        const std::wstring root = programFiles.empty() ? std::wstring() : Comparable(programFiles);
        // An empty root would be a prefix of every path, so an unknown folder must not take part.
        if (!root.empty() && candidate.starts_with(root)) {
            return true;
        }
    }
    return false;
}

}  // namespace tz::platform
