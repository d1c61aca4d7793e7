#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace tz::widgets {

// Compiles the pictures under resources/ into the program. They live in this static library, whose resource
// initialiser the linker would otherwise drop: call once after creating the application object.
void initResources();

// The picture drawn from the SVG source at path (":/icon_check.svg" and so on, a file of resources/) as a
// pixmap of the given logical size and device pixel ratio; a null pixmap when there is no such picture or the
// size is empty. The sources are drawn when the program is built, at their designed size for the ratios 1,
// 1.5 and 2; other sizes and ratios are scaled from the nearest drawing.
[[nodiscard]] QPixmap svgPixmap(const QString& path, QSize size, qreal devicePixelRatio = 1.0);

// An icon holding the picture at the given size for screens at 100, 150 and 200 %.
[[nodiscard]] QIcon svgIcon(const QString& path, QSize size);

}  // namespace tz::widgets
