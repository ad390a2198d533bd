/*
 * Supplies the colours and drawing helpers that the skin's bitmaps are put together from. The band
 * functions only compute the colour of one pixel row and leave the painting to their caller. A
 * picture with smoothed edges starts as a transparent strip from SkinStrip, is painted there and
 * goes through SkinKeyed last, since its result no longer holds the alpha that the key test needs.
 * Nothing is kept between calls.
 */
#include "SkinBitmaps.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRect>
#include <QString>

QRgb SkinTopBand(int row)
{
    // Row 46 ends the first blend on 0x3A4454 and row 47 starts the second on the same colour, so
    // the gradient bends without a step; row 50 reaches 0x333C4A.
    return row < 47 ? SkinBlend(0x606C80, 0x3A4454, row, 46)
                    : SkinBlend(0x3A4454, 0x333C4A, row - 47, 3);
}

QRgb SkinBottomBand(int row)
{
    if (row < 2)
        return SkinOutline;
    // Row 3 is step 0 and row 50 is step 47, so the blend ends exactly on the band's last row. A
    // colour returned directly carries its own 0xFF alpha, which qRgb adds to the blended ones.
    return row == 2 ? 0xFF7A869A : SkinBlend(0x4E586A, 0x2C333E, row - 3, 47);
}

QRgb SkinVideoBand(int row)
{
    return row == 0 ? SkinOutline : SkinBlend(0x1E1E1E, 0x0C0C0C, row - 1, 42);
}

QRgb SkinTabGradient(int row)
{
    // The tab starts below a margin of the caption band, under a dark top line.
    if (row < 5)
        return SkinTopBand(row);
    if (row == 5)
        return 0xFF2A3340;
    return SkinBlend(0xF6F8FB, 0xD9DFE9, row - 6, 40);
}

QRgb SkinHeaderLine(int row)
{
    if (row >= 30)
        return 0xFF8994A8;
    return row == 29 ? 0xFFA9B3C4 : SkinBlend(0xD9DFE9, 0xC3CBD9, row, 28);
}

QImage SkinCanvas(int width, int height, QRgb fill)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

QImage SkinStrip(int count, int size)
{
    QImage image(count * size, size, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so this fill is what makes the unpainted parts
    // transparent.
    image.fill(Qt::transparent);
    return image;
}

QImage SkinKeyed(const QImage& drawing)
{
    // ARGB32 holds colours that are not multiplied by their alpha, so an edge pixel 0x801E8232
    // becomes the full colour 0xFF1E8232, while the same pixel at alpha 127 becomes the key.
    const QImage source = drawing.convertToFormat(QImage::Format_ARGB32);
    QImage keyed(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            to[x] = qAlpha(from[x]) >= 128 ? (from[x] | 0xFF000000) : SkinMagenta;
    }
    return keyed;
}

void SkinLabel(QImage& image, const QRect& rect, const QString& text, QRgb colour, bool bold)
{
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleStrategy(QFont::NoAntialias);
    font.setBold(bold);
    // Stops at the first size that leaves 2 pixels of the width free. If none does, the font stays
    // at 7 pixels.
    for (int pixels = 11; pixels >= 7; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= rect.width() - 2)
            break;
    }
    painter.setFont(font);
    painter.setPen(QColor(colour));
    painter.drawText(rect, Qt::AlignCenter, text);
}

void SkinDrawGlyph(QPainter& painter, SkinGlyph glyph, const QRectF& box, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal x = box.x(), y = box.y(), w = box.width(), h = box.height();
    switch (glyph) {
    case SkinGlyph::Play:
        painter.drawPolygon(QPolygonF(
            { QPointF(x + w * 0.2, y), QPointF(x + w * 0.2, y + h), QPointF(x + w, y + h / 2) }));
        break;
    case SkinGlyph::Pause:
        painter.drawRect(QRectF(x + w * 0.1, y, w * 0.3, h));
        painter.drawRect(QRectF(x + w * 0.6, y, w * 0.3, h));
        break;
    case SkinGlyph::Previous:
        painter.drawRect(QRectF(x, y, w * 0.18, h));
        painter.drawPolygon(QPolygonF(
            { QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x + w * 0.18, y + h / 2) }));
        break;
    case SkinGlyph::Next:
        painter.drawRect(QRectF(x + w * 0.82, y, w * 0.18, h));
        painter.drawPolygon(
            QPolygonF({ QPointF(x, y), QPointF(x, y + h), QPointF(x + w * 0.82, y + h / 2) }));
        break;
    case SkinGlyph::Stop:
        painter.drawRect(QRectF(x + w * 0.1, y + h * 0.1, w * 0.8, h * 0.8));
        break;
    }
}

QImage SkinTransportStrip(int size, std::initializer_list<SkinGlyph> glyphs)
{
    QImage image = SkinStrip(int(glyphs.size()) * 3, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    int index = 0;
    // The index runs on across the glyphs, so a cell is three times the glyph's position plus the
    // state: at size 24 the second glyph's hot button is cell 4 and starts at x = 96.
    for (SkinGlyph glyph : glyphs) {
        for (int state = 0; state < 3; ++state, ++index) {
            const QRectF button(index * size + 1.5, 1.5, size - 3.0, size - 3.0);
            QLinearGradient face(button.topLeft(), button.bottomLeft());
            const bool hot = state == 1, disabled = state == 2;
            face.setColorAt(0, QColor(hot ? 0xF4F8FF : disabled ? 0x9AA0A8 : 0xF0F2F5));
            face.setColorAt(1, QColor(hot ? 0x9DB8E6 : disabled ? 0x6C727B : 0xA9B0BB));
            // Pen and brush are set for each button because SkinDrawGlyph removes the pen and
            // leaves its own brush behind.
            painter.setPen(QPen(QColor(disabled ? 0x4A4F57 : 0x1C2129), 1.0));
            painter.setBrush(face);
            painter.drawEllipse(button);
            const qreal glyphSize = size * 0.36;
            const QRectF glyphBox(button.center().x() - glyphSize / 2,
                button.center().y() - glyphSize / 2, glyphSize, glyphSize);
            SkinDrawGlyph(painter, glyph, glyphBox, QColor(disabled ? 0x8A9098 : 0x1E2633));
        }
    }
    return image;
}
