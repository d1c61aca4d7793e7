/*
 * Finds the two files the window program has in use from its settings file, and turns a path that
 * matches one of them into a refusal text. Nothing is kept between calls: each refusal check reads
 * the settings again.
 */
#include "cli/window_files.h"

#include "inifile/ini_file.h"
#include "userfile/same_file.h"

#include <filesystem>

namespace tz::cli {

std::vector<WindowFile> WindowFiles(const std::string& settingsFile) {
    std::error_code error;
    // With the error code passed in, a path that cannot be examined counts as no settings file
    // instead of throwing.
    if (settingsFile.empty() || !std::filesystem::is_regular_file(settingsFile, error)) {
        return {};
    }
    const inifile::IniFile ini(settingsFile);
    const std::string log = ini.ReadString("Options", "FileName", "data.csv");
    std::string runs = ini.ReadString("Runs", "FileName", "");
    if (runs.empty()) {
        // Beside the log, as the window places it.
        const std::filesystem::path folder = std::filesystem::path(std::u8string(log.begin(), log.end())).parent_path();
        // "logs/a.csv" gives "runs.csv" in "logs"; a bare "data.csv" has no folder, so the name
        // stands alone.
        const std::u8string beside = (folder / "runs.csv").u8string();
        runs = folder.empty() ? std::string("runs.csv") : std::string(beside.begin(), beside.end());
    }
    return {{log, "the log of tz480k-pc"}, {runs, "the runs file of tz480k-pc"}};
}

std::string WindowFileRefusal(const std::string& path, const std::string& settingsFile) {
    for (const WindowFile& file : WindowFiles(settingsFile)) {
        if (userfile::SameFile(path, file.path)) {
            return path + " is " + file.what + " (" + file.path + ", named in " + settingsFile +
                   "); choose another name";
        }
    }
    return {};
}

}  // namespace tz::cli
