#pragma once

#include "lang/language_change.h"

#include <QString>

#include <vector>

class QWidget;

namespace tz::lang {

class Translator;

// Qt fonts have no character set; each control named by the translation table keeps the Windows value of
// its character set in this dynamic property (an int), so that a change of language is complete.
inline constexpr char CharsetProperty[] = "charset";

// The control of `window` with that object name: the window itself when the name is its object name or
// its class name, else its descendant of that name; null when there is none.
[[nodiscard]] QWidget* FindControl(QWidget& window, const QString& name);

// Re-labels the window's controls as the plan says: captions and hints (each only where it differs), list
// items (the selection stays), font names and character sets. Controls the window does not have are
// passed over; nothing else is touched.
void ApplyLanguageChange(QWidget& window, const LanguageChangePlan& plan);

// Sets only the fonts and character sets of the given changes.
void ApplyFontChanges(QWidget& window, const std::vector<FontChange>& fonts);

// Makes the translator re-label `window` on every change of language. The window is taken as built in the
// active language, and its controls get that language's character sets.
void AttachWindow(Translator& translator, QWidget& window);

}  // namespace tz::lang
