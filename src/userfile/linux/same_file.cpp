/*
 * Compares device and inode when both paths can be examined, and resolved names when neither can;
 * if just one can, they count as different.
 */
#include "userfile/same_file.h"

#include <sys/stat.h>

namespace tz::userfile {

bool SameFile(const std::string& path, const std::string& other) {
    if (path.empty() || other.empty()) {
        return false;
    }
    struct stat a {};
    struct stat b {};
    const bool aExists = ::stat(path.c_str(), &a) == 0;
    const bool bExists = ::stat(other.c_str(), &b) == 0;
    // stat follows links, so a link and its target give the same pair here.
    if (aExists && bExists) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    return !aExists && !bExists && ResolvedName(path) == ResolvedName(other);
}

}  // namespace tz::userfile
