#include "userfile/same_file.h"

#include <filesystem>
#include <system_error>

namespace tz::userfile {

namespace fs = std::filesystem;

namespace {

fs::path FromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string ToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string ResolvedName(const std::string& path) {
    std::error_code error;
    fs::path name = fs::absolute(FromUtf8(path), error);
    if (error) {
        name = FromUtf8(path);
    }
    // A link that leads nowhere: the file is made where it leads, so its target is the name. Bounded, as the
    // system bounds a chain of links.
    for (int hops = 0; hops < 40; ++hops) {
        const fs::file_status status = fs::symlink_status(name, error);
        if (error || status.type() != fs::file_type::symlink || fs::exists(name, error)) {
            break;
        }
        const fs::path target = fs::read_symlink(name, error);
        if (error) {
            break;
        }
        name = target.is_absolute() ? target : name.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(name, error);
    return ToUtf8(error ? name.lexically_normal() : resolved);
}

}  // namespace tz::userfile
