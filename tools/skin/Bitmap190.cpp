#include "SkinBitmaps.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace {

constexpr int Height = 23;
constexpr QRgb Transparent = 0xFF00FF;

// The round button face of a sprite, lit from above.
void DrawFace(QPainter& painter, const QRect& box, bool enabled)
{
    QLinearGradient face(box.topLeft(), box.bottomLeft());
    face.setColorAt(0, enabled ? QColor(0x8E, 0x7A, 0xC8) : QColor(0xB8, 0xB8, 0xC0));
    face.setColorAt(1, enabled ? QColor(0x4C, 0x38, 0x8C) : QColor(0x8C, 0x8C, 0x96));
    painter.setPen(enabled ? QColor(0x36, 0x28, 0x66) : QColor(0x78, 0x78, 0x80));
    painter.setBrush(face);
    painter.drawEllipse(box.adjusted(2, 1, -2, -2));
}

// An arrow pointing left (back) or right (forward) in the middle of the box.
void DrawArrow(QPainter& painter, const QRect& box, bool left, bool enabled)
{
    const QPoint c = box.center();
    QPolygon arrow;
    if (left)
        arrow << QPoint(c.x() - 5, c.y()) << QPoint(c.x() + 3, c.y() - 6)
              << QPoint(c.x() + 3, c.y() + 6);
    else
        arrow << QPoint(c.x() + 5, c.y()) << QPoint(c.x() - 3, c.y() - 6)
              << QPoint(c.x() - 3, c.y() + 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? QColor(Qt::white) : QColor(0xE0, 0xE0, 0xE4));
    painter.drawPolygon(arrow);
}

void DrawHouse(QPainter& painter, const QRect& box)
{
    const QPoint c = box.center();
    QPolygon house;
    house << QPoint(c.x(), c.y() - 6) << QPoint(c.x() + 7, c.y()) << QPoint(c.x() + 5, c.y())
          << QPoint(c.x() + 5, c.y() + 6) << QPoint(c.x() - 5, c.y() + 6)
          << QPoint(c.x() - 5, c.y()) << QPoint(c.x() - 7, c.y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(house);
}

// The crumb band: one colour per pixel row, darker to the bottom.
QRgb CrumbRow(int y)
{
    return SkinBlend(0x6E5AAE, 0x3A2A78, y, Height - 1);
}

// The home tab's navigation bar sprites in one row: back and forward disabled, back and
// forward enabled, home, the crumb separator and the end cap, whose first column gives
// the colour of each row of a crumb.
QImage DrawNavigationBar()
{
    QImage image(151, Height, QImage::Format_RGB32);
    image.fill(Transparent | 0xFF000000);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const struct {
        QRect m_box;
        bool m_bLeft;
        bool m_bEnabled;
    } arrows[] = {
        { QRect(0, 0, 26, Height), true, false },
        { QRect(26, 0, 27, Height), false, false },
        { QRect(53, 0, 26, Height), true, true },
        { QRect(79, 0, 27, Height), false, true },
    };
    for (const auto& arrow : arrows) {
        DrawFace(painter, arrow.m_box, arrow.m_bEnabled);
        DrawArrow(painter, arrow.m_box, arrow.m_bLeft, arrow.m_bEnabled);
    }
    // Home: the crumb band runs out from behind the button's right half, so the button,
    // the crumbs and the end cap read as one bar instead of a button cut off by a sliver.
    for (int y = 0; y < Height; ++y) {
        painter.setPen(QColor::fromRgb(CrumbRow(y)));
        painter.drawLine(120, y, 133, y);
    }
    const QRect home(108, 0, 24, Height);
    DrawFace(painter, home, true);
    DrawHouse(painter, home.adjusted(1, 0, 1, 0));
    painter.end();

    // Separator: the band with a light chevron; end cap: the band closing in a point.
    for (int y = 0; y < Height; ++y) {
        const int reach = y <= Height / 2 ? y : Height - 1 - y;
        for (int x = 0; x < 12; ++x)
            image.setPixel(134 + x, y, (x / 2 == reach / 2 ? 0xFFFFFF : CrumbRow(y)) | 0xFF000000);
        for (int x = 0; x < 5; ++x)
            image.setPixel(
                146 + x, y, x <= reach / 2 ? CrumbRow(y) | 0xFF000000 : Transparent | 0xFF000000);
    }
    return image;
}

const SkinBitmapRegistration Registration(190, DrawNavigationBar);

} // namespace
