#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace tz::app {

class TForm1;

// Colours of the window (RGB).
inline constexpr unsigned NotConnectedColour = 0xFD7C66;  // not connected, relay off, refused input
inline constexpr unsigned ConnectedColour = 0xAFD887;
inline constexpr unsigned RelayOnColour = 0x9ACD32;

[[nodiscard]] inline QColor rgb(unsigned value) { return QColor::fromRgb(static_cast<QRgb>(value)); }

// Builds every control of the window with its design values; places are absolute, as designed.
void buildWindow(TForm1& form);

// One builder per region and page; each creates its controls on the given parent and stores them in the
// window's members.
void buildConnectionStrip(TForm1& form);
void buildMeasurePage(TForm1& form, QWidget* page);
void buildSettingsPage(TForm1& form, QWidget* page);
void buildInfoPage(TForm1& form, QWidget* page);

// Names a freshly created control and places it (left, top, width, height in its parent's client
// coordinates); returns it for chaining.
template <typename W>
W* placed(W* widget, const char* objectName, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The same for a control that takes the size of its text (labels placed by their top-left corner only).
template <typename W>
W* placedAt(W* widget, const char* objectName, int left, int top) {
    widget->setObjectName(QString::fromLatin1(objectName));
    widget->adjustSize();
    widget->move(left, top);
    return widget;
}

}  // namespace tz::app
