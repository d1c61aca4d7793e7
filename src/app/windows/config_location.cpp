#include "app/config_location.h"

#include "platform/windows/settings_folder.h"

#include <QDir>

namespace tz::app {

bool IsWritableFolder(const QString& dir) {
    return platform::MayCreateFilesIn(QDir::toNativeSeparators(dir).toStdString());
}

// Beside the executable when its folder may be written and it is no installed copy; else the user's
// %APPDATA%\TZ480K-PC, made when missing (a failure shows at the write, naming the file).
ConfigLocation LocateConfigFile(const QString& executableDir, const std::function<bool(const QString&)>& writable,
                                bool makeFolder) {
    const std::string native = QDir::toNativeSeparators(executableDir).toStdString();
    const platform::SettingsFileChoice choice = platform::ChooseSettingsFile(
        native, writable(executableDir), platform::IsUnderProgramFiles(native), platform::RoamingAppDataFolder());
    ConfigLocation location{QDir::fromNativeSeparators(QString::fromStdString(choice.path)),
                            QDir::fromNativeSeparators(QString::fromStdString(choice.userFolder))};
    if (makeFolder && !location.userFolder.isEmpty()) {
        QDir().mkpath(location.userFolder);
    }
    return location;
}

}  // namespace tz::app
