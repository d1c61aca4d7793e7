#pragma once

#include "lang/translation_table.h"

#include <memory>
#include <span>
#include <string_view>

namespace tz::lang {

// One message text: its key and its text in each language (language 1 Polish, language 2 English).
struct MessageText {
    std::string_view key;
    std::string_view polish;
    std::string_view english;
};

// The program's translation table, compiled in from translations.csv: captions, hints, list items, fonts
// and character sets of the window's controls, and the message texts. Read once; a table that does not
// read is a fault of the build and throws TranslationTable::ParseError.
[[nodiscard]] std::shared_ptr<const TranslationTable> BuiltInTranslations();

// The message texts of the compiled-in table in Polish and English.
[[nodiscard]] std::span<const MessageText> MessageTexts();

}  // namespace tz::lang
