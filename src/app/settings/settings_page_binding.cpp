/*
 * Moves values between the settings page and config::PageValues, and turns a Save click into a
 * command. Each transfer walks the table config::Parameters, whose entries say which kind of
 * control holds a parameter and under what object name it is found. Showing a meter's
 * configuration reads the page, overlays the message and writes the page back; saving reads the
 * page, has config::BuildSaveCommand check it, then shows the corrected texts or the refusal.
 * Nothing is sent here: the caller gets the command bytes.
 */
#include "app/settings/settings_page_binding.h"

#include "app/settings/page_settings.h"
#include "app/window/dialogs.h"
#include "app/window/window_layout.h"
#include "config/config_message.h"
#include "config/save_commands.h"
#include "lang/translator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <stdexcept>

namespace tz::app {

namespace {

using config::Holder;
using config::Parameter;

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The normal colour comes from the application's palette for this kind of widget, since the box's
// own palette may already hold the refusal colour. The mark lives only in the palette, where
// IsMarkedRefused looks for it.
void SetRefusedColour(QLineEdit* box, bool refused) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base,
                     refused ? rgb(NotConnectedColour) : QApplication::palette(box).color(QPalette::Base));
    box->setPalette(palette);
}

void SetBoxText(QLineEdit* box, const std::string& text) {
    // Without the blocker, setText would emit textChanged and run handlers for a change the user
    // did not make.
    const QSignalBlocker quiet(box);
    box->setText(Text(text));
}

}  // namespace

namespace {

// The page's control of a parameter, found by the name the table gives it.
template <typename Control>
Control* ControlOf(const SettingsPage& page, Parameter p) {
    // findChild searches the whole tree below the page, so controls nested in group boxes are
    // found. Name and type must both match; a renamed control or one of another class gives null
    // and so the exception.
    auto* control = page.TabSheet_Configuration->findChild<Control*>(QString::fromLatin1(config::Info(p).control));
    if (!control) {
        throw std::invalid_argument("the page has no such control");
    }
    return control;
}

}  // namespace

QLineEdit* NumberBoxOf(const SettingsPage& page, Parameter p) {
    // Checked first, so that asking for a list or check box is reported as a wrong parameter and
    // not as a control absent from the page.
    if (!config::IsNumberBox(p)) {
        throw std::invalid_argument("not a number box");
    }
    return ControlOf<QLineEdit>(page, p);
}

QComboBox* ListOf(const SettingsPage& page, Parameter p) {
    if (!config::Info(p).listField) {
        throw std::invalid_argument("not a list");
    }
    return ControlOf<QComboBox>(page, p);
}

bool IsMarkedRefused(const QLineEdit* box) {
    return box->palette().color(QPalette::Base) == rgb(NotConnectedColour);
}

config::PageValues ReadSettingsPage(const SettingsPage& form) {
    config::PageValues page;
    for (const config::ParameterInfo& info : config::Parameters) {
        switch (info.holder) {
            case Holder::NumberBox:
            case Holder::WholeNumberBox:
                config::BoxText(page, info.id) = NumberBoxOf(form, info.id)->text().toStdString();
                break;
            case Holder::List:
            case Holder::AddressList:
                config::ListIndex(page, info.id) = ListOf(form, info.id)->currentIndex();
                break;
            case Holder::CheckBox:
                // All check box parameters share this one field, so a second one in the table
                // would overwrite BEP.
                page.BEP = ControlOf<QCheckBox>(form, info.id)->isChecked();
                break;
        }
    }
    return page;
}

void WriteSettingsPage(SettingsPage& form, const config::PageValues& page) {
    for (const config::ParameterInfo& info : config::Parameters) {
        switch (info.holder) {
            case Holder::NumberBox:
            case Holder::WholeNumberBox:
                SetBoxText(NumberBoxOf(form, info.id), config::BoxText(page, info.id));
                break;
            case Holder::List:
            case Holder::AddressList: {
                QComboBox* list = ListOf(form, info.id);
                const QSignalBlocker quiet(list);
                // An index that names no item leaves the list with none selected.
                list->setCurrentIndex(config::ListIndex(page, info.id));
                break;
            }
            case Holder::CheckBox: {
                QCheckBox* box = ControlOf<QCheckBox>(form, info.id);
                const QSignalBlocker quiet(box);
                box->setChecked(page.BEP);
                break;
            }
        }
    }
}

std::uint8_t ShowConfiguration(SettingsPage& page, const config::MeterConfig& meter,
                               const numtext::Separators& separators) {
    // Read first, so that a value FillPage leaves alone is written back as it was and not as a
    // default.
    config::PageValues values = ReadSettingsPage(page);
    config::FillPage(meter, values, separators);
    WriteSettingsPage(page, values);
    // Also when the message left the list as it was: DecimalPlaces always agrees with the list.
    return config::DecimalPlacesOf(page.ComboBox_Decp->currentIndex());
}

std::optional<std::vector<std::uint8_t>> PrepareSettingsSave(SettingsPage& page, const PageDialogs& ask,
                                                             config::SaveGroup group, std::uint8_t decimalPlaces,
                                                             const numtext::Separators& separators) {
    const config::SaveOutcome outcome =
        config::BuildSaveCommand(group, ReadSettingsPage(page), decimalPlaces, separators);
    for (const auto& [parameter, text] : outcome.rewritten) {
        QLineEdit* box = NumberBoxOf(page, parameter);
        // Suppose P1 is rewritten and P2 refused: P1 loses any earlier mark and gets its new text,
        // then P2 turns red below.
        SetRefusedColour(box, false);
        SetBoxText(box, text);
    }
    if (outcome.refused) {
        // The boxes checked before keep their new texts; those after it are left as they are.
        SetRefusedColour(NumberBoxOf(page, *outcome.refused), true);
        // The box is coloured before this call, because the dialog is modal and the entry should
        // be marked while it is open.
        ask.dialogs.messageBox(ask.parent, ask.texts.GetTextOrDefault(QStringLiteral("IDS_56")),
                               ask.texts.GetTextOrDefault(QStringLiteral("IDS_57")), QMessageBox::Ok,
                               QMessageBox::Warning);
        return std::nullopt;
    }
    return outcome.command;
}

bool ConfirmFactoryReset(const PageDialogs& ask) {
    // Any answer but OK, Cancel included, counts as a no.
    return ask.dialogs.messageBox(ask.parent, ask.texts.GetTextOrDefault(QStringLiteral("IDS_68")),
                                  ask.texts.GetTextOrDefault(QStringLiteral("IDS_69")),
                                  QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Question) == QMessageBox::Ok;
}

}  // namespace tz::app
