/*
 * Tries to make a file in the current folder and moves to the user's Documents when that fails. If
 * the current folder or Documents cannot be found out, nothing changes.
 */
#include "platform/start_folder.h"

#include "platform/windows/settings_folder.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace tz::platform {

void StartInDocumentsWhenFolderIsReadOnly() {
    std::wstring current(MAX_PATH, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    // Zero is a failure; a length at or above the buffer size means the path did not fit.
    if (length == 0 || length >= current.size()) {
        return;
    }
    current.resize(length);
    if (MayCreateFilesIn(Utf8Text(current))) {
        return;
    }
    PWSTR documents = nullptr;
    if (::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &documents) == S_OK) {
        ::SetCurrentDirectoryW(documents);
    }
    ::CoTaskMemFree(documents);
}

}  // namespace tz::platform
