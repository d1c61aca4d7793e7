/*
 * Turns rows of a translation table into a plain description of changes and touches no control
 * itself. PlanLanguageChange walks the rows once and sorts the non-empty cells by kind, merging
 * rows that name the same control into one list or font entry; CharsetsOf makes a narrower pass
 * over the character sets. Table order is kept, and languages count from 1 here, while
 * LanguageIndexFromSetting yields an index counted from 0.
 */
#include "lang/language_change.h"

#include <algorithm>

namespace tz::lang {

namespace {

// Font and charset rows of one control may come in either order: the first creates the entry, the
// other fills its missing half. The reference holds only until the next entry is added, as growth
// may move the vector.
FontChange& fontChangeFor(std::vector<FontChange>& fonts, const std::string& control) {
    const auto found =
        std::find_if(fonts.begin(), fonts.end(), [&](const FontChange& f) { return f.control == control; });
    if (found != fonts.end()) {
        return *found;
    }
    return fonts.emplace_back(FontChange{control, {}, std::nullopt});
}

}  // namespace

std::optional<LanguageChangePlan> PlanLanguageChange(const TranslationTable& table, int active, int n) {
    if (n == active || n < 1 || n > table.languageCount()) {
        return std::nullopt;
    }
    LanguageChangePlan plan;
    plan.language = n;
    for (const TranslationRow& row : table.rows()) {
        const std::string& text = row.cell(n);
        if (text.empty()) {
            continue;
        }
        switch (row.kind) {
            case RowKind::Caption:
                plan.captions.push_back({row.name, text});
                break;
            case RowKind::Hint:
                plan.hints.push_back({row.name, text});
                break;
            case RowKind::Item: {
                auto list = std::find_if(plan.items.begin(), plan.items.end(),
                                         [&](const ItemsChange& c) { return c.control == row.name; });
                if (list == plan.items.end()) {
                    list = plan.items.insert(plan.items.end(), ItemsChange{row.name, {}});
                }
                list->items.emplace_back(row.item, text);
                break;
            }
            case RowKind::Font:
                fontChangeFor(plan.fonts, row.name).fontName = text;
                break;
            case RowKind::Charset:
                fontChangeFor(plan.fonts, row.name).charset = CharsetValue(text);
                break;
            case RowKind::Language:
            case RowKind::Flag:
            case RowKind::Message:
                break;
        }
    }
    return plan;
}

std::vector<FontChange> CharsetsOf(const TranslationTable& table, int n) {
    std::vector<FontChange> charsets;
    for (const TranslationRow& row : table.rows()) {
        if (row.kind == RowKind::Charset && !row.cell(n).empty()) {
            charsets.push_back(FontChange{row.name, {}, CharsetValue(row.cell(n))});
        }
    }
    return charsets;
}

// With three languages a stored 2 gives 2; with two it gives 1, as do a stored 1 and negative
// values.
int LanguageIndexFromSetting(int stored, int languageCount) {
    if (stored == 0) {
        return 0;
    }
    return stored > 1 && stored < languageCount ? stored : 1;
}

}  // namespace tz::lang
