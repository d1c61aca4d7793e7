#pragma once

// Where the program keeps its settings file "config.ini".
//
// A copy that runs from a folder the user may write (the build folder, a copy on a USB stick) keeps the
// file beside the executable, so that the copy carries its options with it. An installed program runs from
// a folder the user may not write (or, for root, from the folder it was installed to, which belongs to the
// package manager); it keeps the file in the user's configuration folder instead,
// $XDG_CONFIG_HOME/tz480k-pc/ or ~/.config/tz480k-pc/. On Windows (windows/config_location.cpp) the
// installed copy is the one under Program Files, and the user's folder is %APPDATA%\TZ480K-PC.

#include <QString>

#include <functional>

namespace tz::app {

// What the choice depends on, gathered from the file system and the environment by LocateConfigFile.
struct ConfigLocationInput {
    QString executableDir;                   // with a trailing separator
    bool executableDirWritable = false;      // the user may create and replace files there
    bool executableDirIsInstallDir = false;  // the folder the program was installed to by its build
    QString xdgConfigHome;                   // $XDG_CONFIG_HOME as set (may be empty or relative)
    QString homeDir;                         // the user's home folder
};

struct ConfigLocation {
    QString path;        // full path of config.ini
    QString userFolder;  // the user's configuration folder holding it; empty when beside the executable
};

// The settings file for the given circumstances. Pure: touches neither the file system nor the environment.
[[nodiscard]] ConfigLocation ChooseConfigLocation(const ConfigLocationInput& input);

// Whether the user may create files in `dir` (the kernel's own check for the effective user).
[[nodiscard]] bool IsWritableFolder(const QString& dir);

// Chooses the settings file for the executable in `executableDir` (with a trailing separator) and makes the
// user's configuration folder when that is the choice and it is missing. A folder that cannot be made is left
// for the write at close to report, with the full path of the file. `writable` probes a folder. With
// `makeFolder` false only the place is told (for a program that reads the file, never writes it).
[[nodiscard]] ConfigLocation LocateConfigFile(const QString& executableDir,
                                              const std::function<bool(const QString&)>& writable = IsWritableFolder,
                                              bool makeFolder = true);

}  // namespace tz::app
