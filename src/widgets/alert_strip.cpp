/*
 * Colours and fills a label that starts hidden; setAlert recolours it for the given kind on each
 * call, and the text alone decides whether it is shown.
 */
#include "widgets/alert_strip.h"

#include <QPalette>

namespace tz::widgets {

namespace {

QColor Rgb(unsigned colour) {
    return QColor(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>(colour & 0xFF));
}

}  // namespace

AlertStrip::AlertStrip(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // A label does not paint its Window colour by itself; without this the background set in
    // setAlert would not appear.
    setAutoFillBackground(true);
    setMargin(3);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setVisible(false);
}

void AlertStrip::setAlert(const QString& text, Kind kind) {
    kind_ = kind;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Rgb(kind == Kind::Failure ? FailureColour : NoteColour));
    palette.setColor(QPalette::WindowText, Rgb(kind == Kind::Failure ? FailureTextColour : NoteTextColour));
    setPalette(palette);
    setText(text);
    setToolTip(text);
    setVisible(!text.isEmpty());
}

}  // namespace tz::widgets
