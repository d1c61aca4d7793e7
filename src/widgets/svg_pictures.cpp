#include "widgets/svg_pictures.h"

#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be used inside tz::widgets.
static void initWidgetResources() {
    Q_INIT_RESOURCE(resources);
}

namespace tz::widgets {
namespace {
constexpr qreal HighDensityRatio = 2.0;
}

void initResources() {
    // Registering the same data twice would list every picture twice.
    static const bool registered = (initWidgetResources(), true);
    Q_UNUSED(registered);
}

QPixmap svgPixmap(const QString& path, QSize size, qreal devicePixelRatio) {
    if (size.isEmpty() || devicePixelRatio <= 0) {
        return {};
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon svgIcon(const QString& path, QSize size) {
    QIcon icon;
    for (const qreal ratio : {1.0, HighDensityRatio}) {
        const QPixmap pixmap = svgPixmap(path, size, ratio);
        if (!pixmap.isNull()) {
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

}  // namespace tz::widgets
