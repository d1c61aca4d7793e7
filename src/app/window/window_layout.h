#pragma once

#include <QColor>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tz::widgets {
class FlagComboBox;
class FlatButton;
}  // namespace tz::widgets
namespace tz::lang {
class Translator;
}

namespace tz::app {

// Colours of the window (RGB).
inline constexpr unsigned NotConnectedColour = 0xFD7C66;  // not connected, relay off, refused input
inline constexpr unsigned ConnectedColour = 0xAFD887;
inline constexpr unsigned RelayOnColour = 0x9ACD32;

[[nodiscard]] inline QColor rgb(unsigned value) {
    return QColor::fromRgb(static_cast<QRgb>(value));
}

// The strip above the pages: the link's state with its refresh button, and the choice of language.
struct ConnectionStrip {
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label_USBCOM = nullptr;
    QLineEdit* USBCOM_Status = nullptr;
    widgets::FlatButton* Button_Refresh = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLabel* Label7 = nullptr;
    widgets::FlagComboBox* siLangCombo1 = nullptr;
};

// Builds the strip on `window` with its design values; the language list offers the translator's languages.
void buildConnectionStrip(QWidget& window, const lang::Translator& translator, ConnectionStrip& strip);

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
