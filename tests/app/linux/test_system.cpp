/*
 * Gives the tests special files, links, a folder that refuses new files, and a tiny file system
 * that can be filled to the brim. A step that can fail returns an empty string when it worked and
 * the reason as text when it did not. A SmallFileSystem has to be mounted before it is filled, and
 * its destructor detaches it.
 */
#include "test_system.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tz::test {

std::string MakeFifo(const QString& path) {
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) {
        return std::string("cannot make a FIFO: ") + std::strerror(errno);
    }
    return {};
}

std::string MakeSymlink(const QString& target, const QString& link) {
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0) {
        return std::string("cannot make a symbolic link: ") + std::strerror(errno);
    }
    return {};
}

QStringList DeviceFiles() {
    return {QStringLiteral("/dev/full"), QStringLiteral("/dev/zero")};
}

std::string NoPdfText() {
    return {};
}

std::string NoPixelReferences() {
    return {};
}

// procfs refuses new files even to root, which permission bits on an ordinary folder would not do.
QString FolderWithoutNewFiles() {
    return QStringLiteral("/proc/");
}

SmallFileSystem::SmallFileSystem(const QString& mountPoint) : mountPoint_(mountPoint.toStdString()) {}

SmallFileSystem::~SmallFileSystem() {
    // The flag is set after the last mount call succeeded, so a failed mount() leaves nothing to
    // detach.
    if (mounted_) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
}

std::string SmallFileSystem::mount() {
    if (::geteuid() != 0) {
        return "mounting a file system needs root";
    }
    if (!QDir().mkpath(QString::fromStdString(mountPoint_))) {
        return "cannot make " + mountPoint_;
    }
    // The order matters: a mount namespace of its own, then private propagation from the root
    // down, keeps the tmpfs out of the rest of the system.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tz-test", mountPoint_.c_str(), "tmpfs", 0, "size=64k") != 0) {
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
    mounted_ = true;
    return {};
}

std::string SmallFileSystem::fillUpTo(std::size_t leftFree) {
    const std::string filler = mountPoint_ + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return std::string("cannot make the filler: ") + std::strerror(errno);
    }
    const std::string block(4096, 'f');
    off_t size = 0;
    ssize_t n = 0;
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
        size += n;
    }
    // Saved at once, because ftruncate and close may overwrite errno.
    const int stopped = errno;
    // With 65536 bytes written and 4096 to leave free, the filler is cut to 61440; max keeps the
    // length from going below zero.
    const bool cut = ::ftruncate(fd, std::max<off_t>(0, size - static_cast<off_t>(leftFree))) == 0;
    ::close(fd);
    if (stopped != ENOSPC) {
        return std::string("the filler stopped on: ") + std::strerror(stopped);
    }
    return cut ? std::string() : std::string("cannot cut the filler back");
}

}  // namespace tz::test
