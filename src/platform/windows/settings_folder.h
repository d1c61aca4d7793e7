#pragma once

// Where the window keeps config.ini on Windows: beside the executable when that folder may be written
// (a copy on a USB stick carries its settings along), else in the user's roaming application data,
// %APPDATA%\TZ480K-PC. An installed copy (under Program Files) never writes beside itself, not even when
// run as administrator.

#include <string>

namespace tz::platform {

// The name of the program's folder under %APPDATA%.
inline constexpr char SettingsFolderName[] = "TZ480K-PC";

struct SettingsFileChoice {
    std::string path;        // full path of config.ini, with backslashes
    std::string userFolder;  // the folder under %APPDATA% holding it; empty when beside the executable
};

// The choice for an executable in `executableDir`; `appData` is the user's %APPDATA% folder. Pure.
[[nodiscard]] SettingsFileChoice ChooseSettingsFile(const std::string& executableDir, bool executableDirWritable,
                                                    bool executableDirInstalled, const std::string& appData);

// The user's roaming application data folder (FOLDERID_RoamingAppData), in UTF-8; empty when unknown.
[[nodiscard]] std::string RoamingAppDataFolder();

// Whether a file can be made in `folder`: tried with a file that is gone again at once (the access rights
// of Windows are too many to judge from outside).
[[nodiscard]] bool MayCreateFilesIn(const std::string& folder);

// Whether `folder` lies in Program Files (either of them), where installed programs live.
[[nodiscard]] bool IsUnderProgramFiles(const std::string& folder);

}  // namespace tz::platform
