#pragma once

// Binds the Settings page to the configuration core: the meter's configuration message fills it, the Save
// buttons read it back into commands.

#include "config/config_message.h"
#include "config/parameters.h"
#include "numtext/number_text.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;

namespace tz::lang {
class Translator;
}

namespace tz::app {

class Dialogs;
struct SettingsPage;

// Where the page's questions and warnings are asked: the boxes are modal over `parent`, in the active
// language.
struct PageDialogs {
    QWidget* parent;
    Dialogs& dialogs;
    const lang::Translator& texts;
};

// What the page's controls hold.
[[nodiscard]] config::PageValues ReadSettingsPage(const SettingsPage& page);
// Puts the values into the page's controls without running any of their handlers.
void WriteSettingsPage(SettingsPage& page, const config::PageValues& values);

[[nodiscard]] QLineEdit* NumberBoxOf(const SettingsPage& page, config::Parameter p);
[[nodiscard]] QComboBox* ListOf(const SettingsPage& page, config::Parameter p);

// Whether a number box shows the colour of a refused entry.
[[nodiscard]] bool IsMarkedRefused(const QLineEdit* box);

// A configuration message's values into every control of the page. Returns DecimalPlaces as the decimals
// list now says.
[[nodiscard]] std::uint8_t ShowConfiguration(SettingsPage& page, const config::MeterConfig& meter,
                                             const numtext::Separators& separators);

// A Save click: checks the group's number boxes and writes them back in their normal form. Returns the
// command to send; nothing when a box was refused, which is then red and the warning box has been shown.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> PrepareSettingsSave(SettingsPage& page, const PageDialogs& ask,
                                                                           config::SaveGroup group,
                                                                           std::uint8_t decimalPlaces,
                                                                           const numtext::Separators& separators);

// Asks whether the factory settings are to be restored; true when the user pressed OK.
[[nodiscard]] bool ConfirmFactoryReset(const PageDialogs& ask);

}  // namespace tz::app
