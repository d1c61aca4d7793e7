/*
 * Picks the settings file's path by string work alone: beside the executable if that folder is
 * writable and not the install folder, else under the user's configuration folder.
 */
#include "app/config_location.h"

#include <QDir>
#include <QFileInfo>

namespace tz::app {

namespace {
constexpr char ConfigFileName[] = "config.ini";
constexpr char UserFolderName[] = "tz480k-pc";
}  // namespace

ConfigLocation ChooseConfigLocation(const ConfigLocationInput& input) {
    if (input.executableDirWritable && !input.executableDirIsInstallDir) {
        // No separator is added here, so executableDir must already end in a slash.
        return {input.executableDir + QLatin1String(ConfigFileName), QString()};
    }
    // Only an absolute $XDG_CONFIG_HOME counts; an empty or relative one means ~/.config.
    QString base = input.xdgConfigHome;
    if (!QDir::isAbsolutePath(base)) {
        base = input.homeDir + QStringLiteral("/.config");
    }
    // Cleaning folds a doubled slash: "/cfg/" gives "/cfg/tz480k-pc".
    const QString folder = QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(UserFolderName));
    return {folder + QLatin1Char('/') + QLatin1String(ConfigFileName), folder};
}

}  // namespace tz::app
