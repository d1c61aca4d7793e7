/*
 * Takes over one child widget and stretches it over its whole area, while its own size hints never
 * depend on the child's.
 */
#include "widgets/layout_shield.h"

#include <QResizeEvent>

namespace tz::widgets {

LayoutShield::LayoutShield(QWidget* child, int height, QWidget* parent) : QWidget(parent), child_(child) {
    child_->setParent(this);
    setObjectName(child_->objectName() + QStringLiteral("_place"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    child_->setGeometry(rect());
}

QSize LayoutShield::sizeHint() const {
    return {0, height()};
}

QSize LayoutShield::minimumSizeHint() const {
    return {0, height()};
}

void LayoutShield::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the child, so each resize is passed on by hand.
    child_->setGeometry(rect());
}

}  // namespace tz::widgets
