/*
 * Draws a one-line caption over a left-to-right gradient. The setters store what changed and ask
 * for a repaint; the caption's pixel size is kept in the widget's font, which sizeHint measures
 * and paintEvent draws with.
 */
#include "widgets/nav_panel_header.h"

#include <QLinearGradient>
#include <QPainter>

#include "widgets/fonts.h"

namespace tz::widgets {
namespace {
constexpr int CaptionMargin = 6;
}

NavPanelHeader::NavPanelHeader(QWidget* parent) : NavPanelHeader(QString(), parent) {}

NavPanelHeader::NavPanelHeader(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(makeFont("Arial", SmallCaptionPixelSize, true));
    setAccessibleName(caption_);
}

void NavPanelHeader::setCaption(const QString& caption) {
    if (caption == caption_) {
        return;
    }
    caption_ = caption;
    setAccessibleName(caption_);
    update();
    Q_EMIT captionChanged(caption_);
}

void NavPanelHeader::setAlignment(Qt::Alignment alignment) {
    // Vertical flags are dropped, and if no horizontal one is left, as with Qt::AlignTop alone,
    // the caption goes to the left.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    if (alignment_ == 0) {
        alignment_ = Qt::AlignLeft;
    }
    update();
}

void NavPanelHeader::setCaptionPixelSize(int pixelSize) {
    if (pixelSize <= 0 || pixelSize == captionPixelSize()) {
        return;
    }
    setFont(makeFont("Arial", pixelSize, true));
    // The size hint follows the font, so the layout has to be told to ask for it again.
    updateGeometry();
    update();
}

QSize NavPanelHeader::sizeHint() const {
    const QFontMetrics metrics(font());
    // A caption 80 wide in a font 16 high asks for 92 by 28.
    return {metrics.horizontalAdvance(caption_) + 2 * CaptionMargin, metrics.height() + 2 * CaptionMargin};
}

void NavPanelHeader::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor::fromRgb(GradientStart));
    gradient.setColorAt(1, QColor::fromRgb(GradientEnd));
    painter.fillRect(rect(), gradient);

    painter.setPen(Qt::white);
    painter.setFont(font());
    const QRect textRect = rect().adjusted(CaptionMargin, 0, -CaptionMargin, 0);
    painter.drawText(textRect, static_cast<int>(alignment_ | Qt::AlignVCenter | Qt::TextSingleLine), caption_);
}

}  // namespace tz::widgets
