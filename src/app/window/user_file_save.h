#pragma once

#include <QString>

#include <string_view>

class QWidget;

namespace tz::lang {
class Translator;
}

namespace tz::app {

class Dialogs;

// Saving a file the user named (a picture, a table, a report): the same question and the same refusals
// wherever the program saves one.
//
// `path` with `suffix` (".csv") added unless it ends in it already, in any case: what a file dialog's
// answer becomes.
[[nodiscard]] QString WithSuffix(QString path, const QString& suffix);
// True when `path` may be written: it is no regular file yet, or the user says Yes to replacing it. A folder,
// device or FIFO is not asked about: the writer refuses it, and one box says so.
[[nodiscard]] bool MayReplace(Dialogs& dialogs, QWidget* parent, const lang::Translator& translator,
                              const QString& path);
// (A file the program writes or shows is refused before this question: RefuseFileInUse in files_in_use.h.)
// Writes `bytes` as the whole file through the shared writer of user files (never half a file, never over a
// folder, device or FIFO); false after a box that tells why.
bool WriteWholeFile(Dialogs& dialogs, QWidget* parent, const lang::Translator& translator, const QString& path,
                    std::string_view bytes);

}  // namespace tz::app
