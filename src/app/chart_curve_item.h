#pragma once

#include <QGraphicsItem>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <vector>

class QAbstractSeries;
class QChart;

namespace tz::app {

// The live curve of the Chart page, drawn as one polyline in the chart's plot area. A QLineSeries with the
// same points would compute the outline of the whole curve for hit testing at every frame (about 2 ms for a
// minute's 900 points, most of a frame's cost); the curve needs no hit testing, so it is drawn here and its
// series stays empty, keeping its legend entry and the mapping between values and places.
class ChartCurveItem : public QGraphicsItem {
public:
    // `reference` is a series attached to the chart's axes: its mapping places the points.
    ChartCurveItem(QChart* chart, QAbstractSeries* reference, QPen pen);

    // Points in the axes' values, in time order.
    void setPoints(std::vector<QPointF> points);
    // The plot area or the axes' ranges moved: the same points land elsewhere.
    void placeChanged();

    [[nodiscard]] QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QChart* chart_;
    QAbstractSeries* reference_;
    QPen pen_;
    std::vector<QPointF> points_;
    std::vector<QPointF> placed_;  // kept between frames so that a frame allocates nothing
    QRectF area_;
};

}  // namespace tz::app
