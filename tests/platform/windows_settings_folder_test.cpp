// Where config.ini goes on Windows.
#include "platform/windows/settings_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <random>

namespace tz::platform {
namespace {

namespace fs = std::filesystem;

TEST(WindowsSettingsFile, BesideTheExecutableOnlyWhenWritableAndNotInstalled) {
    struct Case {
        bool writable, installed;
        const char* path;
        // Empty when config.ini stays beside the executable, else the folder that holds it.
        const char* userFolder;
    };
    // This folder ends in a backslash and appData does not; the expected paths have exactly one at
    // either join.
    const char* const exeDir = "E:\\TZ480K-PC\\";
    const char* const appData = "C:\\Users\\Ala\\AppData\\Roaming";
    const Case cases[] = {
        {true, false, "E:\\TZ480K-PC\\config.ini", ""},  // a copy on a USB stick
        {false, false, "C:\\Users\\Ala\\AppData\\Roaming\\TZ480K-PC\\config.ini",
         "C:\\Users\\Ala\\AppData\\Roaming\\TZ480K-PC"},
        // Run as administrator, an installed copy could write to Program Files; it does not.
        {true, true, "C:\\Users\\Ala\\AppData\\Roaming\\TZ480K-PC\\config.ini",
         "C:\\Users\\Ala\\AppData\\Roaming\\TZ480K-PC"},
    };
    for (const Case& c : cases) {
        const SettingsFileChoice choice = ChooseSettingsFile(exeDir, c.writable, c.installed, appData);
        EXPECT_EQ(choice.path, c.path);
        EXPECT_EQ(choice.userFolder, c.userFolder);
    }
}

TEST(WindowsSettingsFile, TheSystemsFoldersAreFoundAndProbed) {
    const std::string appData = RoamingAppDataFolder();
    ASSERT_FALSE(appData.empty());
    // The folder name is UTF-8 in a plain string. Going through u8string makes fs::path decode it
    // as such; from plain char it would use the Windows code page.
    EXPECT_TRUE(fs::is_directory(fs::path(std::u8string(appData.begin(), appData.end()))));
    EXPECT_FALSE(IsUnderProgramFiles(appData));

    wchar_t programFiles[MAX_PATH] = {};
    // Zero means the variable is not set, and the check below would have no folder to start from.
    ASSERT_GT(::GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH), 0u);
    const std::u8string installed = (fs::path(programFiles) / L"TZ480K-PC").u8string();
    EXPECT_TRUE(IsUnderProgramFiles(std::string(installed.begin(), installed.end())));

    std::random_device seed;
    // The Polish letters and the space exercise the conversion of names, and the random number
    // keeps runs apart, so the emptiness check starts from a new folder.
    const fs::path folder =
        fs::temp_directory_path() / (fs::path(u8"ustawienia żółć ").wstring() + std::to_wstring(seed()));
    fs::create_directories(folder);
    const std::u8string name = folder.u8string();
    EXPECT_TRUE(MayCreateFilesIn(std::string(name.begin(), name.end())));
    EXPECT_TRUE(fs::is_empty(folder)) << "the probe leaves nothing behind";
    // Nothing creates "gone", so the probe must answer false for a folder that does not exist.
    EXPECT_FALSE(MayCreateFilesIn(std::string(name.begin(), name.end()) + "\\gone"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tz::platform
