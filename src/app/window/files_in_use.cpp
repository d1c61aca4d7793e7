/*
 * Keeps one program-wide list of callbacks that name the files in use, and refuses a path that
 * meets one of them. Adding a source hands back an entry whose destruction takes the source off
 * the list again. A search asks the sources anew each time, so a renamed file is found under its
 * present name. A mutex guards the list itself, not the calls to the sources.
 */
#include "app/window/files_in_use.h"

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "lang/translator.h"
#include "userfile/same_file.h"

#include <QMessageBox>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace tz::app {

namespace {

struct Listed {
    std::uint64_t id;
    FileUse use;
    FilesInUse::Source source;
};

struct Registry {
    std::mutex mutex;
    std::vector<Listed> listed;
    // Starts at 1, since an id of 0 marks an entry that lists nothing.
    std::uint64_t next = 1;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

FilesInUse& FilesInUse::program() {
    static FilesInUse files;
    return files;
}

FilesInUse::Entry::~Entry() {
    if (id_ != 0) {
        FilesInUse::program().remove(id_);
    }
}

// The moved-from entry is left with 0, so its destructor does not unlist the source that now
// belongs here.
FilesInUse::Entry::Entry(Entry&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

FilesInUse::Entry& FilesInUse::Entry::operator=(Entry&& other) noexcept {
    if (this != &other) {
        // The listing held so far goes first; once its id is overwritten nothing could remove it.
        if (id_ != 0) {
            FilesInUse::program().remove(id_);
        }
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

FilesInUse::Entry FilesInUse::add(FileUse use, Source source) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const std::uint64_t id = registry.next++;
    registry.listed.push_back({id, use, std::move(source)});
    return Entry(id);
}

void FilesInUse::remove(std::uint64_t id) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    // Ids are handed out in rising order, so one listing at most matches; an unknown id changes
    // nothing.
    std::erase_if(registry.listed, [id](const Listed& l) { return l.id == id; });
}

std::optional<FilesInUse::Match> FilesInUse::find(const QString& path, std::initializer_list<FileUse> kept) const {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // The sources are called on a copy, after the lock is released: the mutex is not recursive, so
    // a source that adds or removes an entry would otherwise block on it.
    std::vector<Listed> listed;
    {
        Registry& registry = TheRegistry();
        const std::lock_guard lock(registry.mutex);
        listed = registry.listed;
    }
    const std::string target = path.toStdString();
    for (const Listed& l : listed) {
        if (std::find(kept.begin(), kept.end(), l.use) != kept.end()) {
            continue;
        }
        for (const QString& file : l.source()) {
            // The first match in order of listing wins, and the name returned is the source's own,
            // which may differ from `path`.
            if (!file.isEmpty() && userfile::SameFile(target, file.toStdString())) {
                return Match{l.use, file};
            }
        }
    }
    return std::nullopt;
}

QString InUseText(const lang::Translator& translator, const FilesInUse::Match& match) {
    const char* key = "IDS_172";
    switch (match.use) {
        case FileUse::RecordedLog:
            key = "IDS_400";
            break;
        case FileUse::RunsFile:
            key = "IDS_172";
            break;
        case FileUse::ShownLog:
            key = "IDS_328";
            break;
    }
    // The file name takes the place of the text's lowest numbered marker, such as %1.
    return translator.GetTextOrDefault(QString::fromLatin1(key)).arg(match.file);
}

bool RefuseFileInUse(Dialogs& dialogs, QWidget* parent, const lang::Translator& translator, const QString& path,
                     std::initializer_list<FileUse> kept) {
    const auto match = FilesInUse::program().find(path, kept);
    if (match) {
        dialogs.messageBox(parent, InUseText(translator, *match), QString::fromLatin1(ApplicationTitle),
                           QMessageBox::Ok, QMessageBox::Warning);
    }
    return match.has_value();
}

}  // namespace tz::app
