/*
 * Draws a push button entirely by hand: paintEvent does not call the base class, so face, border,
 * icon, caption and focus frame come from here. The enter and leave handlers record the hover
 * state that picks the border colour and ask for a repaint. sizeHint measures with the same
 * padding and gap as the painting, so both must change together.
 */
#include "widgets/flat_button.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace tz::widgets {
namespace {

// The colours carry no alpha byte; QColor::fromRgb ignores alpha and makes them opaque.
constexpr QRgb FaceTop = 0xFFFFFF;
constexpr QRgb FaceBottom = 0xE3E3DB;
constexpr QRgb PressedTop = 0xD6D6CE;
constexpr QRgb PressedBottom = 0xF2F2EE;
constexpr QRgb Border = 0x7A7A7A;
constexpr QRgb HoverBorder = 0xF0A030;  // warm highlight, easy to tell from the focus frame
constexpr QRgb DisabledBorder = 0xB0B0B0;
constexpr int IconTextGap = 4;
constexpr int Padding = 6;
constexpr int FocusInset = 3;
constexpr Qt::Alignment CaptionAlignment = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

FlatButton::FlatButton(QWidget* parent) : FlatButton(QIcon(), QString(), parent) {}

FlatButton::FlatButton(const QString& text, QWidget* parent) : FlatButton(QIcon(), text, parent) {}

FlatButton::FlatButton(const QIcon& icon, const QString& text, QWidget* parent) : QPushButton(icon, text, parent) {
    setIconSize(QSize(IconSide, IconSide));
    setAttribute(Qt::WA_Hover);
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // TextShowMnemonic keeps a shortcut's ampersand out of the width. A 50 px caption with the 16
    // px icon gives 50 + 12 + 16 + 4 = 82.
    int width = metrics.size(Qt::TextShowMnemonic, text()).width() + 2 * Padding;
    if (!icon().isNull()) {
        width += iconSize().width() + IconTextGap;
    }
    const int height = std::max(metrics.height(), iconSize().height()) + 2 * Padding;
    return {width, height};
}

void FlatButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QPushButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void FlatButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const bool pressed = isDown() || isChecked();
    // A one-pixel pen draws the right and bottom edges just past the rectangle, so it is shrunk to
    // keep them inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);

    QLinearGradient face(0, 0, 0, height());
    face.setColorAt(0, QColor::fromRgb(pressed ? PressedTop : FaceTop));
    face.setColorAt(1, QColor::fromRgb(pressed ? PressedBottom : FaceBottom));
    painter.fillRect(rect(), face);

    QRgb border = Border;
    // Tested before hovering, so a disabled button does not light up under the mouse.
    if (!isEnabled()) {
        border = DisabledBorder;
    } else if (hovered_) {
        border = HoverBorder;
    }
    painter.setPen(QColor::fromRgb(border));
    painter.drawRect(frame);

    // The icon and the caption are centred as one block; a pressed button shifts it by a pixel.
    const QFontMetrics metrics(font());
    const QString caption = text();
    const bool hasIcon = !icon().isNull();
    const QSize iconArea = hasIcon ? iconSize() : QSize();
    const int textWidth = metrics.size(Qt::TextShowMnemonic, caption).width();
    const int gap = hasIcon && !caption.isEmpty() ? IconTextGap : 0;
    // Capped at the space between the paddings, so a caption too long for the button starts at the
    // left padding. At width 100, a 16 px icon and a 40 px caption make a block of 60 starting at
    // 20, with the caption at 40.
    const int blockWidth = std::min(iconArea.width() + gap + textWidth, width() - 2 * Padding);
    const int shift = pressed ? 1 : 0;
    int x = std::max(Padding, (width() - blockWidth) / 2) + shift;

    if (hasIcon) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QRect iconRect(x, (height() - iconArea.height()) / 2 + shift, iconArea.width(), iconArea.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter, mode);
        x += iconArea.width() + gap;
    }

    // x already contains the shift; adding it back to the width lets a pressed caption move
    // without losing a pixel of room.
    const QRect textRect(x, shift, width() - x - Padding + shift, height());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(textRect, static_cast<int>(CaptionAlignment | Qt::TextShowMnemonic | Qt::TextSingleLine), caption);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(FocusInset, FocusInset, -FocusInset, -FocusInset);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace tz::widgets
