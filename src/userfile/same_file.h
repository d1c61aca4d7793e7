#pragma once

// Whether two names lead to one file: the same name written two ways, a symbolic link to it, a hard link,
// a folder reached through a link. A file that does not exist yet is compared by its name with the links of
// its folders resolved, so that a file the program is about to create is known as well.

#include <string>

namespace tz::userfile {

// On Linux by device and inode when both files exist, on Windows by volume and file id; by the absolute
// name with every link resolved otherwise.
[[nodiscard]] bool SameFile(const std::string& path, const std::string& other);

// `path` absolute, with "." and ".." taken out and every symbolic link that exists on the way resolved
// (a link that leads nowhere included: its target is the name).
[[nodiscard]] std::string ResolvedName(const std::string& path);

}  // namespace tz::userfile
