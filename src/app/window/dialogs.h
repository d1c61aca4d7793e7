#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>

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
    // The file-open dialog for an existing file; an empty text when the user cancels.
    virtual QString openFileName(QWidget* parent, const QString& filter) = 0;
    // A line of text asked for (a name); absent when the user cancels.
    virtual std::optional<QString> askText(QWidget* parent, const QString& caption, const QString& label,
                                           const QString& text) = 0;
};

// The real boxes and dialog. Once the program is ending on a signal nobody may be there to answer: a box
// then writes its caption and text to standard error and answers for the user (No, Cancel or OK, the
// answer that changes nothing), and the file dialogs are cancelled.
class QtDialogs final : public Dialogs {
public:
    // Also closes the boxes and dialogs open now, as if cancelled.
    void setUnattended();
    [[nodiscard]] bool unattended() const { return unattended_; }

    QMessageBox::StandardButton messageBox(QWidget* parent, const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override;
    QString saveFileName(QWidget* parent, const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& filter) override;
    std::optional<QString> askText(QWidget* parent, const QString& caption, const QString& label,
                                   const QString& text) override;

private:
    bool unattended_ = false;
};

}  // namespace tz::app
