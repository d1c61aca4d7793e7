/*
 * Builds the controls of the window's pages so that they share one look. Each builder creates a
 * widget under the parent passed in, names and places it, dresses it and returns it for the caller
 * to keep a pointer to. Colours go through palettes, and a page's font and text colours pass down
 * to its children, so a builder sets only what differs from the page.
 */
#include "app/window/page_looks.h"

#include "app/window/window_layout.h"
#include "widgets/flat_button.h"
#include "widgets/fonts.h"
#include "widgets/gradient_progress_bar.h"
#include "widgets/led.h"
#include "widgets/nav_panel_header.h"
#include "widgets/svg_pictures.h"
#include "widgets/value_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace tz::app::looks {

namespace {

constexpr char CheckIcon[] = ":/icon_check.svg";
constexpr char SaveCaption[] = "Zapisz";
constexpr char ValueDisplayCaption[] = "0";
constexpr char RelayOffCaption[] = "OFF";

// Returns the widget's own type, so a builder can create, place and go on dressing it in one
// expression.
template <typename W>
W* placedIn(W* widget, const char* name, QRect place) {
    return placed(widget, name, place.x(), place.y(), place.width(), place.height());
}

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

QFont bodyFont(int pixelSize, bool bold) {
    return widgets::makeFont(utf8(BodyFamily), pixelSize, bold);
}

// Children that set no font or palette of their own take these from the page, which is why the
// plain builders below set neither.
void useBodyText(QWidget* page) {
    page->setFont(bodyFont());
    QPalette palette = page->palette();
    // Labels draw with WindowText, edit fields with Text and push buttons with ButtonText. The
    // Disabled group is left alone, so a disabled control keeps its greyed text.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, rgb(BodyTextColour));
        palette.setColor(QPalette::Inactive, role, rgb(BodyTextColour));
    }
    page->setPalette(palette);
}

void paintOpaque(QLabel* label, unsigned background, unsigned text) {
    // A plain label lets its parent show through; without this the Window colour set below would
    // not be painted.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    // Without a colour group the colour goes to all of them, so a disabled label looks the same as
    // an enabled one.
    palette.setColor(QPalette::Window, rgb(background));
    palette.setColor(QPalette::WindowText, rgb(text));
    label->setPalette(palette);
}

// Changes the Active and Inactive groups only, so a disabled button still shows its caption in the
// disabled colour.
void setCaptionColour(QWidget* button, unsigned text) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, rgb(text));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, rgb(text));
    button->setPalette(palette);
}

QFrame* panel(QWidget* parent, const char* name, QRect place) {
    auto* frame = placedIn(new QFrame(parent), name, place);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return frame;
}

QGroupBox* group(QWidget* parent, const char* name, QRect place, const char* title) {
    return placedIn(new QGroupBox(utf8(title), parent), name, place);
}

widgets::NavPanelHeader* header(QWidget* parent, const char* name, QRect place, const char* caption, HeaderSize size,
                                HeaderAlign align) {
    auto* bar = placedIn(new widgets::NavPanelHeader(utf8(caption), parent), name, place);
    // Two sizes exist: whatever is not Large gets the small caption.
    bar->setCaptionPixelSize(size == HeaderSize::Large ? widgets::NavPanelHeader::LargeCaptionPixelSize
                                                       : widgets::NavPanelHeader::SmallCaptionPixelSize);
    bar->setAlignment(align == HeaderAlign::Centred ? Qt::AlignHCenter : Qt::AlignLeft);
    return bar;
}

QLabel* label(QWidget* parent, const char* name, int left, int top, const char* text) {
    auto* label = new QLabel(parent);
    // Plain text is set before the caption, so that one containing something like "<b>" is shown
    // as written and not read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(utf8(text));
    // Only the corner is given, no width or height, unlike the builders that take a rectangle.
    return placedAt(label, name, left, top);
}

QLabel* boldLabel(QWidget* parent, const char* name, int left, int top, const char* text) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    // The bold font is set on the label itself and so overrides the one inherited from the page.
    label->setFont(bodyFont(BoldLabelPixelSize, true));
    label->setText(utf8(text));
    return placedAt(label, name, left, top);
}

QLineEdit* edit(QWidget* parent, const char* name, QRect place, const char* text) {
    return placedIn(new QLineEdit(utf8(text), parent), name, place);
}

QComboBox* dropDown(QWidget* parent, const char* name, QRect place, const QStringList& items) {
    auto* combo = placedIn(new QComboBox(parent), name, place);
    combo->setEditable(false);
    combo->addItems(items);
    // The first item is shown at the start; with an empty list no item is selected.
    combo->setCurrentIndex(0);
    return combo;
}

// Lets a caller write the items as literals; they are decoded as UTF-8 and passed to the overload
// above.
QComboBox* dropDown(QWidget* parent, const char* name, QRect place, std::initializer_list<const char*> items) {
    QStringList texts;
    for (const char* item : items) {
        texts << utf8(item);
    }
    return dropDown(parent, name, place, texts);
}

QCheckBox* checkBox(QWidget* parent, const char* name, QRect place, const char* text) {
    return placedIn(new QCheckBox(utf8(text), parent), name, place);
}

widgets::Led* lamp(QWidget* parent, const char* name, int left, int top) {
    auto* led = placed(new widgets::Led(parent), name, left, top, LampSide, LampSide);
    // Fixing the size as well as placing the lamp keeps a later resize from stretching it.
    led->setFixedSize(LampSide, LampSide);
    led->setLit(false);
    return led;
}

widgets::GradientProgressBar* bar(QWidget* parent, const char* name, QRect place, int maximum) {
    auto* progress = placedIn(new widgets::GradientProgressBar(parent), name, place);
    // The range comes before the position, so that the starting 0 is set against the final limits.
    progress->setRange(0, maximum);
    progress->setPosition(0);
    return progress;
}

widgets::FlatButton* button(QWidget* parent, const char* name, QRect place, const char* text, const char* iconPath) {
    auto* flat = placedIn(new widgets::FlatButton(utf8(text), parent), name, place);
    // A null path gives a button with a caption alone.
    if (iconPath != nullptr) {
        const QSize iconSize(ButtonIconSide, ButtonIconSide);
        // The picture is requested at the very size the button shows it, so both must change
        // together.
        flat->setIcon(widgets::svgIcon(utf8(iconPath), iconSize));
        flat->setIconSize(iconSize);
    }
    return flat;
}

widgets::FlatButton* saveButton(QWidget* parent, const char* name, int left, int top) {
    return button(parent, name, {left, top, SaveButtonWidth, SaveButtonHeight}, SaveCaption, CheckIcon);
}

namespace {

// Dresses a label its caller has already created, so that a plain label and one of a derived class
// come out alike. The parent was set at construction; here only name, place and looks are added.
QLabel* dressedReadout(QLabel* display, const char* name, QRect place, int pixelSize, unsigned background,
                       unsigned text) {
    placedIn(display, name, place);
    display->setTextFormat(Qt::PlainText);
    display->setText(utf8(ValueDisplayCaption));
    display->setFont(widgets::makeFont(utf8(ValueFamily), pixelSize, true));
    // Right alignment holds the end of the number still while it grows to the left, as from "9" to
    // "10".
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The box keeps its size whatever the length of the text shown later.
    display->setFixedSize(place.size());
    paintOpaque(display, background, text);
    return display;
}

}  // namespace

QLabel* readout(QWidget* parent, const char* name, QRect place, int pixelSize, unsigned background, unsigned text) {
    return dressedReadout(new QLabel(parent), name, place, pixelSize, background, text);
}

// The large digits are put together from glyphs rendered once (see ValueLabel).
QLabel* valueDisplay(QWidget* parent, const char* name, QRect place, int pixelSize) {
    // Differs from the readout above in the label class and in its colours, which are fixed here
    // and not chosen by the caller.
    return dressedReadout(new widgets::ValueLabel(parent), name, place, pixelSize, ValueDisplayBackground,
                          ValueDisplayText);
}

QLabel* relayLamp(QWidget* parent, const char* name, int left, int top) {
    auto* lamp = placed(new QLabel(parent), name, left, top, RelayLampWidth, RelayLampHeight);
    lamp->setTextFormat(Qt::PlainText);
    lamp->setText(utf8(RelayOffCaption));
    lamp->setFont(bodyFont(RelayLampPixelSize));
    lamp->setAlignment(Qt::AlignCenter);
    lamp->setFixedSize(RelayLampWidth, RelayLampHeight);
    // Starts in the colour for no connection, with the OFF caption, until someone sets another
    // state.
    paintOpaque(lamp, NotConnectedColour, RelayLampTextColour);
    return lamp;
}

// `place` is the label's box and `pictureSize` the size the drawing is rendered at; they may
// differ. The picture sits in the upper left corner: a smaller one leaves room to the right and
// below, a larger one is cut off there.
QLabel* picture(QWidget* parent, const char* name, QRect place, const char* svgPath, QSize pictureSize) {
    auto* image = placedIn(new QLabel(parent), name, place);
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image->setPixmap(widgets::svgPixmap(utf8(svgPath), pictureSize));
    image->setFixedSize(place.size());
    return image;
}

}  // namespace tz::app::looks
