/*
 * Draws a label's text from cached pictures of its glyphs, so a new text needs a new layout but
 * seldom a newly drawn glyph. paintEvent first drops glyphs made for another ratio or colour,
 * calls layOut if the text differs from the one laid out, then places a pixmap for each glyph;
 * changeEvent empties both caches when the font or palette changes.
 */
#include "widgets/value_label.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace tz::widgets {

namespace {

// Enough for digits, signs, separators and the letters of NAN, INF and exponents in two fonts; a label fed
// other texts keeps its memory bounded by starting afresh.
constexpr qsizetype MaxCachedGlyphs = 96;
// Room around a glyph's bounding box for the antialiased edge.
constexpr qreal GlyphMargin = 2.0;

// Moves a coordinate onto the device pixel grid: 10.3 at ratio 1.5 is 15.45 device pixels, rounded
// to 15, which gives 10.0.
qreal Snapped(qreal logical, qreal ratio) {
    return std::round(logical * ratio) / ratio;
}

}  // namespace

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void ValueLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        glyphs_.clear();
        // An emptied layout no longer matches a non-empty text, so the next paint lays it out in
        // the new font.
        layout_ = {};
    }
    QLabel::changeEvent(event);
}

void ValueLabel::layOut() {
    QTextLayout text(QLabel::text(), font(), this);
    text.beginLayout();
    QTextLine line = text.createLine();
    if (line.isValid()) {
        // Wide enough to keep ordinary texts on one line; naturalTextWidth then gives the width
        // really used.
        line.setLineWidth(1e6);
    }
    text.endLayout();
    layout_.text = QLabel::text();
    layout_.runs = text.glyphRuns();
    layout_.width = line.isValid() ? line.naturalTextWidth() : 0;
    layout_.height = line.isValid() ? line.height() : 0;
}

// The reference holds only until the next call, which may clear or grow the cache. Ratio and
// colour aren't in the key, so the caller has to empty the cache when either changes.
const ValueLabel::Glyph& ValueLabel::glyph(const QRawFont& font, quint32 index, qreal ratio, const QColor& colour) {
    // Two fonts at most take part (the family and a fallback); their sizes tell them apart.
    const quint64 key = (quint64(qRound(font.pixelSize() * 64)) << 32) | index;
    if (const auto found = glyphs_.constFind(key); found != glyphs_.cend()) {
        return *found;
    }
    if (glyphs_.size() >= MaxCachedGlyphs) {
        glyphs_.clear();
    }
    const QRectF box = font.boundingRect(index).adjusted(-GlyphMargin, -GlyphMargin, GlyphMargin, GlyphMargin);
    Glyph g;
    g.offset = box.topLeft();
    g.pixmap = QPixmap(qMax(1, qCeil(box.width() * ratio)), qMax(1, qCeil(box.height() * ratio)));
    g.pixmap.setDevicePixelRatio(ratio);
    g.pixmap.fill(Qt::transparent);
    QGlyphRun one;
    one.setRawFont(font);
    one.setGlyphIndexes({index});
    one.setPositions({QPointF(0, 0)});
    QPainter painter(&g.pixmap);
    painter.setPen(colour);
    // Shifts the glyph so that its box starts at the pixmap's corner; paintEvent adds the stored
    // offset to undo the shift.
    painter.drawGlyphRun(-box.topLeft(), one);
    painter.end();
    return *glyphs_.insert(key, std::move(g));
}

void ValueLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const qreal ratio = devicePixelRatioF();
    const QColor colour = palette().color(foregroundRole());
    if (ratio != glyphRatio_ || colour.rgba() != glyphColour_) {
        glyphs_.clear();
        glyphRatio_ = ratio;
        glyphColour_ = colour.rgba();
    }
    if (layout_.text != text()) {
        layOut();
    }
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = area.left();
    if (align & Qt::AlignRight) {
        // QRect::right() is the last pixel inside, hence the 1: an area 100 wide from 0 and a text
        // 30 wide give 70.
        x = area.right() + 1 - layout_.width;
    } else if (align & Qt::AlignHCenter) {
        x = area.left() + (area.width() - layout_.width) / 2;
    }
    qreal y = area.top();
    if (align & Qt::AlignBottom) {
        y = area.bottom() + 1 - layout_.height;
    } else if (align & Qt::AlignVCenter) {
        y = area.top() + (area.height() - layout_.height) / 2;
    }
    painter.setClipRect(area);
    for (const QGlyphRun& run : std::as_const(layout_.runs)) {
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) {
            const Glyph& g = glyph(font, indexes[i], ratio, colour);
            const QPointF at(x + positions[i].x() + g.offset.x(), y + positions[i].y() + g.offset.y());
            // On whole device pixels the glyph keeps its sharp edges instead of being resampled.
            painter.drawPixmap(QPointF(Snapped(at.x(), ratio), Snapped(at.y(), ratio)), g.pixmap);
        }
    }
}

}  // namespace tz::widgets
