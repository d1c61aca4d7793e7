#pragma once

#include <QGlyphRun>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointF>

class QRawFont;

namespace tz::widgets {

// A label for a value in large digits that changes ten times a second. Each glyph is rendered once into a
// pixmap of the screen's device pixel ratio and the text is put together from those pixmaps, at the places
// the font's layout gives. Qt's own glyph cache stops at 64 pixels and fills larger glyphs as outlines at
// every paint; raising its limit makes Qt 6.4's raster engine draw nothing at some sizes. Looks and
// behaviour are those of a QLabel with plain text (alignment, palette, font, margin).
class ValueLabel : public QLabel {
    Q_OBJECT

public:
    explicit ValueLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Glyph {
        QPixmap pixmap;
        QPointF offset;  // from the glyph's origin on the baseline to the pixmap's top left, in pixels
    };
    struct Layout {
        QString text;
        QList<QGlyphRun> runs;
        qreal width = 0;
        qreal height = 0;
    };

    const Glyph& glyph(const QRawFont& font, quint32 index, qreal ratio, const QColor& colour);
    void layOut();

    QHash<quint64, Glyph> glyphs_;
    qreal glyphRatio_ = 0;
    QRgb glyphColour_ = 0;
    Layout layout_;
};

}  // namespace tz::widgets
