/*
 * Starts the window over a simulated device, changes its language through the language list, and
 * compares what the controls show with the rows of the translation table. A test calls start() or
 * startInPolish() before anything else, then pick() to change the language, and everythingShown()
 * to take a snapshot by object name before and after. The list counts from 0 and the table's
 * languages from 1, so list index 0 stands for Polish (1) and list index 1 for English (2). An
 * empty caption or hint cell means that the control keeps what it showed, so the expectations need
 * the snapshot from before the change as well as the table.
 */
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "lang/translator.h"
#include "lang/window_relabel.h"
#include "widgets/flag_combo_box.h"
#include "widgets/flat_button.h"
#include "widgets/nav_panel_header.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <map>
#include <ostream>
#include <set>

// Failures show texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace tz;
using lang::RowKind;
using lang::TranslationRow;

namespace {

// Cells of the table and ActiveLanguage() count languages from 1, while the list and the Language
// key of the settings count from 0: Language=0 starts with ActiveLanguage() 1.
constexpr int Polish = 1;
constexpr int English = 2;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
// grandparent and not its parent. The indexOf check turns away a widget that has a tab widget two
// levels up without being one of its pages. Null is the answer for everything that is not a page.
QTabWidget* tabsHolding(const QWidget* page) {
    const QWidget* stack = page->parentWidget();
    auto* tabs = qobject_cast<QTabWidget*>(stack != nullptr ? stack->parentWidget() : nullptr);
    return tabs != nullptr && tabs->indexOf(const_cast<QWidget*>(page)) >= 0 ? tabs : nullptr;
}

// The caption a control shows, whatever its kind; nothing for controls without one.
std::optional<QString> captionOf(const QWidget* widget) {
    // Pages come first because a page does not hold its own caption: the text belongs to the tab
    // widget and is found by the page's index.
    if (const QTabWidget* tabs = tabsHolding(widget)) {
        return tabs->tabText(tabs->indexOf(const_cast<QWidget*>(widget)));
    }
    if (const auto* header = qobject_cast<const widgets::NavPanelHeader*>(widget)) {
        return header->caption();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    // No value is different from an empty caption: a label with an empty text still counts as a
    // control that can take a Caption row, and the test of the table's rows relies on that
    // difference.
    return std::nullopt;
}

// Everything a user can read off a control besides its font.
struct Shown {
    std::optional<QString> caption;
    QString text;  // edit boxes and the memo
    QString hint;
    QStringList items;
    // Stays -1 for controls that are not lists, the same value a QComboBox gives when nothing is
    // selected.
    int selected = -1;
    bool operator==(const Shown&) const = default;
};

// Fills in the fields that fit the control's kind and leaves the others at their defaults, so that
// two snapshots of one control agree on the fields it does not use.
Shown shownBy(const QWidget* widget) {
    Shown shown;
    shown.caption = captionOf(widget);
    shown.hint = widget->toolTip();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        shown.text = edit->text();
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(widget)) {
        shown.text = memo->toPlainText();
    }
    if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
        for (int i = 0; i < list->count(); ++i) {
            shown.items << list->itemText(i);
        }
        shown.selected = list->currentIndex();
    }
    return shown;
}

// Gives the tests a window built from a settings text, a way to pick a language as a user does,
// and expectations that walk the table row by row, so a row added to the table is checked without
// a new test.
class LanguageTest : public test::FormFixture {
protected:
    // The settings text is handed over when the window is built, so its Language key decides the
    // language at start-up. That is another path than pick(): starting in Polish leaves the
    // window's own texts, while picking Polish writes the table's.
    void start(const QByteArray& configIni) {
        createForm(backend, configIni);
        ASSERT_TRUE(form);
        settle();
    }
    // Polish is the language the window is designed in, so this start shows the design's own
    // captions and gives the tests a known state to change from.
    void startInPolish() { start(QByteArrayLiteral("[Options]\r\nLanguage=0\r\n")); }

    const lang::TranslationTable& table() const { return form->siLang1->table(); }

    // The pointers lead into the rows the table itself keeps, in the table's order, so they are
    // good only as long as that table is.
    std::vector<const TranslationRow*> rowsOf(RowKind kind) const {
        std::vector<const TranslationRow*> rows;
        for (const TranslationRow& row : table().rows()) {
            if (row.kind == kind) {
                rows.push_back(&row);
            }
        }
        return rows;
    }

    // Finds the control a row names. That each row meant for a control finds one is a rule with
    // its own test, and the expect functions below rely on it when they use the result directly.
    QWidget* control(const std::string& name) const { return lang::FindControl(*form, qs(name)); }

    // Picks a language in the list as a user does, with the keyboard on the closed list.
    void pick(int index) {
        QComboBox* list = form->Connection.siLangCombo1;
        // Each key moves the selection one entry towards the wanted index, so going from 0 to 1
        // takes one Down. The count bounds the loop in case the list does not react. If the list
        // already stands at the index, no key is sent and nothing is picked. A key on the closed
        // list makes QComboBox emit activated, which setCurrentIndex does not, and the language
        // change hangs on that signal.
        for (int step = 0; step < list->count() && list->currentIndex() != index; ++step) {
            // sendEvent delivers the event before it returns and does not take ownership, so the
            // event can live on the stack. It goes straight to the list, whichever control has the
            // focus.
            QKeyEvent key(QEvent::KeyPress, list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::sendEvent(list, &key);
        }
        ASSERT_EQ(list->currentIndex(), index);
    }

    // Every caption, hint and list of the window, by object name.
    std::map<QString, Shown> everythingShown() const {
        // The title is added by hand because findChildren returns the window's descendants and not
        // the window itself. Controls without an object name are left out, as there is no key to
        // find them again by. Two controls of the same name would share one entry, the later one
        // replacing the earlier.
        std::map<QString, Shown> all;
        all[QStringLiteral("(title)")].caption = form->windowTitle();
        for (const QWidget* widget : form->findChildren<QWidget*>()) {
            if (!widget->objectName().isEmpty()) {
                all[widget->objectName()] = shownBy(widget);
            }
        }
        return all;
    }

    // Checks the window after a change to the given table language; before must be a snapshot
    // taken just ahead of that change. It is what an empty cell falls back on: Label22 has no
    // English caption, so after a change to English it must still show whatever Polish text it
    // had.
    void expectCaptionsHintsAndItemsOf(int language, const std::map<QString, Shown>& before) {
        for (const TranslationRow* row : rowsOf(RowKind::Caption)) {
            SCOPED_TRACE(row->name + " caption in language " + std::to_string(language));
            // at() throws for a name that is not in the snapshot, and the caption is read without
            // asking whether there is one. Both hold for Caption rows that name a control with a
            // caption, as the test of the table's rows demands.
            const QString expected =
                row->cell(language).empty() ? *before.at(qs(row->name)).caption : qs(row->cell(language));
            EXPECT_EQ(captionOf(control(row->name)), expected);
        }
        for (const TranslationRow* row : rowsOf(RowKind::Hint)) {
            SCOPED_TRACE(row->name + " hint in language " + std::to_string(language));
            const QString expected =
                row->cell(language).empty() ? before.at(qs(row->name)).hint : qs(row->cell(language));
            EXPECT_EQ(control(row->name)->toolTip(), expected);
        }
        // Items have no fallback to the snapshot: the cell is compared as it stands, so an item
        // row needs a text in each language this is called for.
        for (const TranslationRow* row : rowsOf(RowKind::Item)) {
            SCOPED_TRACE(row->name + " item " + std::to_string(row->item));
            auto* list = qobject_cast<QComboBox*>(control(row->name));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->itemText(row->item), qs(row->cell(language)));
        }
    }

    // The family a font of the table is drawn in with the fonts of scripts/deps: Wine's Tahoma and MS Sans
    // Serif themselves, Carlito for Calibri and Liberation Sans for Arial (unless the machine has those).
    static std::string drawnFamily(const std::string& family) {
        // Written out rather than asked of the program, so that a wrong substitution shows up.
        // With Calibri missing from the machine the expected family is Carlito; with Calibri
        // installed it is Calibri itself.
        static const std::map<std::string, std::string> standIns = {{"Tahoma", "Tahoma"},
                                                                    {"MS Sans Serif", "MS Sans Serif"},
                                                                    {"Calibri", "Carlito"},
                                                                    {"Arial", "Liberation Sans"}};
        const auto standIn = standIns.find(family);
        // An unknown family, an empty cell included, is reported as a failure that does not stop
        // the test, so the remaining rows are still checked.
        if (standIn == standIns.end()) {
            ADD_FAILURE() << family << ": a font the test does not know";
            return family;
        }
        return QFontDatabase::hasFamily(qs(family)) ? family : standIn->second;
    }

    // Compares the font family and the character set of the rows that name them. The character set
    // is read from a property on the control, not from its font.
    void expectFontsOf(int language) {
        for (const TranslationRow* row : rowsOf(RowKind::Font)) {
            SCOPED_TRACE(row->name + " font in language " + std::to_string(language));
            EXPECT_EQ(control(row->name)->font().family().toStdString(), drawnFamily(row->cell(language)));
        }
        for (const TranslationRow* row : rowsOf(RowKind::Charset)) {
            SCOPED_TRACE(row->name + " character set in language " + std::to_string(language));
            EXPECT_EQ(control(row->name)->property(lang::CharsetProperty),
                      QVariant(*lang::CharsetValue(row->cell(language))));
        }
    }

    // Built without a meter, unlike the backend of a test that calls withOneMeter(), so the status
    // line reads as not connected throughout these tests.
    device::SimulatedHidBackend backend;
};

// The rule that the other tests build on: a row's name leads to a control, that control can show
// what the row sets, and the Polish cell is filled. A renamed control or a misspelt row fails
// here, with the row's name in the trace.
TEST_F(LanguageTest, EveryRowOfTheTableNamesAControlOfTheWindowThatCanTakeIt) {
    startInPolish();
    for (const TranslationRow& row : table().rows()) {
        // These three kinds name no control of the window, so only their Polish text is asked for.
        if (row.kind == RowKind::Language || row.kind == RowKind::Flag || row.kind == RowKind::Message) {
            EXPECT_FALSE(row.cell(Polish).empty()) << row.name;
            continue;
        }
        SCOPED_TRACE(row.name);
        QWidget* widget = control(row.name);
        ASSERT_NE(widget, nullptr) << "the window has no control of that name";
        EXPECT_FALSE(row.cell(Polish).empty());
        if (row.kind == RowKind::Caption) {
            EXPECT_TRUE(captionOf(widget).has_value()) << "the control shows no caption";
        }
        // Item numbers count from 0, so a row's item must be below the list's count; item 5 needs
        // a list of at least six entries.
        if (row.kind == RowKind::Item) {
            auto* list = qobject_cast<QComboBox*>(widget);
            ASSERT_NE(list, nullptr);
            EXPECT_LT(row.item, list->count());
        }
    }
}

// The order of the list matters as much as its length, because the other tests pick by index: 0
// must be Polish and 1 English. An entry without a flag shows up as a null icon.
TEST_F(LanguageTest, TheLanguageListOffersTheTablesLanguagesWithTheirFlags) {
    startInPolish();
    const auto& languages = table().languages();
    ASSERT_EQ(form->Connection.siLangCombo1->count(), static_cast<int>(languages.size()));
    EXPECT_EQ(form->Connection.siLangCombo1->itemText(0), QStringLiteral("Polski"));
    EXPECT_EQ(form->Connection.siLangCombo1->itemText(1), QStringLiteral("English"));
    for (int i = 0; i < form->Connection.siLangCombo1->count(); ++i) {
        EXPECT_FALSE(form->Connection.siLangCombo1->itemIcon(i).isNull()) << i;
    }
}

// Starting in the design's language does not write the table's texts. Label22 shows this: it reads
// "17. BEP" here, while the table's Polish, seen after a real change, says "15. BEP".
TEST_F(LanguageTest, StartingInPolishKeepsTheWindowsOwnTextsAndItsDesignFonts) {
    startInPolish();
    EXPECT_EQ(form->siLang1->ActiveLanguage(), Polish);
    EXPECT_EQ(form->Settings.Label22->text(), QStringLiteral("17. BEP"));
    EXPECT_EQ(form->Settings.Label23->text(), QStringLiteral("18. LED"));
    EXPECT_EQ(form->Acquisition.Checkbox_DIN->text(), QStringLiteral("Wyzwalaniie wejsciem DIN1"));
    EXPECT_TRUE(
        form->Acquisition.Checkbox_DIN->toolTip().startsWith(QStringLiteral("Aktywuje wyzwalanie pomiarow za pomoca "
                                                                            "wejscia cyfrowego DIN1 (TARA) .")));
    EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral("Pomiary"));
    // The table's Polish fonts are those the window is built with.
    expectFontsOf(Polish);
}

TEST_F(LanguageTest, StartingWithoutALanguageKeyAppliesEnglishOnce) {
    // The section is there but has no Language key, so the window must fall back to English and
    // set the list to match, at index 1.
    start(QByteArrayLiteral("[Options]\r\nSaveDate=1\r\n"));
    EXPECT_EQ(form->siLang1->ActiveLanguage(), English);
    EXPECT_EQ(form->Connection.siLangCombo1->currentIndex(), 1);
    EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral("Measurements"));
    EXPECT_EQ(form->Connection.Label_USBCOM->text(), QStringLiteral("Connection status"));
    EXPECT_EQ(form->Settings.ComboBox_Unit->itemText(0), QStringLiteral("N   - newtons"));
    // Empty English cells leave the window's own texts.
    EXPECT_EQ(form->Settings.Label22->text(), QStringLiteral("17. BEP"));
    EXPECT_EQ(form->Settings.Label2->text(), QStringLiteral("1. P1"));
    EXPECT_EQ(form->PageControl1->tabText(form->PageControl1->indexOf(form->Info.TabSheet_Info)),
              QStringLiteral("Info"));
    expectFontsOf(English);
    // The status texts were written after the change, in English.
    EXPECT_EQ(status(), QStringLiteral("No connection"));
}

// Goes Polish, English, Polish, English, comparing each step with the snapshot from just before
// it. Label22 shows why the order counts: it starts as "17. BEP", keeps that in English because
// its English cell is empty, becomes "15. BEP" when the table's Polish is written, and keeps "15.
// BEP" in the second English.
TEST_F(LanguageTest, CaptionsHintsAndItemsFollowTheTableBothWays) {
    startInPolish();
    const auto design = everythingShown();

    pick(1);
    expectCaptionsHintsAndItemsOf(English, design);
    expectFontsOf(English);

    // The table is required to have Polish in each row, so this snapshot is only the fallback for
    // a row that lacks it.
    const auto english = everythingShown();
    pick(0);
    expectCaptionsHintsAndItemsOf(Polish, english);
    expectFontsOf(Polish);
    // Where the table's Polish differs from the window's own text, a change to Polish shows the table's.
    EXPECT_EQ(form->Settings.Label22->text(), QStringLiteral("15. BEP"));
    EXPECT_EQ(form->Settings.Label23->text(), QStringLiteral("16. LED"));
    EXPECT_EQ(form->Acquisition.Checkbox_DIN->text(), QStringLiteral("Wyzwalaniie DIN2"));
    EXPECT_EQ(form->Acquisition.Checkbox_DIN->toolTip(),
              QStringLiteral("Aktywuje wyzwalanie pomiarow za pomoca wejscia cyfrowego DIN1 licznika TZ480A"));

    // English again: the rows without English keep the Polish that the last change set.
    const auto polish = everythingShown();
    pick(1);
    expectCaptionsHintsAndItemsOf(English, polish);
    EXPECT_EQ(form->Settings.Label22->text(), QStringLiteral("15. BEP"));
    EXPECT_EQ(form->Settings.Label2->text(), QStringLiteral("1. P1"));
    EXPECT_EQ(form->PageControl1->tabText(form->PageControl1->indexOf(form->Info.TabSheet_Info)),
              QStringLiteral("Info"));
    EXPECT_EQ(form->Settings.Label_P3H->text(), QStringLiteral("Hysteresis"));
    // text() returns the caption with the ampersand that marks the Alt letter, so the mark is part
    // of what the table has to supply.
    EXPECT_EQ(form->Settings.Button_FactorSettings->text(), QStringLiteral("&Factory settings"));
}

TEST_F(LanguageTest, TheUsbStatusBoxChangesItsFontAndMaxValItsCharacterSet) {
    startInPolish();
    // Both come from Wine's fonts (scripts/deps), which the program registers itself.
    const QString msSansSerif = QStringLiteral("MS Sans Serif");
    const QString tahoma = QStringLiteral("Tahoma");
    // Taken before the change, to tell a change of family alone from a whole new font that would
    // bring its own size.
    const int pixelSize = form->Connection.USBCOM_Status->font().pixelSize();
    EXPECT_EQ(form->Connection.USBCOM_Status->font().family(), msSansSerif);
    EXPECT_EQ(form->Measure.MaxVal->property(lang::CharsetProperty), QVariant(lang::AnsiCharset));
    EXPECT_EQ(form->Settings.Label2->property(lang::CharsetProperty), QVariant(lang::EastEuropeCharset));

    pick(1);
    EXPECT_EQ(form->Connection.USBCOM_Status->font().family(), tahoma);
    EXPECT_EQ(form->Connection.USBCOM_Status->font().pixelSize(), pixelSize) << "only the name changes";
    EXPECT_EQ(form->Measure.MaxVal->property(lang::CharsetProperty), QVariant(lang::DefaultCharset));
    EXPECT_EQ(form->Settings.Label2->property(lang::CharsetProperty), QVariant(lang::DefaultCharset));
    // The move to the default character set is not made for the whole window: in English the main
    // display must still hold the ANSI set and the page control the East European one.
    EXPECT_EQ(form->Measure.LED_display->property(lang::CharsetProperty), QVariant(lang::AnsiCharset));
    EXPECT_EQ(form->PageControl1->property(lang::CharsetProperty), QVariant(lang::EastEuropeCharset));

    pick(0);
    EXPECT_EQ(form->Connection.USBCOM_Status->font().family(), msSansSerif);
    EXPECT_EQ(form->Measure.MaxVal->property(lang::CharsetProperty), QVariant(lang::AnsiCharset));
}

// Index 3 is the kilogram entry in both languages. The item texts have to be replaced in place:
// clearing the list and filling it again would drop the selection and leave the first unit chosen.
TEST_F(LanguageTest, TheUnitSelectionStaysAcrossAChange) {
    startInPolish();
    form->Settings.ComboBox_Unit->setCurrentIndex(3);
    pick(1);
    EXPECT_EQ(form->Settings.ComboBox_Unit->currentIndex(), 3);
    EXPECT_EQ(form->Settings.ComboBox_Unit->currentText(), QStringLiteral("Kg - kilograms"));
    pick(0);
    EXPECT_EQ(form->Settings.ComboBox_Unit->currentIndex(), 3);
    EXPECT_EQ(form->Settings.ComboBox_Unit->currentText(), QStringLiteral("Kg - kilogramy"));
}

// Fills the window with values that a user could have entered, changes the language both ways and
// compares each control with the state before, leaving out just what the table has a row for.
TEST_F(LanguageTest, NothingTheTableDoesNotNameChanges) {
    startInPolish();
    form->Settings.Edit_P1->setText(QStringLiteral("12.5"));
    form->Settings.Edit_P2->setText(QStringLiteral("-3"));
    form->Settings.Edit_P3H->setText(QStringLiteral("0.25"));
    form->Settings.Edit_Offset->setText(QStringLiteral("7"));
    form->Acquisition.Edit_FileName->setText(QStringLiteral("/home/user/pomiary.csv"));
    form->Settings.ComboBoxFilter->setCurrentIndex(42);
    form->Settings.ComboBoxModbusAddress->setCurrentIndex(17);
    form->Acquisition.ComboBox_AcquistionTime->setCurrentIndex(4);
    form->StatusBar->setPanelText(0, QStringLiteral("Parametry przekaznikow zapisane"));
    const auto before = everythingShown();

    // The key joins name and kind because a control may have a row for one thing and not for
    // another: with a Caption row but no Hint row, its caption may change and its hint may not.
    std::set<QString> named;  // control and what the table sets on it
    for (const TranslationRow& row : table().rows()) {
        named.insert(qs(row.name) + QLatin1Char('/') + QString::number(static_cast<int>(row.kind)));
    }
    const auto tableNames = [&](const QString& name, RowKind kind) {
        return named.count(name + QLatin1Char('/') + QString::number(static_cast<int>(kind))) > 0;
    };

    // List indexes, English first and then Polish. Both rounds are compared with the one snapshot
    // from before, so a value lost on the way out cannot pass by being lost again on the way back.
    for (int language : {1, 0}) {
        pick(language);
        const auto after = everythingShown();
        // A language change must neither add nor remove a named control; equal sizes are checked
        // first, ahead of looking up each old name in the new snapshot.
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [name, was] : before) {
            SCOPED_TRACE(name.toStdString() + " after a change to list index " + std::to_string(language));
            const Shown& now = after.at(name);
            if (!tableNames(name, RowKind::Caption)) {
                EXPECT_EQ(now.caption, was.caption);
            }
            if (!tableNames(name, RowKind::Hint)) {
                EXPECT_EQ(now.hint, was.hint);
            }
            if (!tableNames(name, RowKind::Item)) {
                EXPECT_EQ(now.items, was.items);
            }
            EXPECT_EQ(now.text, was.text);
            // The language list is the one control whose selection must move, since pick() moves
            // it.
            if (name != QStringLiteral("siLangCombo1")) {
                EXPECT_EQ(now.selected, was.selected);
            }
        }
    }
    EXPECT_EQ(form->Settings.ComboBoxFilter->count(), 100);
    EXPECT_EQ(form->Settings.ComboBoxModbusAddress->count(), 99);
    EXPECT_EQ(form->Settings.Edit_P1->text(), QStringLiteral("12.5"));
    EXPECT_EQ(form->Acquisition.Edit_FileName->text(), QStringLiteral("/home/user/pomiary.csv"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("TZ480K-PC v1.03"));
    EXPECT_EQ(status(), QStringLiteral("Brak polaczenia"));
}

// Status texts are written in the language active at that moment and are not among what a change
// re-labels. The same device data is sent twice, and only the second time, after the change, does
// panel 0 turn to English.
TEST_F(LanguageTest, AStatusTextStaysInItsLanguageUntilItIsWrittenAgain) {
    startInPolish();
    const std::uint8_t relaysSaved[] = {0x81};
    form->DeviceData(nullptr, 0x01, relaysSaved);
    ASSERT_EQ(panel(0), QStringLiteral("Parametry przekaznikow zapisane"));

    pick(1);
    EXPECT_EQ(panel(0), QStringLiteral("Parametry przekaznikow zapisane"));
    EXPECT_EQ(status(), QStringLiteral("Brak polaczenia"));
    EXPECT_EQ(panel(1), QStringLiteral("Rozłączony"));

    form->DeviceData(nullptr, 0x01, relaysSaved);
    EXPECT_EQ(panel(0), QStringLiteral("PK outputs settings saved"));
}

// The list has two ways to move: setCurrentIndex from code, which leaves the language alone, and a
// user's pick, which changes it. The counter on activeLanguageChanged shows that one pick gives
// exactly one change.
TEST_F(LanguageTest, OnlyAUsersPickChangesTheLanguageAndPickingTheActiveOneDoesNothing) {
    startInPolish();
    int changes = 0;
    QObject::connect(form->siLang1, &lang::Translator::activeLanguageChanged, form.get(), [&changes] { ++changes; });

    form->Connection.siLangCombo1->setCurrentIndex(1);  // as the settings file does: not a user's pick
    EXPECT_EQ(form->siLang1->ActiveLanguage(), Polish);
    EXPECT_EQ(form->Connection.Label_USBCOM->text(), QStringLiteral("Status polaczenia USB"));
    // Back to 0, because pick(1) sends no key when the list already stands at 1, and the language
    // would then stay Polish.
    form->Connection.siLangCombo1->setCurrentIndex(0);

    pick(1);
    EXPECT_EQ(form->siLang1->ActiveLanguage(), English);
    EXPECT_EQ(form->Connection.Label_USBCOM->text(), QStringLiteral("Connection status"));
    ASSERT_EQ(changes, 1);

    // The user picks English again: the window is not re-labelled.
    form->Connection.Label_USBCOM->setText(QStringLiteral("marker"));
    // The signal is emitted by hand, as pick(1) would do nothing with the list at 1 already. Had
    // the window been re-labelled, "marker" would have been overwritten with the table's caption.
    Q_EMIT form->Connection.siLangCombo1->activated(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form->Connection.Label_USBCOM->text(), QStringLiteral("marker"));
}

// A text may be longer in either language, so the width is checked after both changes. A label
// left at its old width would cut off the new text.
TEST_F(LanguageTest, LabelsTakeTheWidthOfTheirNewTexts) {
    startInPolish();
    for (int language : {1, 0}) {
        pick(language);
        for (const TranslationRow* row : rowsOf(RowKind::Caption)) {
            auto* label = qobject_cast<QLabel*>(control(row->name));
            // Caption rows also name tabs, buttons and other controls that are not labels; those
            // do not size themselves to their text here.
            if (label == nullptr) {
                continue;
            }
            SCOPED_TRACE(row->name);
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        }
    }
}

}  // namespace
