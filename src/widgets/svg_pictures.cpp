#include "widgets/svg_pictures.h"

#include <QFileInfo>
#include <QImage>

#include <array>
#include <cmath>

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot be used inside tz::widgets.
static void initWidgetResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace tz::widgets {
namespace {

// The device pixel ratios each picture was drawn at when the program was built, smallest first.
constexpr std::array<qreal, 3> DrawnRatios{1.0, 1.5, 2.0};
constexpr std::array<const char*, 3> DrawnSuffixes{"@1x.png", "@1.5x.png", "@2x.png"};

}  // namespace

void initResources() {
    // Registering the same data twice would list every picture twice.
    static const bool registered = (initWidgetResources(), true);
    Q_UNUSED(registered);
}

QPixmap svgPixmap(const QString& path, QSize size, qreal devicePixelRatio) {
    if (size.isEmpty() || devicePixelRatio <= 0) {
        return {};
    }
    // The SVG source ":/name.svg" was drawn at build time as :/pictures/name@1x.png, @1.5x and @2x. The drawing
    // of the ratio asked for is taken as it is when it has the size asked for; otherwise the smallest drawing
    // at least as large (or the largest) is scaled to it.
    initResources();
    const QString base = QStringLiteral(":/pictures/") + QFileInfo(path).completeBaseName();
    const QSize wanted(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio));
    QImage chosen;
    for (const char* suffix : DrawnSuffixes) {
        QImage drawn(base + QLatin1String(suffix));
        if (drawn.isNull()) {
            continue;
        }
        const bool largeEnough = drawn.width() >= wanted.width() && drawn.height() >= wanted.height();
        chosen = std::move(drawn);
        if (largeEnough) {
            break;
        }
    }
    if (chosen.isNull()) {
        return {};
    }
    if (chosen.size() != wanted) {
        chosen = chosen.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(chosen);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon svgIcon(const QString& path, QSize size) {
    QIcon icon;
    for (const qreal ratio : DrawnRatios) {
        const QPixmap pixmap = svgPixmap(path, size, ratio);
        if (!pixmap.isNull()) {
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

}  // namespace tz::widgets
