#include "lang/message_texts.h"

#include <QFile>

#include <stdexcept>
#include <vector>

// Q_INIT_RESOURCE declares a function of the global namespace, so it is used outside any namespace.
static void initTranslationResources() {
    Q_INIT_RESOURCE(translations);
}

namespace tz::lang {

std::shared_ptr<const TranslationTable> BuiltInTranslations() {
    static const std::shared_ptr<const TranslationTable> table = [] {
        initTranslationResources();
        QFile file(QStringLiteral(":/lang/translations.csv"));
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("the translation table is missing from the program");
        }
        const QByteArray csv = file.readAll();
        return std::make_shared<const TranslationTable>(
            TranslationTable::parse(std::string_view(csv.constData(), static_cast<std::size_t>(csv.size()))));
    }();
    return table;
}

std::span<const MessageText> MessageTexts() {
    static const std::vector<MessageText> texts = [] {
        // The table lives as long as the program, so views into its texts stay valid.
        const TranslationTable& table = *BuiltInTranslations();
        std::vector<MessageText> out;
        for (const TranslationRow& row : table.rows()) {
            if (row.kind == RowKind::Message) {
                out.push_back(MessageText{row.name, row.cell(1), row.cell(2)});
            }
        }
        return out;
    }();
    return texts;
}

}  // namespace tz::lang
