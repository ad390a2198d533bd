// Draws the pictures the home pages and the post view name (side-box frames, item icons,
// bullets, the subscribe button) and writes them into a folder, under the names the pages
// use. ".gif" names get GIF files, ".png" names PNG files.
#include "GifWriter.h"
#include "skin/SkinBlend.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

// The frame's colours, as the pages' style sheet uses them.
constexpr QRgb Border = 0xFFA3A7ADu;
constexpr QRgb TitleTop = 0xFFF7F6F2u;
constexpr QRgb TitleBottom = 0xFFE1DED3u;
constexpr QRgb ToolbarTop = 0xFFFFFFFFu;
constexpr QRgb ToolbarBottom = 0xFFECEBE6u;
constexpr QRgb Content = 0xFFFFFFFFu;
constexpr QRgb Sand = 0xFFF3F3EFu;
constexpr QRgb Accent = 0xFFC3A885u;
constexpr QRgb Ink = 0xFF404040u;
constexpr int BandHeight = 25;
constexpr int Edge = 5;

QImage Blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A band of the title row: a vertical gradient with the frame's top line.
QImage Band(int width, QRgb top, QRgb bottom, bool topLine)
{
    QImage image(width, BandHeight, QImage::Format_ARGB32);
    for (int y = 0; y < BandHeight; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, SkinBlend(top, bottom, y, BandHeight - 1));
    if (topLine)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, 0, Border);
    return image;
}

// A top corner of the title row: the band with a rounded outer edge (left or right).
QImage TopCorner(QRgb top, QRgb bottom, bool left)
{
    QImage image = Band(Edge, top, bottom, true);
    // The rounding: the outer pixels of the first rows are outside the box.
    const int cut[] = { 3, 1, 1 };
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < cut[y]; ++i)
            image.setPixel(left ? i : Edge - 1 - i, y, qRgba(0, 0, 0, 0));
    for (int y = 0; y < BandHeight; ++y) {
        const int x = y < 3 ? cut[y] : 0;
        image.setPixel(left ? x : Edge - 1 - x, y, Border);
    }
    image.setPixel(left ? 1 : Edge - 2, 1, Border);
    return image;
}

// A side of the content rows: the frame's line on the outer side, white inside.
QImage Side(bool left)
{
    QImage image(Edge, 1, QImage::Format_ARGB32);
    image.fill(Content);
    image.setPixel(left ? 0 : Edge - 1, 0, Border);
    return image;
}

QImage ToolbarSide(bool left)
{
    QImage image = Band(Edge, ToolbarTop, ToolbarBottom, false);
    for (int y = 0; y < BandHeight; ++y)
        image.setPixel(left ? 0 : Edge - 1, y, Border);
    return image;
}

QImage Bottom()
{
    QImage image(1, Edge, QImage::Format_ARGB32);
    image.fill(Content);
    image.setPixel(0, Edge - 1, Border);
    return image;
}

QImage BottomCorner(bool left)
{
    QImage image(Edge, Edge, QImage::Format_ARGB32);
    image.fill(Content);
    for (int y = 0; y < Edge; ++y)
        image.setPixel(left ? 0 : Edge - 1, y, Border);
    for (int x = 0; x < Edge; ++x)
        image.setPixel(x, Edge - 1, Border);
    // Rounded like the top.
    const int cut[] = { 1, 1, 3 };
    for (int i = 0; i < 3; ++i) {
        const int y = Edge - 3 + i;
        for (int c = 0; c < cut[i]; ++c)
            image.setPixel(left ? c : Edge - 1 - c, y, qRgba(0, 0, 0, 0));
        image.setPixel(left ? cut[i] : Edge - 1 - cut[i], y, Border);
    }
    return image;
}

// A quarter disc of the offer box's sand colour, for its rounded corners.
QImage SandCorner(bool left, bool top)
{
    constexpr int Size = 8;
    QImage image = Blank(Size, Size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(Sand));
    const QPointF centre(left ? Size : 0, top ? Size : 0);
    painter.drawEllipse(centre, Size, Size);
    return image;
}

QImage Dot()
{
    QImage image = Blank(12, 12);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(Accent));
    painter.drawEllipse(QPointF(6, 6), 2.5, 2.5);
    return image;
}

// Icons of 16 × 16 for an audio episode (a note), a video (a film frame) and a post (a page).
QImage AudioIcon()
{
    QImage image = Blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2F, 0x6B, 0x3A));
    painter.drawEllipse(QPointF(5, 12), 3, 2.4);
    painter.drawRect(QRectF(7, 2.5, 1.5, 9.5));
    painter.drawRect(QRectF(7, 2.5, 6, 2));
    painter.drawRect(QRectF(11.5, 2.5, 1.5, 7.5));
    painter.drawEllipse(QPointF(10, 10.5), 3, 2.4);
    return image;
}

QImage VideoIcon()
{
    QImage image = Blank(16, 16);
    QPainter painter(&image);
    painter.fillRect(QRect(1, 3, 14, 10), QColor(0x3A, 0x3F, 0x5C));
    for (int x = 2; x < 15; x += 3) {
        painter.fillRect(QRect(x, 4, 2, 1), Qt::white);
        painter.fillRect(QRect(x, 11, 2, 1), Qt::white);
    }
    painter.fillRect(QRect(3, 6, 10, 4), QColor(0x8F, 0xB3, 0xD9));
    return image;
}

QImage PostIcon()
{
    QImage image = Blank(16, 16);
    QPainter painter(&image);
    painter.fillRect(QRect(3, 1, 10, 14), QColor::fromRgb(Border));
    painter.fillRect(QRect(4, 2, 8, 12), Qt::white);
    for (int y = 4; y < 13; y += 2)
        painter.fillRect(QRect(5, y, y == 12 ? 4 : 6, 1), QColor::fromRgb(Ink));
    return image;
}

// The post view's subscribe button: a rounded button with a plus sign and its word.
QImage AddButton()
{
    QImage image = Blank(92, 22);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x5B, 0x3F, 0x8F));
    painter.setBrush(QColor(0x72, 0x55, 0xA8));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 91, 21), 4, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(8, 10, 8, 2));
    painter.drawRect(QRectF(11, 7, 2, 8));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(true);
    // Whole pixels only: a GIF holds at most 256 colours.
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    painter.drawText(
        QRect(20, 0, 70, 22), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Subscribe"));
    return image;
}

struct PageImage {
    const char* m_pName;
    std::function<QImage()> m_fDraw;
};

// The written file must decode to the drawing (pixels under half opacity as transparent),
// so a fault in the encoder stops the build instead of shipping broken pictures.
bool ReadsBack(const QByteArray& gif, const QImage& drawn)
{
    QImage decoded;
    if (!decoded.loadFromData(gif, "GIF"))
        return !QImageReader::supportedImageFormats().contains("gif");
    decoded = decoded.convertToFormat(QImage::Format_ARGB32);
    const QImage expected = drawn.convertToFormat(QImage::Format_ARGB32);
    if (decoded.size() != expected.size())
        return false;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            const QRgb got = decoded.pixel(x, y);
            if (qAlpha(want) < 128 ? qAlpha(got) != 0 : got != (want | 0xFF000000u))
                return false;
        }
    return true;
}

bool Write(const QDir& folder, const PageImage& picture)
{
    const QString name = QString::fromLatin1(picture.m_pName);
    const QImage image = picture.m_fDraw();
    const QString path = folder.filePath(name);
    if (name.endsWith(QLatin1String(".png")))
        return image.save(path, "PNG");
    const QByteArray gif = EncodeGif(image);
    if (gif.isEmpty() || !ReadsBack(gif, image))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(gif) == gif.size();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumvio_page_images <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    const PageImage pictures[] = {
        { "SideBoxTopLeft.gif", [] { return TopCorner(TitleTop, TitleBottom, true); } },
        { "SideBoxTop.gif", [] { return Band(1, TitleTop, TitleBottom, true); } },
        { "SideBoxTopRight.gif", [] { return TopCorner(TitleTop, TitleBottom, false); } },
        { "SideBoxWhiteTopLeft.gif", [] { return TopCorner(Content, Content, true); } },
        { "SideBoxWhiteTop.gif", [] { return Band(1, Content, Content, true); } },
        { "SideBoxWhiteTopRight.gif", [] { return TopCorner(Content, Content, false); } },
        { "SideBoxSubToolbarBG.gif", [] { return Band(1, ToolbarTop, ToolbarBottom, false); } },
        { "SideBoxSubToolbarLeft.gif", [] { return ToolbarSide(true); } },
        { "SideBoxSubToolbarRight.gif", [] { return ToolbarSide(false); } },
        { "SideBoxLeft.gif", [] { return Side(true); } },
        { "SideBoxRight.gif", [] { return Side(false); } },
        { "SideBoxBottom.gif", Bottom },
        { "SideBoxBottomLeft.gif", [] { return BottomCorner(true); } },
        { "SideBoxBottomRight.gif", [] { return BottomCorner(false); } },
        { "Light2BrownTLCorner.png", [] { return SandCorner(true, true); } },
        { "Light2BrownTRCorner.png", [] { return SandCorner(false, true); } },
        { "Light2BrownBLCorner.png", [] { return SandCorner(true, false); } },
        { "Light2BrownBRCorner.png", [] { return SandCorner(false, false); } },
        { "dot.gif", Dot },
        { "AudioIcon.gif", AudioIcon },
        { "VideoIcon.gif", VideoIcon },
        { "PostIcon.gif", PostIcon },
        { "LumvioAddButton.gif", AddButton },
    };
    for (const PageImage& picture : pictures) {
        if (!Write(folder, picture)) {
            std::fprintf(stderr, "lumvio_page_images: cannot write %s\n", picture.m_pName);
            return 1;
        }
    }
    return 0;
}
