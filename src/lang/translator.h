#pragma once

#include "lang/language_change.h"
#include "lang/message_texts.h"
#include "lang/translation_table.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <span>

namespace tz::lang {

// The window's translation component: the active interface language, the lookup of message texts, and the
// re-labelling of the window when the language changes. Languages are numbered from 1 in the table's column
// order: 1 Polish (the window's design language), 2 English.
// Which of a text's forms goes with the count `n` in `language`: Polish 0 for 1, 1 for 2-4 (not 12-14) at
// the end, 2 for the rest; English 0 for 1, 1 for the rest.
[[nodiscard]] int PluralForm(int language, long long n);

class Translator : public QObject {
    Q_OBJECT
public:
    static constexpr int Polish = 1;
    static constexpr int English = 2;

    // With the program's compiled-in table.
    explicit Translator(QObject* parent = nullptr);
    // With only the given message texts, in Polish and English.
    Translator(QObject* parent, std::span<const MessageText> texts);
    Translator(QObject* parent, std::shared_ptr<const TranslationTable> table);

    [[nodiscard]] const TranslationTable& table() const { return *table_; }
    [[nodiscard]] int languageCount() const { return table_->languageCount(); }

    // What re-labels the window when the language changes (see AttachWindow); run before
    // activeLanguageChanged is signalled.
    using Relabel = std::function<void(const LanguageChangePlan&)>;
    void setRelabel(Relabel relabel) { relabel_ = std::move(relabel); }

    [[nodiscard]] int ActiveLanguage() const { return activeLanguage_; }
    // Makes language n active and re-labels the window; returns false (and changes nothing) when n already
    // is active or is not a language of the table.
    bool setActiveLanguage(int n);

    // The message text of `key` (letter case ignored) in the active language, the Polish text when that
    // one is empty, and the empty text for an unknown key.
    [[nodiscard]] QString GetTextOrDefault(const QString& key) const;
    // A text that names a count, in the grammatical form the active language gives `n`: the table holds its
    // forms separated by "|", Polish "1 wiersz|2-4 wiersze|5 wierszy" (one, few, many), English
    // "1 line|2 lines" (one, other). %1 in it stands for the count. A text without "|" serves every count.
    [[nodiscard]] QString GetPluralText(const QString& key, long long n) const;

Q_SIGNALS:
    void activeLanguageChanged(int language);

private:
    std::shared_ptr<const TranslationTable> table_;
    Relabel relabel_;
    int activeLanguage_ = Polish;
};

}  // namespace tz::lang
