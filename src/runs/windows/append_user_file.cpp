#include "runs/user_file.h"

#include "platform/windows/device_names.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace tz::runs {

namespace {

bool WriteAll(HANDLE file, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!::WriteFile(file, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr)) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

// The shared writer replaces whole files; a runs file grows by one line per run, and a crash must not cost
// the lines before, so it is appended to here, with the same refusals.
std::string AppendUserFile(const std::string& path, const std::string& header, const std::string& text) {
    const std::wstring name = platform::WideText(path);
    if (platform::IsDeviceName(name)) {
        return path + " is not a regular file";
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return path + " is a folder, not a file";
    }
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end, as O_APPEND does.
    const HANDLE file = ::CreateFileW(name.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "cannot open " + path + ": " + platform::WindowsErrorText(::GetLastError());
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return path + " is not a regular file";
    }
    LARGE_INTEGER size{};
    ::GetFileSizeEx(file, &size);
    const bool ok = (size.QuadPart != 0 || header.empty() || WriteAll(file, header)) && WriteAll(file, text);
    const DWORD writeError = ::GetLastError();
    if (!ok) {
        ::CloseHandle(file);
        return "cannot write " + path + ": " + platform::WindowsErrorText(writeError);
    }
    if (!::CloseHandle(file)) {
        return "cannot write " + path + ": " + platform::WindowsErrorText(::GetLastError());
    }
    return {};
}

}  // namespace tz::runs
