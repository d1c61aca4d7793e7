#pragma once

// The boxes a user types limits and thresholds into, on the Tests page and in a review: one check, one set of
// messages, one colour for a refused box.

#include "numtext/number_text.h"
#include "runs/limits_check.h"

#include <QString>

#include <optional>
#include <string>

class QLineEdit;
class QWidget;

namespace tz::lang {
class Translator;
}

namespace tz::app {

class Dialogs;

// A box in the colour of refused input, or back in its normal colour.
void PaintRefused(QLineEdit* box, bool refused);

// What is wrong with the text typed into a box that needs a number, in the active language.
[[nodiscard]] QString TypedFaultText(runs::TypedFault fault, const QString& typed,
                                     const numtext::Separators& separators, const lang::Translator& translator);

// A limit as its box shows it (empty: no limit).
[[nodiscard]] QString LimitText(const std::optional<double>& limit, const numtext::Separators& separators);

// Reads the lower and upper limit boxes through the one check. The limits to judge with; or, when they are
// refused, nothing: the box at fault turns red, a message says what is wrong, and once it is answered both
// boxes show the limits in force again in their normal colour.
[[nodiscard]] std::optional<runs::Limits> TakeLimitBoxes(QLineEdit* low, QLineEdit* high, const runs::Limits& inForce,
                                                         const numtext::Separators& separators,
                                                         const lang::Translator& translator, Dialogs* dialogs,
                                                         QWidget* parent);

// The results' limits as tz480k runs takes them ("break=400.5..900 mean[0.5..1]=..") in the user's decimal
// separator, as the page's box shows them.
[[nodiscard]] QString ResultLimitsShown(const std::string& limits, const numtext::Separators& separators);

}  // namespace tz::app
