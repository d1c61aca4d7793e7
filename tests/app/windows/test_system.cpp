/*
 * On Windows these helpers make nothing: those that return a string give a fixed sentence saying
 * why the thing cannot be had, FolderWithoutNewFiles gives an empty name, and DeviceFiles alone
 * has names to offer, two that Windows reserves for devices.
 */
#include "test_system.h"

namespace tz::test {

std::string MakeFifo(const QString&) {
    return "Windows has no FIFOs in its file system";
}

std::string MakeSymlink(const QString&, const QString&) {
    return "a symbolic link takes a privilege on Windows that the tests do not have";
}

QStringList DeviceFiles() {
    return {QStringLiteral("NUL"), QStringLiteral("COM1")};
}

std::string NoPdfText() {
    return "pdftotext (poppler-utils) reads the reports on Linux only";
}

std::string NoPixelReferences() {
    return "the reference pictures are drawn with the Linux program's fonts; Windows draws with its own";
}

QString FolderWithoutNewFiles() {
    return {};
}

SmallFileSystem::SmallFileSystem(const QString& mountPoint) : mountPoint_(mountPoint.toStdString()) {}

SmallFileSystem::~SmallFileSystem() = default;

// Leaves mountPoint_ untouched, so the destructor has nothing to undo.
std::string SmallFileSystem::mount() {
    return "no small file system of a test's own on Windows";
}

std::string SmallFileSystem::fillUpTo(std::size_t) {
    return "not mounted";
}

}  // namespace tz::test
