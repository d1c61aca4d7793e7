#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace tz::widgets {

// The window is laid out for the Windows fonts "Tahoma", "MS Sans Serif", "Arial" and "Calibri". Where a
// family is missing, a metric-compatible one stands in so that the fixed-size controls still fit their texts.
// Registers the Tahoma and MS Sans Serif files of Debian's fonts-wine (not on fontconfig's path) and the
// substitutes, once; does nothing before a QGuiApplication exists.
void installFontSubstitutions();

// The named family at the given pixel size, or its installed stand-in when the family itself is missing.
[[nodiscard]] QFont makeFont(const QString& family, int pixelSize, bool bold = false);

// The family that makeFont draws for the named one: the family itself or its installed stand-in.
[[nodiscard]] QString installedFamily(const QString& family);

// A bitmap face such as MS Sans Serif only looks right drawn one pixel per pixel at the height of one of its
// strikes. On a scaled screen (a device pixel ratio other than 1), or where no strike fits the size, the font
// is drawn with a smoothly scalable face instead: its family's stand-ins, Tahoma first. The family name stays
// as the window asked for it; only the face that draws it changes (by QFont::ForceOutline).
[[nodiscard]] QFont fitFaceToScale(const QFont& font);

// The device pixel ratio the fonts are chosen for; at first that of the primary screen.
[[nodiscard]] qreal displayScale();

// Chooses the fonts for another device pixel ratio and refits the fonts of all existing widgets to it.
void setDisplayScale(qreal devicePixelRatio);

// Keeps the display scale at the device pixel ratio of `window` (a top-level widget) from when it is shown:
// when it moves to another screen and when its screen's scaling changes.
void followDisplayScale(QWidget& window);

}  // namespace tz::widgets
