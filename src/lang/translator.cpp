#include "lang/translator.h"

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

}  // namespace tz::lang
