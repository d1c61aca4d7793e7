#pragma once

#include <QRect>
#include <QStringList>

#include <initializer_list>

class QCheckBox;
class QComboBox;
class QFont;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tz::widgets {
class FlatButton;
class GradientProgressBar;
class Led;
class NavPanelHeader;
}  // namespace tz::widgets

// Builders of the looks that recur on the pages. Each creates one control on `parent`, names it, places it
// absolutely and gives it its design text; texts are UTF-8.
namespace tz::app::looks {

// Colours (RGB).
inline constexpr unsigned ValueDisplayBackground = 0x093B90;
inline constexpr unsigned ValueDisplayText = 0xFFA500;
// Qt has no system colours of these roles; a light grey and a dark blue-grey stand in for the classic
// active-border and desktop colours.
inline constexpr unsigned ActiveBorderColour = 0xB4B4B4;
inline constexpr unsigned DesktopColour = 0x3A6EA5;
inline constexpr unsigned BodyTextColour = 0x000000;
inline constexpr unsigned RelayLampTextColour = 0xFFFFFF;

// Fonts (pixel sizes; the window was designed in points at 96 dpi).
inline constexpr char BodyFamily[] = "Tahoma";
inline constexpr char ValueFamily[] = "Calibri";
inline constexpr int BodyPixelSize = 11;
inline constexpr int BoldLabelPixelSize = 13;
inline constexpr int RelayLampPixelSize = 27;
inline constexpr int OutputVoltagePixelSize = 27;
inline constexpr int ResetButtonPixelSize = 12;
inline constexpr int LiveValuePixelSize = 101;
inline constexpr int MinMaxPixelSize = 40;

// Sizes fixed by the looks.
inline constexpr int LampSide = 20;
inline constexpr int RelayLampWidth = 57;
inline constexpr int RelayLampHeight = 33;
inline constexpr int SaveButtonWidth = 92;
inline constexpr int SaveButtonHeight = 25;
inline constexpr int ButtonIconSide = 16;
inline constexpr int ValueBarRange = 100;
inline constexpr int VoltageBarRange = 1000;  // the 0-10 V bar counts hundredths of a volt

// Which header-bar caption size: the Measurements page draws its headers larger.
enum class HeaderSize { Large, Small };
enum class HeaderAlign { Left, Centred };

// The body text of a page: "Tahoma" 11 px in black, inherited by every control that sets no font itself.
// Call before creating the page's controls.
void useBodyText(QWidget* page);
[[nodiscard]] QFont bodyFont(int pixelSize = BodyPixelSize, bool bold = false);

// Gives an opaque label its background and text colours through the palette.
void paintOpaque(QLabel* label, unsigned background, unsigned text);

// Colours the caption of a button while it is enabled; a disabled one keeps the style's grey.
void setCaptionColour(QWidget* button, unsigned text);

QFrame* panel(QWidget* parent, const char* name, QRect place);
QGroupBox* group(QWidget* parent, const char* name, QRect place, const char* title = "");
widgets::NavPanelHeader* header(QWidget* parent, const char* name, QRect place, const char* caption, HeaderSize size,
                                HeaderAlign align = HeaderAlign::Left);
// A plain-text label that takes the size of its text.
QLabel* label(QWidget* parent, const char* name, int left, int top, const char* text);
// The same in bold 13 px.
QLabel* boldLabel(QWidget* parent, const char* name, int left, int top, const char* text);
QLineEdit* edit(QWidget* parent, const char* name, QRect place, const char* text = "");
// A drop-down list (no typing) with its first item selected.
QComboBox* dropDown(QWidget* parent, const char* name, QRect place, const QStringList& items);
QComboBox* dropDown(QWidget* parent, const char* name, QRect place, std::initializer_list<const char*> items);
QCheckBox* checkBox(QWidget* parent, const char* name, QRect place, const char* text);
widgets::Led* lamp(QWidget* parent, const char* name, int left, int top);
widgets::GradientProgressBar* bar(QWidget* parent, const char* name, QRect place, int maximum);
widgets::FlatButton* button(QWidget* parent, const char* name, QRect place, const char* text,
                            const char* iconPath = nullptr);
// "Zapisz" with the green check mark, 92 x 25.
widgets::FlatButton* saveButton(QWidget* parent, const char* name, int left, int top);
// A fixed-size opaque label showing a number in bold "Calibri", right-aligned, caption "0".
QLabel* readout(QWidget* parent, const char* name, QRect place, int pixelSize, unsigned background, unsigned text);
// The readout in orange on dark blue.
QLabel* valueDisplay(QWidget* parent, const char* name, QRect place, int pixelSize);
// "OFF" in white on the not-connected red, 57 x 33.
QLabel* relayLamp(QWidget* parent, const char* name, int left, int top);
// A fixed-size picture drawn from an SVG resource into `pictureSize`, from the top-left corner.
QLabel* picture(QWidget* parent, const char* name, QRect place, const char* svgPath, QSize pictureSize);

}  // namespace tz::app::looks
