/*
 * Carries the settings between the page's widgets and config::PageValues in both directions and
 * prepares the bytes for a Save. The table config::Parameters drives the loops, while NumberBoxOf
 * and ListOf map a parameter to a member of SettingsPage by a switch, so table and switches have
 * to agree. A configuration from the meter goes through read, fill and write; a Save goes through
 * read, check and then feedback in the boxes. The page must be built before any of this runs,
 * since its pointers are used unchecked.
 */
#include "app/settings_page_binding.h"

#include "app/dialogs.h"
#include "app/page_settings.h"
#include "app/window_layout.h"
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

void SetRefusedColour(QLineEdit* box, bool refused) {
    QPalette palette = box->palette();
    // QApplication::palette(box) gives the default for the widget's class, not the box's present
    // colour, which may be the refusal colour. Only Base is changed; the copied palette keeps the
    // box's other colours.
    palette.setColor(QPalette::Base,
                     refused ? rgb(NotConnectedColour) : QApplication::palette(box).color(QPalette::Base));
    box->setPalette(palette);
}

void SetBoxText(QLineEdit* box, const std::string& text) {
    // Text set by the program must not look like typing, so the box's signals are held back until
    // the function returns.
    const QSignalBlocker quiet(box);
    box->setText(Text(text));
}

}  // namespace

// Members are not always named after their parameters: trA is Edit_TensRange and tSE is
// Edit_TensSense. A number box added to config::Parameters needs a case here, or reading and
// writing the page will throw.
QLineEdit* NumberBoxOf(const SettingsPage& f, Parameter p) {
    switch (p) {
        case Parameter::P1:
            return f.Edit_P1;
        case Parameter::P2:
            return f.Edit_P2;
        case Parameter::P3H:
            return f.Edit_P3H;
        case Parameter::oFFs:
            return f.Edit_Offset;
        case Parameter::trA:
            return f.Edit_TensRange;
        case Parameter::tSE:
            return f.Edit_TensSense;
        case Parameter::ULO:
            return f.Edit_ULO;
        case Parameter::UHI:
            return f.Edit_UHI;
        default:
            throw std::invalid_argument("not a number box");
    }
}

QComboBox* ListOf(const SettingsPage& f, Parameter p) {
    switch (p) {
        case Parameter::MODE:
            return f.ComboBoxPKMode;
        case Parameter::UnIt:
            return f.ComboBox_Unit;
        case Parameter::rAtE:
            return f.ComboBox_Rate;
        case Parameter::FILT:
            return f.ComboBoxFilter;
        case Parameter::DP:
            return f.ComboBox_Decp;
        case Parameter::RS1:
            return f.ComboBoxBaudrate;
        case Parameter::RS2:
            return f.ComboBoxModbusAddress;
        case Parameter::LED:
            return f.ComboBoxDisplay;
        // Reached by number boxes and by BEP, which the loops below handle through CheckBox_Beep.
        default:
            throw std::invalid_argument("not a list");
    }
}

// The palette is the only record of a refusal, so the answer holds as long as the refusal colour
// differs from the normal Base colour.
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
                // currentIndex is -1 when nothing is selected, and that is stored as it is.
                config::ListIndex(page, info.id) = ListOf(form, info.id)->currentIndex();
                break;
            case Holder::CheckBox:
                page.BEP = form.CheckBox_Beep->isChecked();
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
                // Holds back currentIndexChanged, so that filling the page does not run handlers
                // meant for a user's choice.
                const QSignalBlocker quiet(list);
                // An index that names no item leaves the list with none selected.
                list->setCurrentIndex(config::ListIndex(page, info.id));
                break;
            }
            case Holder::CheckBox: {
                const QSignalBlocker quiet(form.CheckBox_Beep);
                form.CheckBox_Beep->setChecked(page.BEP);
                break;
            }
        }
    }
}

std::uint8_t ShowConfiguration(SettingsPage& page, const config::MeterConfig& meter,
                               const numtext::Separators& separators) {
    config::PageValues values = ReadSettingsPage(page);
    // The values start as the page's present content, so whatever FillPage does not set is written
    // back unchanged.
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
    // This runs whether or not a box was refused, so the rewritten boxes lose an old mark and get
    // their new text in both cases.
    for (const auto& [parameter, text] : outcome.rewritten) {
        QLineEdit* box = NumberBoxOf(page, parameter);
        SetRefusedColour(box, false);
        SetBoxText(box, text);
    }
    if (outcome.refused) {
        // The boxes checked before keep their new texts; those after it are left as they are.
        SetRefusedColour(NumberBoxOf(page, *outcome.refused), true);
        ask.dialogs.messageBox(ask.parent, ask.texts.GetTextOrDefault(QStringLiteral("IDS_56")),
                               ask.texts.GetTextOrDefault(QStringLiteral("IDS_57")), QMessageBox::Ok,
                               QMessageBox::Warning);
        // The empty result tells the caller that there is no command to send; the user can correct
        // the red box and save again.
        return std::nullopt;
    }
    return outcome.command;
}

bool ConfirmFactoryReset(const PageDialogs& ask) {
    // Only an explicit OK gives true; Cancel or any other answer gives false.
    return ask.dialogs.messageBox(ask.parent, ask.texts.GetTextOrDefault(QStringLiteral("IDS_68")),
                                  ask.texts.GetTextOrDefault(QStringLiteral("IDS_69")),
                                  QMessageBox::Ok | QMessageBox::Cancel,
                                  QMessageBox::Question) == QMessageBox::Ok;
}

}  // namespace tz::app
