/*
 * Gathers the facts about the executable's folder and the user's environment, lets
 * ChooseConfigLocation decide on them, and then makes the chosen user folder if the caller wants
 * it.
 */
#include "app/config_location.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace tz::app {

namespace {
#ifdef TZ_INSTALL_BINDIR
constexpr char InstallBinDir[] = TZ_INSTALL_BINDIR;
#else
constexpr char InstallBinDir[] = "";
#endif
}  // namespace

bool IsWritableFolder(const QString& dir) {
    const QByteArray native = QFile::encodeName(dir);
    // Creating a file in a folder takes both write and search permission; isDir() turns away a
    // plain file that has both.
    return ::access(native.constData(), W_OK | X_OK) == 0 && QFileInfo(dir).isDir();
}

ConfigLocation LocateConfigFile(const QString& executableDir, const std::function<bool(const QString&)>& writable,
                                bool makeFolder) {
    ConfigLocationInput input;
    input.executableDir = executableDir;
    input.executableDirWritable = writable(executableDir);
    // Symbolic links are resolved on both sides before comparing. A missing folder gives an empty
    // path, so without the isEmpty() test two missing folders would count as equal.
    const QString installDir = QFileInfo(QString::fromUtf8(InstallBinDir)).canonicalFilePath();
    input.executableDirIsInstallDir =
        !installDir.isEmpty() && QFileInfo(executableDir).canonicalFilePath() == installDir;
    input.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    input.homeDir = QDir::homePath();
    ConfigLocation location = ChooseConfigLocation(input);
    if (makeFolder && !location.userFolder.isEmpty()) {
        QDir().mkpath(location.userFolder);  // a failure shows at the write, naming the file
    }
    return location;
}

}  // namespace tz::app
