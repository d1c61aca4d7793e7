/*
 * Serves interface texts from one shared, read-only table, with activeLanguage_ choosing the cell
 * for each lookup. A language change passes through setActiveLanguage, which obtains a plan,
 * stores the new number, runs the re-labelling callback and then signals. Plural texts are
 * ordinary messages, split into forms after the lookup.
 */
#include "lang/translator.h"

#include <QStringList>

#include <algorithm>

namespace tz::lang {

namespace {

std::shared_ptr<const TranslationTable> messageTable(std::span<const MessageText> texts) {
    auto table = std::make_shared<TranslationTable>();
    table->setLanguages({{"pl", "Polski", {}}, {"en", "English", {}}});
    for (const MessageText& text : texts) {
        table->addMessage(std::string(text.key), {std::string(text.polish), std::string(text.english)});
    }
    return table;
}

}  // namespace

Translator::Translator(QObject* parent) : Translator(parent, BuiltInTranslations()) {}

Translator::Translator(QObject* parent, std::span<const MessageText> texts) : Translator(parent, messageTable(texts)) {}

Translator::Translator(QObject* parent, std::shared_ptr<const TranslationTable> table)
    : QObject(parent), table_(std::move(table)) {}

bool Translator::setActiveLanguage(int n) {
    const auto plan = PlanLanguageChange(*table_, activeLanguage_, n);
    if (!plan) {
        return false;
    }
    // Stored before the callback and the signal, so that texts looked up from either already come
    // in the new language.
    activeLanguage_ = n;
    if (relabel_) {
        relabel_(*plan);
    }
    Q_EMIT activeLanguageChanged(n);
    return true;
}

QString Translator::GetTextOrDefault(const QString& key) const {
    const TranslationRow* row = table_->findMessage(key.toStdString());
    if (row == nullptr) {
        return {};
    }
    const std::string& text = row->cell(activeLanguage_).empty() ? row->cell(Polish) : row->cell(activeLanguage_);
    return QString::fromStdString(text);
}

int PluralForm(int language, long long n) {
    const long long m = n < 0 ? -n : n;
    if (m == 1) {
        return 0;
    }
    if (language != Translator::Polish) {
        return 1;
    }
    const long long last = m % 10;
    const long long lastTwo = m % 100;
    // 22 takes form 1, while 12 takes form 2 because its last two digits fall in 12-14; 0 also
    // takes form 2.
    return last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? 1 : 2;
}

QString Translator::GetPluralText(const QString& key, long long n) const {
    const QStringList forms = GetTextOrDefault(key).split(QLatin1Char('|'));
    // A text with fewer forms than the language asks for uses its last one: Polish 5 asks for form
    // 2, but a text without "|" has only index 0.
    const auto form = std::min<qsizetype>(PluralForm(activeLanguage_, n), forms.size() - 1);
    return forms[form].arg(n);
}

}  // namespace tz::lang
