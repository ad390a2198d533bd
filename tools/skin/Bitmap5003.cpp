/*
 * Paints the cells of one icon strip from left to right and registers the painting function under
 * number 5003. A loop turns each index into a left edge, clips the painter to that cell, and lets
 * a switch choose the helper for the basic shape. Helpers take the cell's left edge and set their
 * own pens and brushes, so they can be layered: overlays such as the dot, padlock and error cross
 * go on after the shape beneath them. The finished strip passes through SkinKeyed before it is
 * returned.
 */
#include "SkinBitmaps.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
// The subscription tree's icons: 26 images of 16 x 16 on magenta (transparent), indexed
// as the tree items give them. Each kind has its own shape, so that a feed is never taken
// for a folder: bins are folders, feeds are the broadcast square (orange for podcasts,
// blue for text feeds, green for the web service's), OPML lists a sheet with lines,
// playlists a sheet with a note; a "new" variant carries a dot in its corner. The
// numbers no item gives draw as plain folders.
constexpr int Size = 16;
// Must stay above the highest index below: ChannelError is 25, so 26 cells are needed.
constexpr int Count = 26;

// Each value is a cell position, so changing one moves its picture: Playlist, 17, starts at column
// 17 * 16 = 272. The gaps 5, 11-16, 23 and 24 reach the switch's default.
enum : int {
    Bin = 0,
    Channel = 1,
    ChannelNew = 2,
    Rated = 3,
    Trash = 4,
    Downloaded = 6,
    TextChannel = 7,
    TextChannelNew = 8,
    Opml = 9,
    OpmlNew = 10,
    Playlist = 17,
    MyIpod = 18,
    LockedPlaylist = 19,
    Updating = 20,
    WebChannel = 21,
    WebChannelNew = 22,
    ChannelError = 25,
};

void Folder(QPainter& p, int x, QColor fill)
{
    // A factor above 100 darkens: 160 divides the brightness by 1.6, so a fill of 240, 200, 80
    // gets an edge of about 150, 125, 50.
    p.setPen(fill.darker(160));
    p.setBrush(fill);
    p.drawRect(QRectF(x + 1.5, 4.5, 13, 9));
    p.drawRect(QRectF(x + 1.5, 2.5, 5, 2));
}

// The broadcast sign: a rounded square with a dot and two arcs.
void Feed(QPainter& p, int x, QColor fill)
{
    p.setPen(fill.darker(160));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(x + 1.5, 1.5, 13, 13), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x + 3.5, 10, 2.5, 2.5));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.5));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so this is the
    // upper right quarter. Both arcs share the centre (x + 5, 12), with radii 6 and 10; their
    // rectangles reach left of the cell, but the drawn quarters do not.
    p.drawArc(QRectF(x - 1, 6, 12, 12), 0, 90 * 16);
    p.drawArc(QRectF(x - 5, 2, 20, 20), 0, 90 * 16);
}

// A sheet of paper with a folded corner.
void Sheet(QPainter& p, int x, QColor line)
{
    QPainterPath sheet;
    sheet.moveTo(x + 2.5, 0.5);
    sheet.lineTo(x + 10.5, 0.5);
    sheet.lineTo(x + 13.5, 3.5);
    sheet.lineTo(x + 13.5, 15.5);
    sheet.lineTo(x + 2.5, 15.5);
    sheet.closeSubpath();
    p.setPen(QColor(110, 110, 120));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setPen(QPen(line, 1));
    // Gives four lines, at 5.5, 7.5, 9.5 and 11.5; the half pixel centres the thin pen on a pixel
    // row.
    for (int y = 5; y <= 12; y += 2)
        p.drawLine(QPointF(x + 4.5, y + 0.5), QPointF(x + 11.5, y + 0.5));
}

// A sheet with a note on it.
void PlaylistSheet(QPainter& p, int x, QColor note)
{
    Sheet(p, x, QColor(210, 215, 225));
    p.setPen(Qt::NoPen);
    p.setBrush(note);
    p.drawEllipse(QRectF(x + 4, 10, 4, 3.5));
    p.drawRect(QRectF(x + 7, 4, 1.5, 8));
    p.drawRect(QRectF(x + 7, 4, 4, 1.5));
}

void NewDot(QPainter& p, int x)
{
    p.setPen(QColor(150, 20, 20));
    p.setBrush(QColor(240, 50, 40));
    // With half the pen's width added, the dot ends exactly at the cell's top and right edges.
    p.drawEllipse(QRectF(x + 10.5, 0.5, 5, 5));
}

void Star(QPainter& p, int x, QColor fill)
{
    QPolygonF star;
    // Ten corners, 36 degrees apart, alternate between the tips and the notches. Since y grows
    // downwards, -90 degrees is up: the first tip is at (x + 8, 1.5).
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? 7.0 : 3.0;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(x + 8 + radius * std::cos(angle), 8.5 + radius * std::sin(angle));
    }
    p.setPen(fill.darker(170));
    p.setBrush(fill);
    p.drawPolygon(star);
}

void TrashCan(QPainter& p, int x)
{
    p.setPen(QColor(80, 80, 90));
    p.setBrush(QColor(190, 195, 205));
    p.drawRect(QRectF(x + 2.5, 2.5, 11, 2));
    p.drawRect(QRectF(x + 6.5, 0.5, 3, 2));
    QPolygonF can({ QPointF(x + 3.5, 5.5), QPointF(x + 12.5, 5.5), QPointF(x + 11.5, 15.5),
        QPointF(x + 4.5, 15.5) });
    p.drawPolygon(can);
    for (double lx : { 6.5, 8.5, 10.0 })
        p.drawLine(QPointF(x + lx, 7.5), QPointF(x + lx, 13.5));
}

void DownArrow(QPainter& p, int x)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 140, 40));
    p.drawPolygon(QPolygonF({ QPointF(x + 2, 7), QPointF(x + 14, 7), QPointF(x + 8, 14) }));
    p.drawRect(QRectF(x + 5.5, 1, 5, 6));
}

void Player(QPainter& p, int x)
{
    p.setPen(QColor(60, 60, 70));
    p.setBrush(QColor(235, 235, 240));
    p.drawRoundedRect(QRectF(x + 3.5, 0.5, 9, 15), 2, 2);
    p.setBrush(QColor(120, 160, 220));
    p.drawRect(QRectF(x + 5.5, 2.5, 5, 4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(x + 5.5, 8.5, 5, 5));
}

void Padlock(QPainter& p, int x)
{
    p.setPen(QColor(90, 70, 10));
    p.setBrush(QColor(230, 190, 60));
    p.drawRect(QRectF(x + 8.5, 10.5, 6, 5));
    p.setBrush(Qt::NoBrush);
    // The upper half of an ellipse centred at y = 10.5, so both ends of the shackle meet the
    // body's top edge.
    p.drawArc(QRectF(x + 9.5, 7.5, 4, 6), 0, 180 * 16);
}

void Arrows(QPainter& p, int x)
{
    p.setPen(QPen(QColor(40, 110, 200), 2));
    p.setBrush(Qt::NoBrush);
    // Two arcs of 150 degrees leave gaps of 30 degrees between them. The second arrowhead is the
    // first turned by half a circle about (x + 8, 8).
    p.drawArc(QRectF(x + 2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
    p.drawArc(QRectF(x + 2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 200));
    p.drawPolygon(QPolygonF({ QPointF(x + 11, 1), QPointF(x + 15, 5), QPointF(x + 10, 6) }));
    p.drawPolygon(QPolygonF({ QPointF(x + 5, 15), QPointF(x + 1, 11), QPointF(x + 6, 10) }));
}

void ErrorCross(QPainter& p, int x)
{
    p.setPen(QColor(120, 0, 0));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QRectF(x + 8.5, 8.5, 7, 7));
    p.setPen(QPen(Qt::white, 1.2));
    p.drawLine(QPointF(x + 10.5, 10.5), QPointF(x + 13.5, 13.5));
    p.drawLine(QPointF(x + 13.5, 10.5), QPointF(x + 10.5, 13.5));
}

QImage DrawTreeIcons()
{
    const QColor podcast(240, 140, 40);
    const QColor text(60, 110, 200);
    const QColor web(60, 160, 80);
    QImage image = SkinStrip(Count, Size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < Count; ++i) {
        const int x = i * Size;
        p.save();
        // Nothing painted past a cell's edge may land in the neighbouring icon. The restore at the
        // end of the round also drops the helpers' pens and brushes.
        p.setClipRect(QRect(x, 0, Size, Size));
        switch (i) {
        case Channel:
        case ChannelNew:
            Feed(p, x, podcast);
            break;
        case TextChannel:
        case TextChannelNew:
            Feed(p, x, text);
            break;
        case WebChannel:
        case WebChannelNew:
            Feed(p, x, web);
            break;
        case ChannelError:
            Feed(p, x, podcast);
            ErrorCross(p, x);
            break;
        case Rated:
            Star(p, x, QColor(250, 200, 40));
            break;
        case Trash:
            TrashCan(p, x);
            break;
        case Downloaded:
            DownArrow(p, x);
            break;
        case Opml:
        case OpmlNew:
            Sheet(p, x, QColor(240, 140, 40));
            break;
        case Playlist:
            PlaylistSheet(p, x, QColor(40, 130, 60));
            break;
        case LockedPlaylist:
            PlaylistSheet(p, x, QColor(40, 130, 60));
            Padlock(p, x);
            break;
        case MyIpod:
            Player(p, x);
            break;
        case Updating:
            Arrows(p, x);
            break;
        case Bin:
        default:
            Folder(p, x, QColor(240, 200, 80));
            break;
        }
        // Comes after the switch so that the dot lies on top; without it these four cells would
        // equal their plain variants.
        if (i == ChannelNew || i == TextChannelNew || i == WebChannelNew || i == OpmlNew)
            NewDot(p, x);
        p.restore();
    }
    // Painting ends here, so no painter is active on the image when SkinKeyed takes it.
    p.end();
    return SkinKeyed(image);
}

const SkinBitmapRegistration Registration(5003, DrawTreeIcons);
}
