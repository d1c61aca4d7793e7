/*
 * Shows the program's message boxes and save dialog through Qt; both calls are modal and return
 * only once the user has answered.
 */
#include "app/dialogs.h"

#include <QFileDialog>

namespace tz::app {

QMessageBox::StandardButton QtDialogs::messageBox(QWidget* parent, const QString& text, const QString& caption,
                                                  QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, buttons, parent);
    const int answer = box.exec();
    // exec() returns the value of the standard button pressed as an int, so the cast only restores
    // its type.
    return static_cast<QMessageBox::StandardButton>(answer);
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& filter) {
    // No prompt before choosing an existing file: records are appended, never overwritten.
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

}  // namespace tz::app
