#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tz::lang {

// What a row of the translation table sets.
enum class RowKind {
    Language,  // the language's name in the language list
    Flag,      // the picture drawn beside the name
    Caption,   // a control's caption
    Hint,      // a control's tooltip
    Item,      // one item of a list
    Font,      // a control's font name
    Charset,   // a control's character set
    Message,   // a text looked up by key
};

// One row: a kind, the control or key it names, and one cell per language (language 1 first). An empty
// cell means the row has no text in that language.
struct TranslationRow {
    RowKind kind = RowKind::Caption;
    std::string name;  // control's object name or message key; empty for Language and Flag rows
    int item = -1;     // Item rows: the item's index in the list
    std::vector<std::string> cells;
    int line = 0;  // line of the table it came from, for messages about it

    // The cell of language n (numbered from 1); empty where the row has none.
    [[nodiscard]] const std::string& cell(int language) const;
};

struct Language {
    std::string code;  // column heading, such as "pl"
    std::string name;  // shown in the language list
    std::string flag;  // picture beside the name
};

// The interface texts of every language, one column per language, read from a UTF-8 CSV text whose first
// line names the columns "kind", "name" and then one code per language. Rows carry a kind (language, flag,
// caption, hint, item, font, charset, message), a name (an item row names "list:index") and one cell per
// language; a row may stop before the last columns, whose cells are then empty. Lines starting with # and
// blank lines are notes.
class TranslationTable {
public:
    struct ParseError : std::runtime_error {
        ParseError(int line, const std::string& what);
        int line;
    };

    // Throws ParseError for a text that is not such a table.
    [[nodiscard]] static TranslationTable parse(std::string_view csv);

    [[nodiscard]] int languageCount() const { return static_cast<int>(languages_.size()); }
    // Languages in column order: language n is languages()[n - 1].
    [[nodiscard]] const std::vector<Language>& languages() const { return languages_; }
    [[nodiscard]] const std::vector<TranslationRow>& rows() const { return rows_; }

    // The message row of `key`, letters compared without regard to case; null when there is none.
    [[nodiscard]] const TranslationRow* findMessage(std::string_view key) const;

    // Adds a message row (used to build small tables in code).
    void addMessage(std::string key, std::vector<std::string> cells);
    void setLanguages(std::vector<Language> languages) { languages_ = std::move(languages); }

private:
    std::vector<Language> languages_;
    std::vector<TranslationRow> rows_;
};

// Windows character set values, as the table names them.
inline constexpr int AnsiCharset = 0;
inline constexpr int DefaultCharset = 1;
inline constexpr int EastEuropeCharset = 238;

// The value of a character set named as in the table ("EASTEUROPE_CHARSET") or given as a number from 0 to
// 255; nothing for anything else.
[[nodiscard]] std::optional<int> CharsetValue(std::string_view text);

}  // namespace tz::lang
