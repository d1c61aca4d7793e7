#include "app/window/dialogs.h"

#include "userfile/shown_text.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

#include <iostream>

namespace tz::app {

void QtDialogs::setUnattended() {
    unattended_ = true;
    // Each open box runs its own event loop; closing the innermost lets the one below it run again, and
    // a box that runs while the program ends still reaches the branch below.
    constexpr int MaxNested = 8;
    for (int i = 0; i < MaxNested; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->close()) {
            break;
        }
    }
}

QMessageBox::StandardButton QtDialogs::messageBox(QWidget* parent, const QString& text, const QString& caption,
                                                  QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) {
    if (unattended_) {
        std::cerr << caption.toStdString() << ": " << userfile::ShownText(text.toStdString(), std::string::npos)
                  << std::endl;
        for (const QMessageBox::StandardButton safe : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok}) {
            if (buttons.testFlag(safe)) {
                return safe;
            }
        }
        return QMessageBox::NoButton;
    }
    QMessageBox box(icon, caption, text, buttons, parent);
    const int answer = box.exec();
    return static_cast<QMessageBox::StandardButton>(answer);
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& filter) {
    if (unattended_) {
        return {};
    }
    // No prompt before choosing an existing file: records are appended, never overwritten.
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtDialogs::openFileName(QWidget* parent, const QString& filter) {
    if (unattended_) {
        return {};
    }
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

std::optional<QString> QtDialogs::askText(QWidget* parent, const QString& caption, const QString& label,
                                          const QString& text) {
    if (unattended_) {
        return std::nullopt;
    }
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, text, &ok);
    return ok ? std::optional<QString>(typed) : std::nullopt;
}

}  // namespace tz::app
