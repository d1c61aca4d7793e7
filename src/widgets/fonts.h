#pragma once

#include <QFont>
#include <QString>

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

}  // namespace tz::widgets
