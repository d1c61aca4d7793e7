#pragma once

// The files the window program keeps in use, as its settings file names them: its log and its runs file. A
// file this program writes where the user says is never one of them.

#include <string>
#include <vector>

namespace tz::cli {

struct WindowFile {
    std::string path;  // as the settings file gives it (relative names from the current folder)
    std::string what;  // "the log of tz480k-pc"
};

// The log and the runs file named in `settingsFile` (tz480k-pc's config.ini), with the window's defaults for
// what it leaves out; none when there is no such file.
[[nodiscard]] std::vector<WindowFile> WindowFiles(const std::string& settingsFile);

// Why `path` may not be written: the window's file it names (by name or through a link), said for the user
// with the settings file; empty when it may.
[[nodiscard]] std::string WindowFileRefusal(const std::string& path, const std::string& settingsFile);

}  // namespace tz::cli
