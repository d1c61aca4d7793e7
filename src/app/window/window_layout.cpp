#include "app/window/window_layout.h"

#include "app/window/page_looks.h"
#include "lang/translator.h"
#include "lang/window_relabel.h"
#include "widgets/flag_combo_box.h"
#include "widgets/flat_button.h"
#include "widgets/fonts.h"
#include "widgets/svg_pictures.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

namespace tz::app {

namespace {
constexpr int ButtonIconSize = 16;

// A caption in the body text, its font set before it is placed, since a label placed by its corner takes the
// size of its text.
QLabel* bodyLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    looks::useBodyText(label);
    return label;
}
}  // namespace

void buildConnectionStrip(QWidget& window, const lang::Translator& translator, ConnectionStrip& form) {
    form.GroupBox1 = placed(new QGroupBox(&window), "GroupBox1", 1, 0, 392, 41);
    form.Label_USBCOM =
        placedAt(bodyLabel(QStringLiteral("Status polaczenia USB"), form.GroupBox1), "Label_USBCOM", 8, 17);
    form.USBCOM_Status =
        placed(new QLineEdit(QStringLiteral("USBCOM_Status"), form.GroupBox1), "USBCOM_Status", 120, 13, 185, 21);
    form.USBCOM_Status->setReadOnly(true);
    form.USBCOM_Status->setFont(widgets::makeFont(QStringLiteral("MS Sans Serif"), 11));
    form.USBCOM_Status->setAutoFillBackground(true);
    form.Button_Refresh =
        placed(new widgets::FlatButton(QStringLiteral("&Odswiez"), form.GroupBox1), "Button_Refresh", 312, 12, 73, 23);
    form.Button_Refresh->setIcon(
        widgets::svgIcon(QStringLiteral(":/icon_refresh.svg"), QSize(ButtonIconSize, ButtonIconSize)));
    form.Button_Refresh->setIconSize(QSize(ButtonIconSize, ButtonIconSize));

    form.GroupBox2 = placed(new QGroupBox(&window), "GroupBox2", 400, 0, 169, 41);
    form.Label7 = placedAt(bodyLabel(QStringLiteral("Language"), form.GroupBox2), "Label7", 8, 16);
    form.siLangCombo1 = placed(new widgets::FlagComboBox(form.GroupBox2), "siLangCombo1", 72, 12, 91, 22);
    // One item per language of the translation table, in its order: the item index is the language less 1.
    for (const lang::Language& language : translator.table().languages()) {
        form.siLangCombo1->addFlagItem(QString::fromStdString(language.flag), QString::fromStdString(language.name));
    }
    form.siLangCombo1->setItemHeight(16);
    form.siLangCombo1->setFont(widgets::makeFont(QStringLiteral("Tahoma"), 11));
    form.siLangCombo1->setProperty(lang::CharsetProperty, lang::DefaultCharset);
}

}  // namespace tz::app
