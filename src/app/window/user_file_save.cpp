/*
 * Settles, asks about and writes the path of a file the user named. The functions share no state
 * and do not call one another; the caller keeps the order. The suffix comes first, since the
 * replace question must concern the final path, and the write comes last.
 */
#include "app/window/user_file_save.h"

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "lang/translator.h"
#include "userfile/user_file.h"

#include <QFileInfo>

namespace tz::app {

namespace {

constexpr char CannotWriteKey[] = "IDS_133";
constexpr char ReplaceKey[] = "IDS_134";

}  // namespace

bool MayReplace(Dialogs& dialogs, QWidget* parent, const lang::Translator& translator, const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return true;
    }
    // Any answer but Yes, such as a closed box, counts as No.
    return dialogs.messageBox(
               parent, translator.GetTextOrDefault(QString::fromLatin1(ReplaceKey)) + QStringLiteral("\n") + path,
               QString::fromLatin1(ApplicationTitle), QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Question) == QMessageBox::Yes;
}

QString WithSuffix(QString path, const QString& suffix) {
    // With .csv as suffix, run.CSV stays as it is, while run.txt becomes run.txt.csv: a different
    // ending is kept, not replaced.
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
    }
    return path;
}

bool WriteWholeFile(Dialogs& dialogs, QWidget* parent, const lang::Translator& translator, const QString& path,
                    std::string_view bytes) {
    const userfile::FileResult written = userfile::WriteUserFile(path.toStdString(), bytes);
    if (written.ok()) {
        return true;
    }
    dialogs.messageBox(parent,
                       translator.GetTextOrDefault(QString::fromLatin1(CannotWriteKey)) + QStringLiteral(" ") + path +
                           QStringLiteral(": ") + QString::fromStdString(written.reason),
                       QString::fromLatin1(ApplicationTitle), QMessageBox::Ok, QMessageBox::Warning);
    return false;
}

}  // namespace tz::app
