#include "SkinBitmaps.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
// The row icons of the episode lists and the hover card: 16 images of 21 x 21 on
// magenta (transparent). 0 video, 1 audio, 2 text post, 3 image, 7 the "new" mark,
// 8 outline, 9 web page, 10 other file, 11 PDF, 12 spreadsheet, 13 document,
// 14 presentation, 15 archive; 4-6 spare.
constexpr int Size = 21;
constexpr int Count = 16;

void Sheet(QPainter& p, int x, QColor fill, QColor edge)
{
    p.setPen(edge);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(x + 3.5, 1.5, 14, 18), 2, 2);
}

void Label(QPainter& p, int x, const QString& text, QColor colour)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(7);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(x + 3, 6, 15, 10), Qt::AlignCenter, text);
}

QImage DrawRowIcons()
{
    QImage image(Size * Count, Size, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // 0 video: a film frame with a play mark.
    p.setPen(QColor(40, 40, 90));
    p.setBrush(QColor(70, 90, 170));
    p.drawRoundedRect(QRectF(1.5, 4.5, 18, 12), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({ QPointF(8, 7), QPointF(14, 10.5), QPointF(8, 14) }));
    // 1 audio: a speaker with a wave.
    const int a = Size;
    p.setBrush(QColor(30, 140, 60));
    p.setPen(QColor(20, 80, 30));
    p.drawPolygon(QPolygonF({ QPointF(a + 3, 8), QPointF(a + 7, 8), QPointF(a + 12, 3),
        QPointF(a + 12, 18), QPointF(a + 7, 13), QPointF(a + 3, 13) }));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(a + 11, 6, 6, 9), -60 * 16, 120 * 16);
    p.drawArc(QRectF(a + 12, 3, 8, 15), -60 * 16, 120 * 16);
    // 2 text post: a page with lines.
    Sheet(p, 2 * Size, Qt::white, QColor(90, 90, 90));
    p.setPen(QColor(120, 120, 160));
    for (int y = 6; y <= 15; y += 3)
        p.drawLine(2 * Size + 6, y, 2 * Size + 15, y);
    // 3 image: a landscape.
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(150, 200, 240));
    p.drawRect(QRectF(3 * Size + 1.5, 3.5, 18, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 150, 60));
    p.drawPolygon(QPolygonF(
        { QPointF(3 * Size + 2, 17), QPointF(3 * Size + 8, 9), QPointF(3 * Size + 13, 17) }));
    p.setBrush(QColor(250, 210, 40));
    p.drawEllipse(QPointF(3 * Size + 15, 7), 2, 2);
    // 7 new: an orange star.
    QPainterPath star;
    const QPointF c(7 * Size + 10.5, 10.5);
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? 3.5 : 8.5;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        i ? star.lineTo(point) : star.moveTo(point);
    }
    star.closeSubpath();
    p.setPen(QColor(170, 80, 0));
    p.setBrush(QColor(255, 150, 20));
    p.drawPath(star);
    // 8 outline: an indented list.
    p.setPen(QColor(60, 60, 120));
    for (int row = 0; row < 4; ++row) {
        const int indent = row % 2 ? 5 : 0;
        p.drawRect(QRect(8 * Size + 3 + indent, 3 + row * 4, 2, 2));
        p.drawLine(8 * Size + 7 + indent, 4 + row * 4, 8 * Size + 17, 4 + row * 4);
    }
    // 9 web page: a globe.
    p.setPen(QColor(20, 70, 140));
    p.setBrush(QColor(110, 170, 230));
    p.drawEllipse(QPointF(9 * Size + 10.5, 10.5), 8, 8);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(9 * Size + 10.5, 10.5), 3.5, 8);
    p.drawLine(QPointF(9 * Size + 2.5, 10.5), QPointF(9 * Size + 18.5, 10.5));
    // 10-15 files: a sheet with a short label in its kind's colour.
    const struct {
        const char* label;
        QColor colour;
    } Files[] = { { "?", QColor(100, 100, 100) }, { "PDF", QColor(200, 30, 30) },
        { "XLS", QColor(30, 130, 60) }, { "DOC", QColor(40, 80, 180) },
        { "PPT", QColor(210, 100, 20) }, { "ZIP", QColor(130, 100, 40) } };
    for (int i = 0; i < 6; ++i) {
        Sheet(p, (10 + i) * Size, Qt::white, QColor(90, 90, 90));
        Label(p, (10 + i) * Size, QString::fromLatin1(Files[i].label), Files[i].colour);
    }
    return image;
}

const SkinBitmapRegistration Registration(186, DrawRowIcons);
}
