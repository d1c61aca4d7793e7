#pragma once

#include "lang/translation_table.h"

#include <optional>
#include <string>
#include <vector>

namespace tz::lang {

// A text to put on a control.
struct TextChange {
    std::string control;
    std::string text;
};

// Items of a list to replace, each with its index; the list keeps its selection.
struct ItemsChange {
    std::string control;
    std::vector<std::pair<int, std::string>> items;
};

// A control's font name and character set; an empty name or no character set leaves that part as it is.
struct FontChange {
    std::string control;
    std::string fontName;
    std::optional<int> charset;
};

// What making a language active does to the window, in the order it is done: captions, hints, list items,
// fonts. Controls are named by object name.
struct LanguageChangePlan {
    int language = 0;
    std::vector<TextChange> captions;
    std::vector<TextChange> hints;
    std::vector<ItemsChange> items;
    std::vector<FontChange> fonts;
};

// The change to language n while language `active` is active: nothing when n already is active or is not a
// language of the table. Rows whose cell in language n is empty are left out, so that their controls keep
// whatever they show.
[[nodiscard]] std::optional<LanguageChangePlan> PlanLanguageChange(const TranslationTable& table, int active, int n);

// Only the character sets of language n: the window's own fonts are those of the design language, and the
// character sets, which the window's controls do not carry themselves, are taken from its column.
[[nodiscard]] std::vector<FontChange> CharsetsOf(const TranslationTable& table, int n);

// The language list index that the settings file's `Language` value selects. The value was written as a
// flag (0 the first language, 1 the second), so 0 selects index 0 and any other value index 1, except that
// a value naming a further language of the list selects that one.
[[nodiscard]] int LanguageIndexFromSetting(int stored, int languageCount);

}  // namespace tz::lang
