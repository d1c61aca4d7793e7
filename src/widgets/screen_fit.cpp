#include "widgets/screen_fit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace tz::widgets {

namespace {

// The window manager tells a window's frame only once it is mapped; the window is fitted again then.
constexpr int FrameSettleMs = 250;

// The frame (title bar, borders) around the window's client area, as far as the window system has told it.
QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The place nearest to `wanted` where a frame of size `outer` lies inside `area` (its top left where it is
// larger).
QPoint Inside(const QRect& area, QSize outer, QPoint wanted) {
    return {std::clamp(wanted.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
            std::clamp(wanted.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()))};
}

}  // namespace

ScreenFit::ScreenFit(QWidget& window, QSize designSize, QPoint designPlace)
    : QObject(&window), window_(window), design_(designSize), place_(designPlace) {
    vertical_ = new QScrollBar(Qt::Vertical, &window);
    horizontal_ = new QScrollBar(Qt::Horizontal, &window);
    for (QScrollBar* bar : {vertical_, horizontal_}) {
        bar->setObjectName(bar == vertical_ ? QStringLiteral("WindowScrollVertical")
                                            : QStringLiteral("WindowScrollHorizontal"));
        bar->hide();
        bar->setSingleStep(20);
        connect(bar, &QScrollBar::valueChanged, this,
                [this] { scrollTo(QPoint(horizontal_->value(), vertical_->value())); });
    }
    window.installEventFilter(this);
    fit(true);
}

void ScreenFit::keepDesign() {
    keepDesign_ = true;
    vertical_->setValue(0);
    horizontal_->setValue(0);
    vertical_->hide();
    horizontal_->hide();
    window_.setFixedSize(design_);
    window_.move(place_);
}

void ScreenFit::fit(bool place) {
    const QScreen* screen = window_.screen();
    if (screen == nullptr || keepDesign_) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // The frame (title bar, borders) counts, as far as the window system has told it.
    const QMargins margins = FrameMargins(window_);
    const QSize room(std::max(1, area.width() - margins.left() - margins.right()),
                     std::max(1, area.height() - margins.top() - margins.bottom()));

    const int barWidth = window_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window_);
    bool needVertical = design_.height() > room.height();
    bool needHorizontal = design_.width() + (needVertical ? barWidth : 0) > room.width();
    needVertical = design_.height() + (needHorizontal ? barWidth : 0) > room.height();
    const QSize size(std::min(design_.width() + (needVertical ? barWidth : 0), room.width()),
                     std::min(design_.height() + (needHorizontal ? barWidth : 0), room.height()));
    window_.setFixedSize(size);

    const QSize view(size.width() - (needVertical ? barWidth : 0), size.height() - (needHorizontal ? barWidth : 0));
    vertical_->setGeometry(size.width() - barWidth, 0, barWidth, view.height());
    horizontal_->setGeometry(0, size.height() - barWidth, view.width(), barWidth);
    vertical_->setRange(0, needVertical ? design_.height() - view.height() : 0);
    horizontal_->setRange(0, needHorizontal ? design_.width() - view.width() : 0);
    vertical_->setPageStep(view.height());
    horizontal_->setPageStep(view.width());
    vertical_->setVisible(needVertical);
    horizontal_->setVisible(needHorizontal);
    vertical_->raise();
    horizontal_->raise();
    scrollTo(QPoint(horizontal_->value(), vertical_->value()));

    // The designed place where the window fits there; otherwise as near to it as the area allows. A window's
    // place is that of its frame.
    const QSize outer = size.grownBy(margins);
    const QPoint wanted = place ? place_ : window_.pos();
    const QPoint inside = Inside(area, outer, wanted);
    if (inside != window_.pos()) {
        window_.move(inside);
    }
}

void ScreenFit::scrollTo(QPoint offset) {
    const QPoint by = offset_ - offset;
    if (by.isNull()) {
        return;
    }
    offset_ = offset;
    for (QObject* child : window_.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && !widget->isWindow() && widget != vertical_ && widget != horizontal_) {
            widget->move(widget->pos() + by);
        }
    }
}

void ScreenFit::watchScreen() {
    if (QWindow* handle = window_.windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, [this] { fit(false); });
    }
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
            case QEvent::Show:
                if (!shown_) {
                    shown_ = true;
                    watchScreen();
                    fit(true);
                    QTimer::singleShot(FrameSettleMs, this, [this] { fit(false); });
                }
                break;
            case QEvent::Wheel:
                // Turned over a part of the window that takes no wheel itself.
                if (vertical_->isVisible()) {
                    QCoreApplication::sendEvent(vertical_, event);
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- a window that lays itself out

AreaFit::AreaFit(QWidget& window, QSize wanted) : QObject(&window), window_(window), wanted_(wanted) {
    window.installEventFilter(this);
    fit();
}

void AreaFit::fit() {
    const QScreen* screen = window_.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QMargins margins = FrameMargins(window_);
    const QSize room(std::max(1, area.width() - margins.left() - margins.right()),
                     std::max(1, area.height() - margins.top() - margins.bottom()));
    // Once shown, the size the window has (the user's) as far as the area has room for it.
    const QSize size = (shown_ ? window_.size() : wanted_).boundedTo(room);
    if (size != window_.size()) {
        window_.resize(size);
    }
    const QPoint inside = Inside(area, size.grownBy(margins), window_.pos());
    if (inside != window_.pos()) {
        window_.move(inside);
    }
}

bool AreaFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        if (QWindow* handle = window_.windowHandle()) {
            connect(handle, &QWindow::screenChanged, this, [this] { fit(); });
        }
        fit();
        QTimer::singleShot(FrameSettleMs, this, [this] { fit(); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tz::widgets
