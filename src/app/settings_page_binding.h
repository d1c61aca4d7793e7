#pragma once

// Binds the Settings page to the configuration core: the meter's configuration message fills it, the Save
// buttons read it back into commands.

#include "config/parameters.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QLineEdit;

namespace tz::app {

class Dialogs;
class TForm1;

// What the page's controls hold.
[[nodiscard]] config::PageValues ReadSettingsPage(const TForm1& form);
// Puts the values into the page's controls without running any of their handlers.
void WriteSettingsPage(TForm1& form, const config::PageValues& page);

[[nodiscard]] QLineEdit* NumberBoxOf(const TForm1& form, config::Parameter p);
[[nodiscard]] QComboBox* ListOf(const TForm1& form, config::Parameter p);

// Whether a number box shows the colour of a refused entry.
[[nodiscard]] bool IsMarkedRefused(const QLineEdit* box);

// A configuration message (message bytes, code first): FirmwareVersion, the status box's text, the trigger
// check box, every control of the page and DecimalPlaces. A message too short to hold all its fields is
// ignored as a whole.
void ShowConfigurationMessage(TForm1& form, std::span<const std::uint8_t> message);

// A Save click: checks the group's number boxes and writes them back in their normal form. Returns the
// command to send; nothing when a box was refused, which is then red and the warning box has been shown.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> PrepareSettingsSave(TForm1& form, Dialogs& dialogs,
                                                                           config::SaveGroup group);

// Asks whether the factory settings are to be restored; true when the user pressed OK.
[[nodiscard]] bool ConfirmFactoryReset(TForm1& form, Dialogs& dialogs);

}  // namespace tz::app
