/*
 * Paints a white bar with a border and a gradient fill as wide as the position's share of the
 * range. Each change of position or bounds goes through applyPosition, which holds the position
 * within the bounds and signals only real changes; paintEvent then asks filledWidth how far to
 * fill.
 */
#include "widgets/gradient_progress_bar.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace tz::widgets {
namespace {
constexpr int BorderWidth = 1;
constexpr QSize SizeHint(150, 17);
}  // namespace

GradientProgressBar::GradientProgressBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientProgressBar::applyPosition(int requested) {
    const int clamped = std::clamp(requested, minimum_, maximum_);
    if (clamped == position_) {
        return;
    }
    position_ = clamped;
    update();
    Q_EMIT positionChanged(position_);
}

void GradientProgressBar::setPosition(int position) {
    applyPosition(position);
}

void GradientProgressBar::setMinimum(int minimum) {
    setRange(minimum, std::max(minimum, maximum_));
}

void GradientProgressBar::setMaximum(int maximum) {
    setRange(std::min(minimum_, maximum), maximum);
}

// A maximum below the minimum is raised to it: (10, 5) becomes 10 to 10. The repaint is asked for
// here as well, because new bounds change the fill even when the position stays the same.
void GradientProgressBar::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    update();
    applyPosition(position_);
}

// Rounds down: with 0 to 100 and an inner width of 148, position 50 gives 74 and position 99 gives
// 146. An empty range gives 0, which also avoids a division by zero.
int GradientProgressBar::filledWidth(int innerWidth) const {
    if (innerWidth <= 0 || maximum_ == minimum_) {
        return 0;
    }
    // 64-bit: a span of the full int range times a screen width does not fit in 32 bits.
    const std::int64_t span = std::int64_t{maximum_} - minimum_;
    const std::int64_t done = std::int64_t{position_} - minimum_;
    return static_cast<int>(done * innerWidth / span);
}

QSize GradientProgressBar::sizeHint() const {
    return SizeHint;
}

void GradientProgressBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);

    const QRect inner = rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    const int filled = filledWidth(inner.width());
    if (filled > 0) {
        const QRect bar(inner.left(), inner.top(), filled, inner.height());
        // Top to bottom, so the fill keeps the same shade wherever it ends.
        QLinearGradient gradient(0, inner.top(), 0, inner.bottom());
        gradient.setColorAt(0, QColor::fromRgb(FillStart));
        gradient.setColorAt(1, QColor::fromRgb(FillEnd));
        painter.fillRect(bar, gradient);
    }

    painter.setPen(QColor::fromRgb(BorderColor));
    // A one-pixel outline reaches one pixel past the rectangle's size, hence the -1.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tz::widgets
