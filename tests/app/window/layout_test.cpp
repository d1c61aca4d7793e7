/*
 * Builds the window in Polish and holds it against its design: the Controls table gives class,
 * parent, place, size and text of each designed control, and the tests add fonts, colours, hints,
 * lists and pictures of their own. SetUp makes a new window for each test, so one test's changes
 * do not reach another. Controls are mostly looked up by object name through control(), which
 * answers null unless the name is found exactly once. Only the tests that depend on visibility or
 * on the size of a page show the window and let it settle first.
 */
#include "app/window/window_layout.h"
#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "layout_fixture.h"
#include "widgets/flat_button.h"
#include "widgets/fonts.h"
#include "widgets/gradient_progress_bar.h"
#include "widgets/led.h"
#include "widgets/nav_panel_header.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

using namespace tz;
namespace layout_fixture = app::layout_fixture;
using layout_fixture::Controls;
using layout_fixture::DesignedControl;

namespace {

// Size of plain body text and of the memo, in pixels and not points, so that it does not depend on
// the screen's resolution.
constexpr int DesignPixelSize = 11;

// The expected texts hold Polish letters, as in "zewnętrznego", which a Latin-1 conversion would
// spoil.
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The caption a control shows, whatever its kind; a null text for controls that show none.
QString designText(const QWidget* widget) {
    // Kinds are tried one after the other and the first match answers. Button texts come with
    // their ampersand, if they have one. Qt treats a null and an empty QString as equal, so a row
    // with an empty text also fits a control that shows none.
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    if (const auto* header = qobject_cast<const widgets::NavPanelHeader*>(widget)) {
        return header->caption();
    }
    return {};
}

QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

// Colours are compared as texts like "#3A6EA5", so that a failure prints something readable.
// HexRgb leaves out the alpha, and the upper case matches the way the expected values are written.
QString hex(const QColor& colour) {
    return colour.name(QColor::HexRgb).toUpper();
}

// Takes 0xRRGGBB: 0x093B90 becomes "#093B90". It goes through QColor like the overload above, so
// that both sides of a comparison are formatted alike.
QString hex(unsigned rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb)).name(QColor::HexRgb).toUpper();
}

// A window built in Polish, the language of its design, so that the design texts stay on screen. Start-up
// still writes the caption, the log file name, the filter and address lists and the Info text.
class LayoutTest : public test::FormFixture {
protected:
    void SetUp() override {
        createForm(backend, QByteArrayLiteral("[Options]\r\nLanguage=0\r\n"));
        // A fatal failure in SetUp keeps the test body from running, so the tests use form without
        // checking it again.
        ASSERT_TRUE(form);
    }

    // Null for a name carried by no control and also for one carried by several, so a test's check
    // for null catches a duplicate name as well as a missing one.
    QWidget* control(const char* name) const {
        const auto found = form->findChildren<QWidget*>(utf8(name));
        return found.size() == 1 ? found.front() : nullptr;
    }
    // Null also when the control is of another class than W, so the check for null covers the
    // class too. The call inside picks the plain overload above, since W cannot be deduced from
    // the argument.
    template <typename W>
    W* control(const char* name) const {
        return qobject_cast<W*>(control(name));
    }

    // Has no meter added, so the readouts are checked in their not-connected state.
    device::SimulatedHidBackend backend;
};

// Walks the whole design table. The row's name is in the trace, and the checks on place, size and
// text do not stop the test, so one run lists the differences of many controls.
TEST_F(LayoutTest, EveryControlHasItsDesignedClassParentPlaceAndText) {
    for (const DesignedControl& row : Controls) {
        SCOPED_TRACE(row.name);
        // Looked up directly and not through control(), so that a failure tells how many controls
        // carry the name.
        const auto named = form->findChildren<QWidget*>(utf8(row.name));
        ASSERT_EQ(named.size(), 1) << "exactly one control carries the name";
        const QWidget* widget = named.front();

        // The meta-object gives the control's own class name, so a derived class that has its own
        // Q_OBJECT does not pass for its base.
        EXPECT_STREQ(widget->metaObject()->className(), row.className);
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), utf8(row.parent));
        // The place is relative to the parent, which is why the parent's name is checked along
        // with it: the same numbers in another group would be another spot in the window.
        EXPECT_EQ(widget->pos(), QPoint(row.left, row.top));
        // Own means that the design fixes the corner but not the size. A label must then be
        // exactly as large as its size hint; for other kinds of control the size is left
        // unchecked.
        if (row.width == layout_fixture::Own) {
            if (qobject_cast<const QLabel*>(widget) != nullptr) {
                EXPECT_EQ(widget->size(), widget->sizeHint()) << "a label placed by its corner fits its text";
            }
        } else {
            EXPECT_EQ(widget->size(), QSize(row.width, row.height));
        }
        // A null text means that the row says nothing about the text; an empty one would demand an
        // empty text.
        if (row.text != nullptr) {
            EXPECT_EQ(designText(widget), utf8(row.text));
        }
    }
}

// Equal minimum and maximum sizes are what keep the window from being resized, and the maximise
// button goes with them, as it would have nothing to do. Minimising must stay possible.
TEST_F(LayoutTest, WindowHasAFixedClientAreaAtItsDesignedPlace) {
    EXPECT_EQ(form->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form->size(), QSize(570, 677));
    EXPECT_EQ(form->minimumSize(), QSize(570, 677));
    EXPECT_EQ(form->maximumSize(), QSize(570, 677));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(form->pos(), QPoint(547, 130));
}

// The Chart page comes right after the Measurements page, the Tests page right after the Chart page.
TEST_F(LayoutTest, FivePagesInOrderWithMeasurementsSelected) {
    const QTabWidget* pages = form->PageControl1;
    // Stops the test on any other count, since the loop below reads five names and five captions
    // and asks for the page at each of those indexes.
    ASSERT_EQ(pages->count(), 5);
    const char* const names[] = {"TabSheet_Measure", "TabSheet_Chart", "TabSheet_Tests", "TabSheet_Configuration",
                                 "TabSheet_Info"};
    const char* const captions[] = {"Pomiary", "Wykres", "Testy", "Ustawienia", "Info"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages->widget(i)->objectName(), utf8(names[i]));
        EXPECT_EQ(pages->tabText(i), utf8(captions[i]));
    }
    EXPECT_EQ(pages->currentWidget(), form->Measure.TabSheet_Measure);
}

// Covers the lists whose entries come from the design alone. The filter and address lists are
// filled further at start-up and have a test of their own. Whole lists are compared, so a missing,
// extra or swapped entry fails.
TEST_F(LayoutTest, DropDownListsOfferTheirDesignItemsWithTheFirstSelected) {
    struct Row {
        const char* name;
        std::vector<const char*> items;
    };
    const Row rows[] = {
        {"ComboBox_AcquistionTime",
         {"100 / s.", "50 / s.", "20 / s.", "10 / s.", "1 / s.", "10 / min.", "1 / min", "10 / h.", "1 / h."}},
        {"ComboBoxPKMode", {"Mode 0", "Mode 1"}},
        {"ComboBox_Rate", {"10 Hz", "80 Hz"}},
        {"ComboBox_Unit",
         {"N   - Niutony", "kN - kilo niutony", "g   - gramy", "Kg - kilogramy", "T   - tony", "F   - funty"}},
        {"ComboBox_Decp", {"0", "1", "2", "3", "4"}},
        {"ComboBoxBaudrate", {"9600", "19200", "38400", "57600", "115200"}},
        {"ComboBoxDisplay", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto* combo = control<QComboBox>(row.name);
        ASSERT_NE(combo, nullptr);
        QStringList expected;
        for (const char* item : row.items) {
            expected << utf8(item);
        }
        EXPECT_EQ(itemsOf(combo), expected);
        EXPECT_FALSE(combo->isEditable());
        EXPECT_EQ(combo->currentIndex(), 0);
    }
}

TEST_F(LayoutTest, FilterAndAddressListsKeepTheirDesignItemFirstAndSelected) {
    // Start-up adds to these two lists, so only the first entry and the selection are fixed here.
    // The pairs deduce plain character pointers, which lets names of different length share one
    // initialiser list.
    for (const auto& [name, first] : {std::pair{"ComboBoxFilter", "0"}, std::pair{"ComboBoxModbusAddress", "1"}}) {
        SCOPED_TRACE(name);
        const auto* combo = control<QComboBox>(name);
        ASSERT_NE(combo, nullptr);
        ASSERT_GT(combo->count(), 0);
        EXPECT_EQ(combo->itemText(0), utf8(first));
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_FALSE(combo->isEditable());
    }
}

TEST_F(LayoutTest, HintsAsDesigned) {
    const std::pair<const char*, const char*> rows[] = {
        {"ComboBox_AcquistionTime",
         "Predkosc zapisu pomiarow do pliku. Maksymalnie 100 pomiarow/sekunde, minimalnie 1/godzine."},
        {"Checkbox_DIN",
         "Aktywuje wyzwalanie pomiarow za pomoca wejscia cyfrowego DIN1 (TARA) . Funkcja tarowania "
         "zewnętrznego "
         "jest niekatywna."},
        {"LED_data_save", "Info o zapisie"},
        {"Edit_ULO", "Wartosc pomiaru dla której na wyjsciu analogowym będzie 0V"},
        {"Edit_UHI", "Wartosc pomiaru dla której na wyjsciu analogowym będzie 10V"},
        {"Checkbox_Acquistion", ""},
    };
    // An empty hint is a demand as well: the control must have no tooltip at all.
    for (const auto& [name, hint] : rows) {
        SCOPED_TRACE(name);
        const QWidget* widget = control(name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->toolTip(), utf8(hint));
    }
}

// isHidden() tells whether a control itself was hidden, while isVisible() is also false for
// controls on a page that is not selected. The loop therefore asks isHidden(), and controls on all
// pages can be checked without turning to each page.
TEST_F(LayoutTest, OnlyTheDinTriggerBoxIsHiddenOnceTheWindowShows) {
    form->show();
    settle();
    EXPECT_TRUE(form->Acquisition.Checkbox_DIN->isHidden());
    EXPECT_FALSE(form->Acquisition.Checkbox_DIN->isVisible());
    for (const DesignedControl& row : Controls) {
        if (std::string(row.name) == "Checkbox_DIN") {
            continue;
        }
        SCOPED_TRACE(row.name);
        const QWidget* widget = control(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_FALSE(widget->isHidden());
    }
}

// These labels paint their own background and have a fixed size, so that a changing value neither
// shows through nor moves its neighbours.
TEST_F(LayoutTest, OpaqueReadoutsShowTheirColoursFontsAndAlignment) {
    struct Row {
        const char* name;
        unsigned background;
        unsigned text;
        const char* family;
        int pixelSize;
        bool bold;
        Qt::Alignment alignment;
        QSize size;
    };
    constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;
    const Row rows[] = {
        {"LED_display", 0x093B90, 0xFFA500, "Calibri", 101, true, Right, {545, 105}},
        {"MinVal", 0x093B90, 0xFFA500, "Calibri", 40, true, Right, {201, 47}},
        {"MaxVal", 0x093B90, 0xFFA500, "Calibri", 40, true, Right, {201, 47}},
        {"Label_PK1", app::NotConnectedColour, 0xFFFFFF, "Tahoma", 27, false, Qt::AlignCenter, {57, 33}},
        {"Label_PK2", app::NotConnectedColour, 0xFFFFFF, "Tahoma", 27, false, Qt::AlignCenter, {57, 33}},
        {"Label_Vout", 0xB4B4B4, 0x3A6EA5, "Calibri", 27, true, Right, {65, 33}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto* label = control<QLabel>(row.name);
        ASSERT_NE(label, nullptr);
        // Without this a QLabel does not fill its area, and the background colour set in its
        // palette would not be seen.
        EXPECT_TRUE(label->autoFillBackground());
        EXPECT_EQ(hex(label->palette().color(QPalette::Window)), hex(row.background));
        EXPECT_EQ(hex(label->palette().color(QPalette::WindowText)), hex(row.text));
        // The family is asked of makeFont and not written out, so the test also holds where
        // makeFont has to settle for another font than the one named.
        EXPECT_EQ(label->font().family(), widgets::makeFont(utf8(row.family), row.pixelSize).family());
        EXPECT_EQ(label->font().pixelSize(), row.pixelSize);
        EXPECT_EQ(label->font().bold(), row.bold);
        EXPECT_EQ(label->alignment(), row.alignment);
        // Plain text keeps Qt from taking a value that looks like markup for rich text.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // Fixed size: a longer value must not grow the control.
        EXPECT_EQ(label->minimumSize(), row.size);
        EXPECT_EQ(label->maximumSize(), row.size);
    }
}

TEST_F(LayoutTest, HeaderBarsAreLargerOnTheMeasurementsPageAndCentredWhereDesigned) {
    const std::vector<std::string> centred = {"Label_ActualVal", "Label_MinVal", "Label_MaxVal", "Label_PKSTATE",
                                              "Label_DINSTATE"};
    // Goes from the window to the design table, the other way round from the first test, so a
    // header that was added to the window without a row in the table is caught here.
    const auto headers = form->findChildren<widgets::NavPanelHeader*>();
    // With no headers found the loop would check nothing and the test would pass.
    ASSERT_FALSE(headers.empty());
    for (const widgets::NavPanelHeader* header : headers) {
        const std::string name = header->objectName().toStdString();
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::any_of(std::begin(Controls), std::end(Controls), [&](const DesignedControl& row) {
            return name == row.name;
        })) << "a header of the design";
        const bool onMeasurements = form->Measure.TabSheet_Measure->isAncestorOf(header);
        // The header's page decides its caption size: 16 pixels on the Measurements page and 13
        // anywhere else.
        EXPECT_EQ(header->captionPixelSize(), onMeasurements ? 16 : 13);
        EXPECT_TRUE(header->font().bold());
        const bool isCentred = std::find(centred.begin(), centred.end(), name) != centred.end();
        EXPECT_EQ(header->alignment(), isCentred ? Qt::AlignHCenter : Qt::AlignLeft);
    }
}

// Picks the labels, edit boxes, lists and check boxes out of the design table and expects one look
// for them: Tahoma in black, 11 pixels and not bold, or 13 pixels and bold for the five names in
// boldCaptions. A control designed to look different has to be added to ownLooks, or it fails
// here.
TEST_F(LayoutTest, BodyTextIsTahomaInBlackWithBoldCaptionsWhereDesigned) {
    const std::vector<std::string> boldCaptions = {"Label5", "Label6", "Label18", "Label19", "Tara"};
    const std::vector<std::string> ownLooks = {"LED_display", "MinVal", "MaxVal",     "Label_PK1",    "Label_PK2",
                                               "Label_Vout",  "Image1", "Image_logo", "USBCOM_Status"};
    const QString tahoma = widgets::makeFont(QStringLiteral("Tahoma"), DesignPixelSize).family();
    for (const DesignedControl& row : Controls) {
        const std::string name = row.name;
        const std::string cls = row.className;
        const bool body = cls == layout_fixture::Label || cls == layout_fixture::Edit || cls == layout_fixture::Combo ||
                          cls == layout_fixture::Check;
        const QWidget* widget = control(row.name);
        ASSERT_NE(widget, nullptr) << name;
        // The pages, and the connection and language strip above them.
        const bool onBody = form->PageControl1->isAncestorOf(widget) ||
                            form->Connection.GroupBox1->isAncestorOf(widget) ||
                            form->Connection.GroupBox2->isAncestorOf(widget);
        // Three reasons to pass over a row: its class is not body text, it lies outside the pages
        // and the two group boxes above them, or it has a look of its own.
        if (!body || !onBody || std::find(ownLooks.begin(), ownLooks.end(), name) != ownLooks.end()) {
            continue;
        }
        SCOPED_TRACE(name);
        const bool bold = std::find(boldCaptions.begin(), boldCaptions.end(), name) != boldCaptions.end();
        EXPECT_EQ(widget->font().family(), tahoma);
        EXPECT_EQ(widget->font().pixelSize(), bold ? 13 : DesignPixelSize);
        EXPECT_EQ(widget->font().bold(), bold);
        // Labels take their colour from another palette role than the input controls. The Active
        // group is named outright, so the answer does not depend on whether the window is active
        // during the test.
        const QPalette::ColorRole role = cls == layout_fixture::Label ? QPalette::WindowText : QPalette::Text;
        EXPECT_EQ(hex(widget->palette().color(QPalette::Active, role)), QStringLiteral("#000000"));
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

// Checks the state before any data has come in. The lamps are fixed at 20 by 20 pixels by equal
// minimum and maximum sizes. The two bars differ in range, so a position of 100 is full on
// ProgressBarVal but a tenth on Progress_Vout.
TEST_F(LayoutTest, LampsStartOffAndBarsStartEmptyOnTheirRanges) {
    for (const char* name : {"DIN1", "LED_acq_active", "LED_data_save"}) {
        SCOPED_TRACE(name);
        const auto* lamp = control<widgets::Led>(name);
        ASSERT_NE(lamp, nullptr);
        EXPECT_FALSE(lamp->isLit());
        EXPECT_EQ(lamp->minimumSize(), QSize(20, 20));
        EXPECT_EQ(lamp->maximumSize(), QSize(20, 20));
    }
    for (const auto& [name, maximum] : {std::pair{"ProgressBarVal", 100}, std::pair{"Progress_Vout", 1000}}) {
        SCOPED_TRACE(name);
        const auto* bar = control<widgets::GradientProgressBar>(name);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), maximum);
        EXPECT_EQ(bar->position(), 0);
    }
}

TEST_F(LayoutTest, ButtonsCarryTheirIconsAndTheResetButtonItsOwnLook) {
    for (const char* name : {"Btn_SavePK", "Btn_SaveMeasure", "Btn_SaveRS485", "Btn_SaveOthers", "Button_SaveFilePath",
                             "Button_FactorSettings"}) {
        SCOPED_TRACE(name);
        const auto* button = control<widgets::FlatButton>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        // An icon made from a file name is not null even if the file cannot be read, so the check
        // above is not enough: only asking for a pixmap shows that the picture is there.
        EXPECT_FALSE(button->icon().pixmap(QSize(16, 16)).isNull()) << "the icon's picture was found";
        EXPECT_EQ(button->iconSize(), QSize(16, 16));
    }
    // The reset button is the exception: no icon, and a bold 12 pixel font in a colour of its own.
    const widgets::FlatButton* reset = form->Measure.ButtonResetMinMax;
    EXPECT_TRUE(reset->icon().isNull());
    EXPECT_EQ(reset->font().family(), widgets::makeFont(QStringLiteral("Tahoma"), 12).family());
    EXPECT_EQ(reset->font().pixelSize(), 12);
    EXPECT_TRUE(reset->font().bold());
    EXPECT_EQ(hex(reset->palette().color(QPalette::Active, QPalette::ButtonText)), QStringLiteral("#3A6EA5"));
}

TEST_F(LayoutTest, PicturesMemoAndLogFileBoxAsDesigned) {
    const QPixmap diagram = form->Settings.Image1->pixmap();
    EXPECT_FALSE(diagram.isNull());
    // The size is taken in device-independent pixels, so a picture with more detail for a dense
    // screen still fits: 640 by 418 pixels at a ratio of 2 count as 320 by 209.
    EXPECT_EQ(diagram.deviceIndependentSize().toSize(), QSize(320, 209));
    const QPixmap logo = form->Info.Image_logo->pixmap();
    EXPECT_FALSE(logo.isNull());
    EXPECT_EQ(logo.deviceIndependentSize().toSize(), QSize(130, 170));

    const QPlainTextEdit* memo = form->Info.Memo_Info;
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    // The memo wraps at its own width and has both scroll bars switched off, so it looks like
    // plain text on the page rather than an input box.
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->font().family(), widgets::makeFont(QStringLiteral("Tahoma"), DesignPixelSize).family());
    EXPECT_EQ(memo->font().pixelSize(), DesignPixelSize);
    EXPECT_EQ(hex(memo->palette().color(QPalette::Active, QPalette::Text)), QStringLiteral("#000000"));

    // The log file's name can be shown and set by the program but not typed into the box.
    EXPECT_TRUE(form->Acquisition.Edit_FileName->isReadOnly());
}

// With the window's own fonts, nothing on the pages sticks out of the group or page that holds it.
TEST_F(LayoutTest, EveryControlOnThePagesFitsInsideItsParent) {
    form->show();
    // Takes the pages one at a time, and in each round checks only the controls that lie on the
    // page now shown.
    for (QWidget* page :
         {form->Measure.TabSheet_Measure, form->Settings.TabSheet_Configuration, form->Info.TabSheet_Info}) {
        // A page gets its size once it is the one shown.
        form->PageControl1->setCurrentWidget(page);
        // Lets the page change take effect before any geometry is read; with the old size of the
        // page the comparison would say nothing.
        settle();
        for (const DesignedControl& row : Controls) {
            const QWidget* widget = control(row.name);
            ASSERT_NE(widget, nullptr) << row.name;
            if (!page->isAncestorOf(widget)) {
                continue;
            }
            SCOPED_TRACE(row.name);
            // rect() starts at 0,0 and geometry() is given in the parent's coordinates, so the two
            // can be compared directly. Touching the edge is allowed: in a parent 545 wide, a
            // control at 445 with width 100 ends on the last column and fits, while one at 446
            // sticks out.
            const QRect parentArea = widget->parentWidget()->rect();
            const QRect place = widget->geometry();
            EXPECT_TRUE(parentArea.contains(place))
                << place.x() << "," << place.y() << " " << place.width() << "x" << place.height() << " in "
                << parentArea.width() << "x" << parentArea.height();
        }
    }
}

}  // namespace
