#pragma once

#include "acquisition/file_layer.h"
#include "app/window/device_list_box.h"
#include "app/window/dialogs.h"
#include "app/window/status_bar.h"
#include "app/window/tform1.h"
#include "qt_test_app.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tz::test {

// Answers the program's boxes and dialogs and remembers what they showed.
class FakeDialogs : public app::Dialogs {
public:
    struct Box {
        QString text;
        QString caption;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
    };
    std::vector<Box> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    QString fileAnswer;
    // Runs while a box is open, before it is answered: what the event loop of a modal box would deliver.
    std::function<void()> whileOpen;

    QMessageBox::StandardButton messageBox(QWidget*, const QString& text, const QString& caption,
                                           QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) override {
        boxes.push_back({text, caption, buttons, icon});
        if (whileOpen) {
            whileOpen();
        }
        return answer;
    }
    QString saveFileName(QWidget*, const QString&) override { return fileAnswer; }
    QString openFileName(QWidget*, const QString&) override { return fileAnswer; }
    // The texts asked for, and the answers given in turn (none left: cancelled).
    std::vector<QString> asked;
    std::vector<QString> textAnswers;
    std::optional<QString> askText(QWidget*, const QString&, const QString& label, const QString&) override {
        asked.push_back(label);
        if (textAnswers.empty()) {
            return std::nullopt;
        }
        QString answer = textAnswers.front();
        textAnswers.erase(textAnswers.begin());
        return answer;
    }
};

// A window on a backend of the test's choice, in a folder of its own (where config.ini lives).
class FormFixture : public ::testing::Test {
protected:
    // Builds the window; `configIni` is written beside the "executable" first when given.
    void createForm(device::HidBackend& backend, const QByteArray& configIni = {}) {
        ASSERT_TRUE(dir.isValid());
        // The log ("data.csv") and the runs file beside it lie in the current folder unless a test names
        // others: each test works in a folder of its own (or one it chose inside it), so that no test reads
        // what another left behind.
        const QString own = QFileInfo(dir.path()).canonicalFilePath();
        if (startFolder_.isEmpty() && !QDir::currentPath().startsWith(own)) {
            startFolder_ = QDir::currentPath();
            ASSERT_TRUE(QDir::setCurrent(dir.path()));
        }
        if (!configIni.isNull()) {
            QFile file(dir.filePath(QStringLiteral("config.ini")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(configIni);
        }
        form = std::make_unique<app::TForm1>(
            app::TForm1Services{backend, dialogs, dir.path() + QLatin1Char('/'), separators, {}, files});
    }

    // Lets the first device pass (and anything else queued) run.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    QString status() const { return form->Connection.USBCOM_Status->text(); }
    QColor statusColour() const { return form->Connection.USBCOM_Status->palette().color(QPalette::Base); }
    QString panel(int i) const { return form->StatusBar->panelText(i); }

    void TearDown() override {
        form.reset();
        QCoreApplication::processEvents();
        if (!startFolder_.isEmpty()) {
            QDir::setCurrent(startFolder_);
        }
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    numtext::Separators separators{".", ","};
    // The log file's medium; nullptr: the real one.
    acquisition::FileLayer* files = nullptr;
    std::unique_ptr<app::TForm1> form;

private:
    QString startFolder_;
};

}  // namespace tz::test
