#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace tz::widgets {

// Compiles the pictures under resources/ into the program. They live in this static library, whose resource
// initialiser the linker would otherwise drop: call once after creating the application object.
void initResources();

// The SVG picture at path (":/icon_check.svg" and so on) drawn into a transparent pixmap of the given
// logical size and device pixel ratio; a null pixmap when the picture cannot be read or the size is empty.
[[nodiscard]] QPixmap svgPixmap(const QString& path, QSize size, qreal devicePixelRatio = 1.0);

// An icon holding the picture at the given size for plain and double-density screens; drawn here rather
// than by Qt's SVG icon plugin so that a missing plugin cannot leave the buttons blank.
[[nodiscard]] QIcon svgIcon(const QString& path, QSize size);

}  // namespace tz::widgets
