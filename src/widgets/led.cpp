#include "widgets/led.h"

#include <QPainter>
#include <QRadialGradient>

namespace tz::widgets {
namespace {

// The highlight sits up and to the left of the centre; the colour stops keep the centre itself at the
// lamp's plain colour, so the state reads the same at a glance and for a pixel probe.
constexpr qreal HighlightOffset = 0.15;  // of the diameter
constexpr qreal PlainFrom = 0.25;
constexpr qreal PlainTo = 0.6;
constexpr int HighlightWhiteness = 70;  // percent of white mixed into the highlight
constexpr int RimDarkness = 160;        // QColor::darker factor at the rim

QColor mixWithWhite(const QColor& colour, int percentWhite) {
    const auto mix = [percentWhite](int channel) { return channel + (255 - channel) * percentWhite / 100; };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

}  // namespace

Led::Led(QWidget* parent) : QWidget(parent) {}

void Led::setLit(bool lit) {
    if (lit == lit_) {
        return;
    }
    lit_ = lit;
    update();
    Q_EMIT litChanged(lit_);
}

void Led::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal side = qMin(width(), height()) - 1.0;
    const QRectF disc((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor base = QColor::fromRgb(lit_ ? LitColor : UnlitColor);

    const QPointF centre = disc.center();
    const QPointF focal = centre - QPointF(side * HighlightOffset, side * HighlightOffset);
    QRadialGradient shading(centre, side / 2.0, focal);
    shading.setColorAt(0.0, mixWithWhite(base, HighlightWhiteness));
    shading.setColorAt(PlainFrom, base);
    shading.setColorAt(PlainTo, base);
    shading.setColorAt(1.0, base.darker(RimDarkness));

    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.0));
    painter.setBrush(shading);
    painter.drawEllipse(disc);
}

}  // namespace tz::widgets
