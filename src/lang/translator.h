#pragma once

#include "lang/message_texts.h"

#include <QObject>
#include <QString>

#include <span>

namespace tz::lang {

// The window's translation component: the active interface language and the lookup of message texts.
// Languages are numbered from 1: 1 Polish (the window's design language), 2 English.
class Translator : public QObject {
    Q_OBJECT
public:
    static constexpr int Polish = 1;
    static constexpr int English = 2;
    static constexpr int LanguageCount = 2;

    explicit Translator(QObject* parent = nullptr, std::span<const MessageText> texts = MessageTexts())
        : QObject(parent), texts_(texts) {}

    [[nodiscard]] int ActiveLanguage() const { return activeLanguage_; }
    // Makes language n active; returns false (and changes nothing) when it already is or n is unknown.
    bool setActiveLanguage(int n);

    // The message text of `key` (letter case ignored) in the active language, the Polish text when that
    // one is empty, and the empty text for an unknown key.
    [[nodiscard]] QString GetTextOrDefault(const QString& key) const;

Q_SIGNALS:
    void activeLanguageChanged(int language);

private:
    std::span<const MessageText> texts_;
    int activeLanguage_ = Polish;
};

}  // namespace tz::lang
