#include "app/chart_curve_item.h"

#include <QAbstractSeries>
#include <QChart>
#include <QPainter>

#include <utility>

namespace tz::app {

ChartCurveItem::ChartCurveItem(QChart* chart, QAbstractSeries* reference, QPen pen)
    : QGraphicsItem(chart), chart_(chart), reference_(reference), pen_(std::move(pen)) {
    setAcceptedMouseButtons(Qt::NoButton);
    area_ = chart_->plotArea();
}

void ChartCurveItem::setPoints(std::vector<QPointF> points) {
    points_ = std::move(points);
    placeChanged();
}

void ChartCurveItem::placeChanged() {
    const QRectF area = chart_->plotArea();
    if (area != area_) {
        prepareGeometryChange();
        area_ = area;
    }
    update();
}

QRectF ChartCurveItem::boundingRect() const {
    // The pen may stand half a pixel outside the plot area at its edges.
    return area_.adjusted(-1.0, -1.0, 1.0, 1.0);
}

void ChartCurveItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
    if (points_.size() < 2 || area_.isEmpty()) {
        return;
    }
    // The axes map linearly: two points give the scale and offset of each direction. They are taken from the
    // chart at paint time, so the curve always agrees with the axes that are drawn beside it.
    const QPointF a = chart_->mapToPosition(QPointF(0.0, 0.0), reference_);
    const QPointF b = chart_->mapToPosition(QPointF(1000.0, 1.0), reference_);
    const double scaleX = (b.x() - a.x()) / 1000.0;
    const double scaleY = b.y() - a.y();
    placed_.resize(points_.size());
    for (std::size_t k = 0; k < points_.size(); ++k) {
        placed_[k] = QPointF(a.x() + points_[k].x() * scaleX, a.y() + points_[k].y() * scaleY);
    }
    painter->save();
    // The rest of the chart is drawn without antialiasing (its lines run along the pixels); the curve is not.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(area_);
    painter->setPen(pen_);
    painter->drawPolyline(placed_.data(), static_cast<int>(placed_.size()));
    painter->restore();
}

}  // namespace tz::app
