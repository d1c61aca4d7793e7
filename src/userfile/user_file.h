#pragma once

// Files whose name the user gives: a configuration file to load, a picture or table to save, the window's
// settings file. The user may name anything the file system holds, so both directions are guarded: a read
// takes only a regular file of a sensible size and never blocks (a FIFO without a writer, /dev/zero); a
// write never turns a device, FIFO, socket or folder into a plain file and never leaves half a file behind.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tz::userfile {

// Size limits for reading, by kind of file. What tz480k writes as a meter configuration is about 3 kB and
// config.ini a few hundred bytes; a table of measurements may be long (a day at 100 records a second with
// every field is about 300 MB).
inline constexpr std::size_t ConfigFileLimit = 1024 * 1024;
inline constexpr std::size_t SettingsFileLimit = 1024 * 1024;
inline constexpr std::size_t TableFileLimit = 512 * 1024 * 1024;

// What went wrong, if anything; `message` says it for the user, with the path ("cannot read PATH: ...").
struct FileResult {
    enum class Fault : unsigned char {
        None,
        Missing,     // reading: there is no file (or a symbolic link leads nowhere)
        NotRegular,  // a folder, device, FIFO or socket: left as it is
        TooLarge,    // reading: beyond the limit for its kind
        System,      // the system refused (no access, disk full, I/O error): `error` holds its errno
    };
    Fault fault = Fault::None;
    int error = 0;
    std::string message;
    // Only the system's reason, without the path: "Permission denied", "it is a folder".
    std::string reason;

    [[nodiscard]] bool ok() const { return fault == Fault::None; }
};

struct ReadResult : FileResult {
    std::string bytes;           // the content, without a leading UTF-8 byte-order mark
    bool byteOrderMark = false;  // the file started with one (as Windows editors save UTF-8)
};

// Reads a whole regular file of at most `limit` bytes; symbolic links are followed.
[[nodiscard]] ReadResult ReadUserFile(const std::string& path, std::size_t limit);

// A long file read piece by piece (a log of a day), with the same refusals as ReadUserFile; the file stays
// open, so that a file still being written can be read on as it grows.
class UserFileReader {
public:
    UserFileReader();
    ~UserFileReader();
    UserFileReader(const UserFileReader&) = delete;
    UserFileReader& operator=(const UserFileReader&) = delete;

    [[nodiscard]] FileResult open(const std::string& path);
    // Its size at opening, or as last asked with currentSize().
    [[nodiscard]] std::uintmax_t size() const { return size_; }
    [[nodiscard]] std::uintmax_t currentSize();
    // Up to `capacity` bytes of what follows; 0 at the end for now (or on an error, then set in `error`).
    [[nodiscard]] std::size_t read(char* into, std::size_t capacity, FileResult& error);

private:
    struct Open;
    std::unique_ptr<Open> open_;
    std::string path_;
    std::uintmax_t size_ = 0;
};

// Replaces the content of the file at `path` with `bytes`, or creates it (mode 0666 less the umask).
// A regular file is replaced atomically through a new file in its folder (written, synced, renamed over
// it), keeping its mode and, where allowed, its owner; a file the user may not write is refused as the
// shell would refuse it. A symbolic link stays a link: the file it leads to is written, in that file's
// folder. A folder, device, FIFO or socket is refused and left as it is. On failure the target is as it was.
[[nodiscard]] FileResult WriteUserFile(const std::string& path, std::string_view bytes);

// Adds `bytes` at the end of the file at `path`, which is created when missing (`header` first when the file
// is new or empty). A file that does not end in a line end (a line cut by a crash or a power loss) gets one
// first, so that the cut line stays the only damaged one and `bytes` start a line of their own. The same
// refusals as for writing: only a regular file, symbolic links followed, a FIFO or device never opened for
// writing. Each part goes in one write; on failure what the file held before stays.
[[nodiscard]] FileResult AppendUserFile(const std::string& path, std::string_view header, std::string_view bytes);

// The kind of file `mode` (from stat) names, as a message says it: "a folder", "a FIFO (named pipe)".
[[nodiscard]] std::string KindText(unsigned mode);

}  // namespace tz::userfile
