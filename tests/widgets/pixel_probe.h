#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdlib>

namespace tz::widgets::test {

// The widget as it paints itself, at one device pixel per logical pixel.
inline QImage grabImage(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool closeTo(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

}  // namespace tz::widgets::test
