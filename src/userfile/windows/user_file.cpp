#include "userfile/user_file.h"

#include "userfile/failure_text.h"

#include "platform/windows/device_names.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>

namespace tz::userfile {

using detail::Failure;

namespace {

constexpr int TempNameAttempts = 16;
constexpr DWORD ReadChunk = 64 * 1024;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The errno a Windows error corresponds to, for callers that tell faults apart by it.
int ErrnoOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

// The failure of the last Windows call, in the system's own words.
FileResult SystemFailure(std::string_view verb, const std::string& path, DWORD code) {
    const int error = ErrnoOf(code);
    return Failure(error == ENOENT && verb == "read" ? FileResult::Fault::Missing : FileResult::Fault::System, error,
                   verb, path, platform::WindowsErrorText(code));
}

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        // "C:name" lies in the current folder of drive C:.
        return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
    }
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

std::wstring NameOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes and reports the close's own error (0 when none).
    [[nodiscard]] DWORD close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle) ? ::GetLastError() : 0;
    }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

// A symbolic link or junction stays what it is: the file it leads to is the one written. A link that
// leads nowhere gives the path itself (Windows then replaces the link, as it cannot write through it).
std::wstring FinalPath(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    Handle target(
        ::CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) {
        return path;
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(target.get(), final.data(), static_cast<DWORD>(final.size()), 0);
    if (length >= final.size()) {
        final.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(target.get(), final.data(), static_cast<DWORD>(final.size()), 0);
    }
    if (length == 0 || length >= final.size()) {
        return path;
    }
    final.resize(length);
    return final;
}

bool WriteAll(HANDLE file, std::string_view bytes, DWORD& error) {
    while (!bytes.empty()) {
        const DWORD piece = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) {
            error = ::GetLastError();
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// A new file beside the target, created exclusively so that nothing someone else made is taken over.
HANDLE CreateTemporary(const std::wstring& target, std::wstring& temporaryPath) {
    std::random_device seed;
    std::uniform_int_distribution<unsigned> random;
    for (int attempt = 0; attempt < TempNameAttempts; ++attempt) {
        std::array<wchar_t, 16> suffix{};
        std::swprintf(suffix.data(), suffix.size(), L"%08x", random(seed));
        temporaryPath = FolderOf(target) + L"\\." + NameOf(target) + L'.' + suffix.data() + L".tmp";
        const HANDLE file =
            ::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

constexpr char DeviceText[] = "it is a character device";

}  // namespace

std::string KindText(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return "it is a folder";
        case S_IFCHR:
            return DeviceText;
        case S_IFIFO:
            return "it is a FIFO (named pipe)";
        default:
            return "it is not a regular file";
    }
}

namespace {

// Opens a file on a disk for reading without acting on a device the name may lead to; `size` is its size.
FileResult OpenForReading(const std::string& path, Handle& file, std::uintmax_t& size) {
    const std::wstring name = platform::WideText(path);
    // Looked at before opening: opening a device may act on it (a serial line, a printer port).
    if (platform::IsDeviceName(name)) {
        return Failure(FileResult::Fault::NotRegular, 0, "read", path, DeviceText);
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return SystemFailure("read", path, ::GetLastError());
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return Failure(FileResult::Fault::NotRegular, 0, "read", path, KindText(S_IFDIR));
    }
    // Shared for writing and deleting: the program may go on appending to a log that is being read.
    file.reset(
        ::CreateFileW(name.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return SystemFailure("read", path, ::GetLastError());
    }
    // A file name can still lead to a pipe or a console (through a link): only a file on a disk is read.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        file.reset();
        return Failure(FileResult::Fault::NotRegular, 0, "read", path, KindText(0));
    }
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file.get(), &length) || length.QuadPart < 0) {
        const DWORD code = ::GetLastError();
        file.reset();
        return SystemFailure("read", path, code);
    }
    size = static_cast<std::uintmax_t>(length.QuadPart);
    return {};
}

}  // namespace

ReadResult ReadUserFile(const std::string& path, std::size_t limit) {
    ReadResult result;
    const auto fail = [&](FileResult failure) {
        static_cast<FileResult&>(result) = std::move(failure);
        return result;
    };
    Handle file;
    std::uintmax_t fileSize = 0;
    if (FileResult opened = OpenForReading(path, file, fileSize); !opened.ok()) {
        return fail(std::move(opened));
    }
    const auto tooLarge = [&] { return fail(detail::TooLargeFailure(path, limit)); };
    if (fileSize > limit) {
        return tooLarge();
    }
    result.bytes.reserve(static_cast<std::size_t>(fileSize));
    std::string chunk(ReadChunk, '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), chunk.data(), ReadChunk, &got, nullptr)) {
            return fail(SystemFailure("read", path, ::GetLastError()));
        }
        if (got == 0) {
            break;
        }
        result.bytes.append(chunk.data(), got);
        if (result.bytes.size() > limit) {
            result.bytes.clear();
            return tooLarge();
        }
    }
    result.byteOrderMark = detail::TakeByteOrderMark(result.bytes);
    return result;
}

FileResult WriteUserFile(const std::string& path, std::string_view bytes) {
    const std::wstring name = platform::WideText(path);
    if (platform::IsDeviceName(name)) {
        return detail::NotWrittenFailure(path, DeviceText);
    }
    const std::wstring target = FinalPath(name);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const DWORD lookError = attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : 0;
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && lookError != ERROR_FILE_NOT_FOUND) {
        return SystemFailure("write", path, lookError);
    }
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return detail::NotWrittenFailure(path, KindText(S_IFDIR));
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        // Windows itself refuses to open such a file for writing; checked here as well because the replace
        // below would take it, and Wine run by root would open it.
        return SystemFailure("write", path, ERROR_ACCESS_DENIED);
    }
    if (exists) {
        // The replace below would take a file without write access as readily as any other; the file's
        // access rights decide, as they do for an editor. Nothing is truncated.
        Handle probe(::CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid()) {
            return SystemFailure("write", path, ::GetLastError());
        }
        if (::GetFileType(probe.get()) != FILE_TYPE_DISK) {
            return detail::NotWrittenFailure(path, KindText(0));
        }
    }

    std::wstring temporaryPath;
    Handle file(CreateTemporary(target, temporaryPath));
    if (!file.valid()) {
        return SystemFailure("write", path, ::GetLastError());
    }
    const auto abandon = [&](DWORD failure) {
        file.reset();
        ::DeleteFileW(temporaryPath.c_str());
        return SystemFailure("write", path, failure);
    };
    DWORD error = 0;
    if (!WriteAll(file.get(), bytes, error)) {
        return abandon(error);
    }
    // On the disk before the replace: after a crash the name holds either the old or the whole new content.
    if (!::FlushFileBuffers(file.get())) {
        return abandon(::GetLastError());
    }
    if (const DWORD closeError = file.close(); closeError != 0) {
        ::DeleteFileW(temporaryPath.c_str());
        return SystemFailure("write", path, closeError);
    }
    // ReplaceFileW keeps what the old file had (attributes, access rights, creation time); a file system
    // without it (some network shares) takes the plain move.
    bool replaced = exists && ::ReplaceFileW(target.c_str(), temporaryPath.c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!replaced &&
        !::MoveFileExW(temporaryPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = ::GetLastError();
        ::DeleteFileW(temporaryPath.c_str());
        return SystemFailure("write", path, moveError);
    }
    return {};
}

FileResult AppendUserFile(const std::string& path, std::string_view header, std::string_view bytes) {
    const std::wstring name = platform::WideText(path);
    // Looked at before opening: opening a device may act on it.
    if (platform::IsDeviceName(name)) {
        return detail::NotWrittenFailure(path, DeviceText);
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return detail::NotWrittenFailure(path, KindText(S_IFDIR));
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        return SystemFailure("write", path, ERROR_ACCESS_DENIED);
    }
    // Read access tells whether the last line is whole; writing goes to the end of the file.
    Handle file(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return SystemFailure("write", path, ::GetLastError());
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return detail::NotWrittenFailure(path, KindText(0));
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) {
        return SystemFailure("write", path, ::GetLastError());
    }
    std::string start;
    if (size.QuadPart == 0) {
        start = header;
    } else {
        LARGE_INTEGER last{};
        last.QuadPart = size.QuadPart - 1;
        char tail = '\n';
        DWORD got = 0;
        if (::SetFilePointerEx(file.get(), last, nullptr, FILE_BEGIN) &&
            ::ReadFile(file.get(), &tail, 1, &got, nullptr) && got == 1 && tail != '\n') {
            start = "\r\n";
        }
    }
    LARGE_INTEGER zero{};
    DWORD error = 0;
    if (!::SetFilePointerEx(file.get(), zero, nullptr, FILE_END) ||
        (!start.empty() && !WriteAll(file.get(), start, error)) || !WriteAll(file.get(), bytes, error)) {
        error = error != 0 ? error : ::GetLastError();
        // A disk that filled up half-way leaves no half line behind.
        if (::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN)) {
            (void)::SetEndOfFile(file.get());
        }
        return SystemFailure("write", path, error);
    }
    if (!::FlushFileBuffers(file.get())) {
        return SystemFailure("write", path, ::GetLastError());
    }
    return {};
}

}  // namespace tz::userfile

namespace tz::userfile {

struct UserFileReader::Open {
    Handle file;
};

UserFileReader::UserFileReader() = default;
UserFileReader::~UserFileReader() = default;

FileResult UserFileReader::open(const std::string& path) {
    path_ = path;
    open_ = std::make_unique<Open>();
    FileResult result = OpenForReading(path, open_->file, size_);
    if (!result.ok()) {
        open_.reset();
    }
    return result;
}

std::uintmax_t UserFileReader::currentSize() {
    LARGE_INTEGER length{};
    if (open_ && ::GetFileSizeEx(open_->file.get(), &length) && length.QuadPart >= 0) {
        size_ = static_cast<std::uintmax_t>(length.QuadPart);
    }
    return size_;
}

std::size_t UserFileReader::read(char* into, std::size_t capacity, FileResult& error) {
    if (!open_) {
        return 0;
    }
    const DWORD wanted = capacity > 0x40000000 ? 0x40000000 : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!::ReadFile(open_->file.get(), into, wanted, &got, nullptr)) {
        error = SystemFailure("read", path_, ::GetLastError());
        return 0;
    }
    return got;
}

}  // namespace tz::userfile
