#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace tz::app {

// The modal boxes and the file dialog the program shows; tests answer them through a fake.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal message box with the given text, caption, buttons and icon; returns the button pressed.
    virtual QMessageBox::StandardButton messageBox(QWidget* parent, const QString& text, const QString& caption,
                                                   QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) = 0;
    // The file-save dialog; an empty text when the user cancels.
    virtual QString saveFileName(QWidget* parent, const QString& filter) = 0;
};

// The real boxes and dialog.
class QtDialogs final : public Dialogs {
public:
    QMessageBox::StandardButton messageBox(QWidget* parent, const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override;
    QString saveFileName(QWidget* parent, const QString& filter) override;
};

}  // namespace tz::app
