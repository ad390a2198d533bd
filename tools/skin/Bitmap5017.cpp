#include "SkinBitmaps.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace {
// The rating stars, 16 x 16 each on white (transparent): columns 0-15 a rated star,
// 16-31 a star held under the pressed button, 32-47 an empty star, 48-63 a hovered star.
// Drawn without smoothing, so that no pixel blends with the white key.
constexpr int Size = 16;

QPolygonF Star(int left)
{
    QPolygonF star;
    const QPointF centre(left + 7.5, 8.0);
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 ? 3.2 : 7.4;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        star << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return star;
}

QImage DrawStars()
{
    QImage image = SkinCanvas(4 * Size, Size, SkinWhite);
    QPainter p(&image);
    struct Look {
        QRgb m_nFill;
        QRgb m_nEdge;
    };
    const Look looks[] = { { 0xFFFFC800, 0xFF9A6A00 }, { 0xFFFF9A00, 0xFF8A4A00 },
        { 0xFF5A5A5A, 0xFFA0A0A0 }, { 0xFFFFE040, 0xFFB08A00 } };
    for (int i = 0; i < 4; ++i) {
        p.setPen(QColor(looks[i].m_nEdge));
        p.setBrush(QColor(looks[i].m_nFill));
        p.drawPolygon(Star(i * Size));
    }
    return image;
}

const SkinBitmapRegistration Registration(5017, DrawStars);
}
