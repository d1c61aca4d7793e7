// The settings file: any file content, then one write of a section, key and value taken from the input,
// read back. A write either throws or stores the value so that reading it back gives what a file holding
// nothing but that value gives, and leaves every other key's value as it was; reading never throws.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "inifile/ini_file.h"
#include "inifile/ini_text.h"

namespace fs = std::filesystem;

namespace {

const fs::path& WorkFolder() {
    // Never destroyed: the exit handler below still needs it after the static destructors have run.
    static const fs::path* const folder = [] {
        // In memory where there is such a folder: every run writes two files.
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "tz-ini-fuzz.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        const auto* made = new fs::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(WorkFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What reading gives after the write, or nullopt when the write was refused.
std::optional<std::string> WriteThenRead(const fs::path& path, const std::string& section, const std::string& key,
                                         const std::string& value) {
    tz::inifile::IniFile ini(path);
    try {
        ini.WriteString(section, key, value);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    } catch (const tz::inifile::IniWriteError&) {
        return std::nullopt;
    }
    return ini.ReadString(section, key, "\x01missing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz::inifile;
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(40);
    const std::string key = input.ConsumeRandomLengthString(40);
    const std::string value = input.ConsumeRandomLengthString(80);
    const std::string otherSection = input.ConsumeRandomLengthString(40);
    const std::string otherKey = input.ConsumeRandomLengthString(40);
    const std::string text = input.ConsumeRemainingBytesAsString();

    // The text layer on its own: lookups and integers of whatever the file holds.
    if (const auto found = FindValue(text, section, key)) {
        (void)ParseInteger(*found);
    }

    const fs::path edited = WorkFolder() / "edited.ini";
    WriteFile(edited, text);

    const tz::inifile::IniFile before(edited);
    (void)before.ReadString(section, key, "");
    (void)before.ReadInteger(section, key, 0);

    const std::string otherBefore = before.ReadString(otherSection, otherKey, "\x01missing");

    const auto readBack = WriteThenRead(edited, section, key, value);
    // A write changes its own key only.
    const bool sameKey =
        tz::inifile::FindValue("[" + section + "]\n" + key + "=x\n", otherSection, otherKey).has_value();
    if (readBack && !sameKey && before.ReadString(otherSection, otherKey, "\x01missing") != otherBefore) {
        std::fprintf(stderr, "writing [%s] %s changed [%s] %s\n", section.c_str(), key.c_str(), otherSection.c_str(),
                     otherKey.c_str());
        std::abort();
    }
    if (!readBack) {
        return 0;
    }
    // What a file holding nothing but this value gives (the value is far below the 2047-character limit).
    const std::string alone = tz::inifile::WithValue("", section, key, value);
    const auto expected = tz::inifile::FindValue(alone, section, key);
    if (!expected) {
        std::abort();
    }
    if (*readBack != *expected) {
        std::fprintf(stderr, "wrote [%s] %s=%s, read back \"%s\" instead of \"%s\"\n", section.c_str(), key.c_str(),
                     value.c_str(), readBack->c_str(), std::string(*expected).c_str());
        std::abort();
    }
    return 0;
}
