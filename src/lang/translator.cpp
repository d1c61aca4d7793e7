#include "lang/translator.h"

namespace tz::lang {

bool Translator::setActiveLanguage(int n) {
    if (n == activeLanguage_ || n < 1 || n > LanguageCount) {
        return false;
    }
    activeLanguage_ = n;
    Q_EMIT activeLanguageChanged(n);
    return true;
}

QString Translator::GetTextOrDefault(const QString& key) const {
    for (const MessageText& text : texts_) {
        const QString k = QString::fromUtf8(text.key.data(), static_cast<qsizetype>(text.key.size()));
        if (k.compare(key, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const std::string_view chosen = activeLanguage_ == English && !text.english.empty() ? text.english : text.polish;
        return QString::fromUtf8(chosen.data(), static_cast<qsizetype>(chosen.size()));
    }
    return {};
}

}  // namespace tz::lang
