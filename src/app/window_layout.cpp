/*
 * Builds the main window's frame, connection strip, tabs and status bar at fixed pixel places.
 * buildWindow needs a form whose siLang1 is already set, because the strip's language list is read
 * from its table. Controls are created, named and placed in one step, and their pointers are
 * stored in the form, where later steps find them. The tab widget has to exist before addPage is
 * used, and a tab page before its builder fills it.
 */
#include "app/window_layout.h"

#include "app/device_list_box.h"
#include "app/page_looks.h"
#include "app/status_bar.h"
#include "app/tform1.h"
#include "lang/translator.h"
#include "lang/window_relabel.h"
#include "widgets/fonts.h"
#include "widgets/flag_combo_box.h"
#include "widgets/flat_button.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace tz::app {

namespace {
constexpr int TabIconSize = 32;
constexpr int ButtonIconSize = 16;

// The page starts without a parent; addTab hands it to form.PageControl1, which owns it from then
// on. Tabs stand in the order of the calls.
QWidget* addPage(TForm1& form, const char* objectName, const QString& caption, const char* icon) {
    auto* page = new QWidget();
    page->setObjectName(QString::fromLatin1(objectName));
    form.PageControl1->addTab(page, QIcon(QString::fromLatin1(icon)), caption);
    return page;
}

// A caption in the body text, its font set before it is placed, since a label placed by its corner takes the
// size of its text.
QLabel* bodyLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    looks::useBodyText(label);
    return label;
}
}  // namespace

// Places inside a box count from that box's corner, not the window's. In the first box the status
// field ends at 120 + 185 = 305, 7 pixels before the button at 312, which ends at 385 of the box's
// 392. The first box ends at 1 + 392 = 393, and the second starts at 400.
void buildConnectionStrip(TForm1& form) {
    form.GroupBox1 = placed(new QGroupBox(&form), "GroupBox1", 1, 0, 392, 41);
    form.Label_USBCOM = placedAt(bodyLabel(QStringLiteral("Status polaczenia USB"), form.GroupBox1), "Label_USBCOM", 8, 17);
    form.USBCOM_Status = placed(new QLineEdit(QStringLiteral("USBCOM_Status"), form.GroupBox1), "USBCOM_Status", 120, 13, 185, 21);
    form.USBCOM_Status->setReadOnly(true);
    form.USBCOM_Status->setFont(widgets::makeFont(QStringLiteral("MS Sans Serif"), 11));
    form.USBCOM_Status->setAutoFillBackground(true);
    form.Button_Refresh = placed(new widgets::FlatButton(QStringLiteral("Odswiez"), form.GroupBox1), "Button_Refresh", 312, 12, 73, 23);
    form.Button_Refresh->setIcon(QIcon(QStringLiteral(":/icon_refresh.svg")));
    form.Button_Refresh->setIconSize(QSize(ButtonIconSize, ButtonIconSize));

    form.GroupBox2 = placed(new QGroupBox(&form), "GroupBox2", 400, 0, 169, 41);
    form.Label7 = placedAt(bodyLabel(QStringLiteral("Language"), form.GroupBox2), "Label7", 8, 16);
    form.siLangCombo1 = placed(new widgets::FlagComboBox(form.GroupBox2), "siLangCombo1", 72, 12, 91, 22);
    // One item per language of the translation table, in its order: the item index is the language less 1.
    for (const lang::Language& language : form.siLang1->table().languages()) {
        form.siLangCombo1->addFlagItem(QString::fromStdString(language.flag),
                                       QString::fromStdString(language.name));
    }
    form.siLangCombo1->setItemHeight(16);
    form.siLangCombo1->setFont(widgets::makeFont(QStringLiteral("Tahoma"), 11));
    form.siLangCombo1->setProperty(lang::CharsetProperty, lang::DefaultCharset);
}

void buildWindow(TForm1& form) {
    form.setObjectName(QStringLiteral("Form1"));
    form.setWindowTitle(QStringLiteral("TZ480K-PC"));
    form.setFont(widgets::makeFont(QStringLiteral("MS Sans Serif"), 11));
    // A fixed frame with minimise but no maximise.
    form.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    form.setFixedSize(TForm1::ClientWidth, TForm1::ClientHeight);
    form.move(TForm1::DesignLeft, TForm1::DesignTop);

    buildConnectionStrip(form);

    // The tabs reach 48 + 609 = 657, one pixel above the status bar at 658, so a change to either
    // height or top has to be matched in the other.
    form.PageControl1 = placed(new QTabWidget(&form), "PageControl1", 0, 48, 572, 609);
    form.PageControl1->setIconSize(QSize(TabIconSize, TabIconSize));
    form.PageControl1->setFont(widgets::makeFont(QStringLiteral("Tahoma"), 11));  // the tab captions
    form.TabSheet_Measure = addPage(form, "TabSheet_Measure", QStringLiteral("Pomiary"), ":/tab_measure.svg");
    form.TabSheet_Configuration = addPage(form, "TabSheet_Configuration", QStringLiteral("Ustawienia"), ":/tab_settings.svg");
    form.TabSheet_Info = addPage(form, "TabSheet_Info", QStringLiteral("Info"), ":/tab_info.svg");
    // All three tabs are in place before the first builder runs, so the tab order does not depend
    // on the order of these calls.
    buildMeasurePage(form, form.TabSheet_Measure);
    buildSettingsPage(form, form.TabSheet_Configuration);
    buildInfoPage(form, form.TabSheet_Info);
    form.PageControl1->setCurrentWidget(form.TabSheet_Measure);

    form.StatusBar = placed(new PanelStatusBar(&form), "StatusBar", 0, 658, 570, 19);

    // Created after the tab widget, so it lies above it in the area both cover. Hidden explicitly,
    // since a child is otherwise shown together with its window.
    form.ListBox1 = placed(new DeviceListBox(&form), "ListBox1", 296, 56, 121, 97);
    form.ListBox1->setVisible(false);
}

}  // namespace tz::app
