#pragma once
// What the window tests ask of the system beyond Qt: FIFOs, and a small file system that fills up.
// linux/ and windows/ hold the two sides.

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace tz::test {

// Makes a FIFO (named pipe) at `path`; empty when made, else why not (Windows has no FIFOs in its file
// system: the tests that need one skip there).
[[nodiscard]] std::string MakeFifo(const QString& path);

// Makes `link` a symbolic link to `target`; empty when made, else why not (on Windows it takes a privilege
// the tests do not have).
[[nodiscard]] std::string MakeSymlink(const QString& target, const QString& link);

// Empty where pdftotext (poppler-utils) can read the reports the tests write, else why not.
[[nodiscard]] std::string NoPdfText();

// Empty where the pictures the window draws can be held against the references in tests/app/pixels, which
// are drawn with the Linux program's fonts; else why not.
[[nodiscard]] std::string NoPixelReferences();

// A folder, besides one that is missing, where no file can be made whoever runs the test (for root too);
// empty where there is none to name.
[[nodiscard]] QString FolderWithoutNewFiles();

// Names of devices that a path may name instead of a file: /dev/full and /dev/zero on Linux, NUL and COM1
// on Windows.
[[nodiscard]] QStringList DeviceFiles();

// A tiny file system of its own at a mount point (Linux, as root: a tmpfs of 64 KiB in a mount namespace of
// the test's own thread, gone when the test program ends).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& mountPoint);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when mounted, else why not.
    [[nodiscard]] std::string mount();
    // Fills the file system up to `leftFree` bytes with a file named "filler"; empty when done, else why not.
    [[nodiscard]] std::string fillUpTo(std::size_t leftFree);

private:
    std::string mountPoint_;
    bool mounted_ = false;
};

}  // namespace tz::test
