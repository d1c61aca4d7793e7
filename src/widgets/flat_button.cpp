#include "widgets/flat_button.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace tz::widgets {
namespace {

constexpr QRgb kFaceTop = 0xFFFFFF;
constexpr QRgb kFaceBottom = 0xE3E3DB;
constexpr QRgb kPressedTop = 0xD6D6CE;
constexpr QRgb kPressedBottom = 0xF2F2EE;
constexpr QRgb kBorder = 0x7A7A7A;
constexpr QRgb kHoverBorder = 0xF0A030;  // warm highlight, easy to tell from the focus frame
constexpr QRgb kDisabledBorder = 0xB0B0B0;
constexpr int kIconTextGap = 4;
constexpr int kPadding = 6;
constexpr int kFocusInset = 3;
constexpr Qt::Alignment kCaptionAlignment = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

FlatButton::FlatButton(QWidget* parent) : FlatButton(QIcon(), QString(), parent) {}

FlatButton::FlatButton(const QString& text, QWidget* parent) : FlatButton(QIcon(), text, parent) {}

FlatButton::FlatButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent) {
    setIconSize(QSize(kIconSide, kIconSide));
    setAttribute(Qt::WA_Hover);
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.size(Qt::TextShowMnemonic, text()).width() + 2 * kPadding;
    if (!icon().isNull()) {
        width += iconSize().width() + kIconTextGap;
    }
    const int height = std::max(metrics.height(), iconSize().height()) + 2 * kPadding;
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
    const QRect frame = rect().adjusted(0, 0, -1, -1);

    QLinearGradient face(0, 0, 0, height());
    face.setColorAt(0, QColor::fromRgb(pressed ? kPressedTop : kFaceTop));
    face.setColorAt(1, QColor::fromRgb(pressed ? kPressedBottom : kFaceBottom));
    painter.fillRect(rect(), face);

    QRgb border = kBorder;
    if (!isEnabled()) {
        border = kDisabledBorder;
    } else if (hovered_) {
        border = kHoverBorder;
    }
    painter.setPen(QColor::fromRgb(border));
    painter.drawRect(frame);

    // The icon and the caption are centred as one block; a pressed button shifts it by a pixel.
    const QFontMetrics metrics(font());
    const QString caption = text();
    const bool hasIcon = !icon().isNull();
    const QSize iconArea = hasIcon ? iconSize() : QSize();
    const int textWidth = metrics.size(Qt::TextShowMnemonic, caption).width();
    const int gap = hasIcon && !caption.isEmpty() ? kIconTextGap : 0;
    const int blockWidth = std::min(iconArea.width() + gap + textWidth, width() - 2 * kPadding);
    const int shift = pressed ? 1 : 0;
    int x = std::max(kPadding, (width() - blockWidth) / 2) + shift;

    if (hasIcon) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QRect iconRect(x, (height() - iconArea.height()) / 2 + shift, iconArea.width(),
                             iconArea.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter, mode);
        x += iconArea.width() + gap;
    }

    const QRect textRect(x, shift, width() - x - kPadding + shift, height());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(
        textRect, static_cast<int>(kCaptionAlignment | Qt::TextShowMnemonic | Qt::TextSingleLine), caption);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace tz::widgets
