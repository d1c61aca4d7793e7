/*
 * Carries a language change plan into a window's widgets by looking up each named control and
 * setting its caption, tooltip, list items or font. AttachWindow ties this to a translator: it
 * applies the active language's character sets at once and registers a callback that passes each
 * later plan to ApplyLanguageChange. Names that find no control are skipped, so a plan may cover
 * more than the window holds.
 */
#include "lang/window_relabel.h"

#include "lang/translator.h"
#include "widgets/fonts.h"
#include "widgets/nav_panel_header.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

namespace tz::lang {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A page of a tab widget has its caption on the tab.
QTabWidget* tabWidgetHolding(QWidget* page) {
    // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent. The indexOf test rejects other widgets that merely sit at that depth.
    QWidget* stack = page->parentWidget();
    auto* tabs = qobject_cast<QTabWidget*>(stack != nullptr ? stack->parentWidget() : nullptr);
    return tabs != nullptr && tabs->indexOf(page) >= 0 ? tabs : nullptr;
}

// A label that takes the size of its text grows or shrinks with a new caption, keeping its top-left corner;
// a label of fixed size keeps it.
void fitToText(QLabel* label) {
    // Equal minimum and maximum sizes are what setFixedSize leaves behind.
    if (label->minimumSize() != label->maximumSize()) {
        label->adjustSize();
    }
}

void setCaption(QWidget* control, const QString& text) {
    // Tested before the widget types, so that a group box used as a tab page has its caption put
    // on the tab and not in its own title. A control that fits no branch keeps its text.
    if (QTabWidget* tabs = tabWidgetHolding(control)) {
        const int index = tabs->indexOf(control);
        if (tabs->tabText(index) != text) {
            tabs->setTabText(index, text);
        }
    } else if (auto* header = qobject_cast<widgets::NavPanelHeader*>(control)) {
        if (header->caption() != text) {
            header->setCaption(text);
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        if (group->title() != text) {
            group->setTitle(text);
        }
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        if (label->text() != text) {
            label->setText(text);
            fitToText(label);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (button->text() != text) {
            button->setText(text);
        }
    }
}

void setFontChange(QWidget* control, const FontChange& change) {
    if (!change.fontName.empty()) {
        // Starts from the control's current font, so that a change of family keeps attributes such
        // as weight and slant.
        QFont font = control->font();
        font.setFamily(widgets::installedFamily(qs(change.fontName)));
        font = widgets::fitFaceToScale(font);
        if (font != control->font()) {
            control->setFont(font);
        }
    }
    // Independent of the font name: a change may carry a character set alone. The test is for
    // presence, not for a nonzero value, so AnsiCharset (0) is stored too.
    if (change.charset) {
        control->setProperty(CharsetProperty, *change.charset);
    }
}

}  // namespace

QWidget* FindControl(QWidget& window, const QString& name) {
    // className() includes the namespaces, so only the part after the last "::" is compared:
    // "a::b::Window" answers to "Window".
    const QString className = QString::fromLatin1(window.metaObject()->className()).section(QStringLiteral("::"), -1);
    // Without this, a window that has no object name would match the empty name and be re-labelled
    // itself.
    if (name.isEmpty()) {
        return nullptr;
    }
    if (window.objectName() == name || className == name) {
        return &window;
    }
    return window.findChild<QWidget*>(name);
}

void ApplyLanguageChange(QWidget& window, const LanguageChangePlan& plan) {
    for (const TextChange& change : plan.captions) {
        if (QWidget* control = FindControl(window, qs(change.control))) {
            setCaption(control, qs(change.text));
        }
    }
    for (const TextChange& change : plan.hints) {
        if (QWidget* control = FindControl(window, qs(change.control))) {
            if (control->toolTip() != qs(change.text)) {
                control->setToolTip(qs(change.text));
            }
        }
    }
    for (const ItemsChange& change : plan.items) {
        // qobject_cast passes null through, so a missing control and one that is not a combo box
        // both end at the same check.
        auto* list = qobject_cast<QComboBox*>(FindControl(window, qs(change.control)));
        if (list == nullptr) {
            continue;
        }
        // setItemText leaves the current index where it is.
        for (const auto& [index, text] : change.items) {
            // The list may hold fewer items than the plan names; those past its end are ignored
            // and none are added.
            if (index < list->count()) {
                list->setItemText(index, qs(text));
            }
        }
    }
    ApplyFontChanges(window, plan.fonts);
}

void ApplyFontChanges(QWidget& window, const std::vector<FontChange>& fonts) {
    for (const FontChange& change : fonts) {
        if (QWidget* control = FindControl(window, qs(change.control))) {
            setFontChange(control, change);
        }
    }
}

void AttachWindow(Translator& translator, QWidget& window) {
    ApplyFontChanges(window, CharsetsOf(translator.table(), translator.ActiveLanguage()));
    // The QPointer becomes null when the window is destroyed, so a translator that outlives it
    // does nothing here. The translator holds a single callback, so attaching a second window
    // replaces the first.
    translator.setRelabel([target = QPointer<QWidget>(&window)](const LanguageChangePlan& plan) {
        if (target) {
            ApplyLanguageChange(*target, plan);
        }
    });
}

}  // namespace tz::lang
