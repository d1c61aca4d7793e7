#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

class QWidget;

namespace tz::lang {
class Translator;
}

namespace tz::app {

class Dialogs;

// What the program does with a file it keeps in use; the order is that of the message that names it.
enum class FileUse : std::uint8_t {
    RecordedLog,  // the log being recorded
    RunsFile,     // the runs file the Tests page writes
    ShownLog,     // a log shown in a review window
};

// The files the program is writing or showing, each told by whoever keeps it: the acquisition its log while
// recording, the Tests page its runs file, each review window its log. Every writer a user points at a file
// asks here first, so that a picture, table or report never replaces one of them, by its name or through a
// link. One list for the whole program.
class FilesInUse {
public:
    // The files of one use as they are now (a name may change while the program runs); empty names are none.
    using Source = std::function<QStringList()>;

    // Keeps a source listed while it lives.
    class Entry {
    public:
        Entry() = default;
        ~Entry();
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&& other) noexcept;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        friend class FilesInUse;
        explicit Entry(std::uint64_t id) : id_(id) {}
        std::uint64_t id_ = 0;
    };

    static FilesInUse& program();

    [[nodiscard]] Entry add(FileUse use, Source source);

    struct Match {
        FileUse use;
        QString file;  // the name under which the program keeps it
    };
    // The file in use that `path` names, by its name or through a link; files of the uses `kept` are passed over.
    [[nodiscard]] std::optional<Match> find(const QString& path, std::initializer_list<FileUse> kept = {}) const;

private:
    void remove(std::uint64_t id);
};

// The message that refuses `match` ("… is the log being recorded; choose another name.").
[[nodiscard]] QString InUseText(const lang::Translator& translator, const FilesInUse::Match& match);

// True, after a box that names the file and why, when `path` is a file the program is writing or showing: a
// picture, table or report written over it would lose what it holds, whatever the user answers.
// `kept` are the uses that the one who asks may choose (its own file among them), every other one is refused.
[[nodiscard]] bool RefuseFileInUse(Dialogs& dialogs, QWidget* parent, const lang::Translator& translator,
                                   const QString& path, std::initializer_list<FileUse> kept = {});

}  // namespace tz::app
