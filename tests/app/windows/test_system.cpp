#include "test_system.h"

namespace tz::test {

std::string MakeFifo(const QString&) {
    return "Windows has no FIFOs in its file system";
}

SmallFileSystem::SmallFileSystem(const QString& mountPoint) : mountPoint_(mountPoint.toStdString()) {}

SmallFileSystem::~SmallFileSystem() = default;

std::string SmallFileSystem::mount() {
    return "no small file system of a test's own on Windows";
}

std::string SmallFileSystem::fillUpTo(std::size_t) {
    return "not mounted";
}

}  // namespace tz::test
