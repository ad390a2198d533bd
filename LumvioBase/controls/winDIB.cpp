/*
 * Draws lines and rectangles into a pixel buffer supplied by the caller and paints that buffer
 * through a QPainter. frameBuffer comes first: it attaches the memory and, through depth, sets the
 * format that image() later reads. The drawing calls do nothing unless the buffer is 32 bits deep.
 * Both line methods get clipped, fixed-point, top-to-bottom ends from FixedLine, while fillRect
 * clips for itself. Buffer and painter are held by pointer, so both must outlive their use here.
 */
#include "controls/winDIB.h"

#include "controls/DrawingTools.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// One whole pixel is 0x10000, and shifting right by FractionBits gives the pixel index.
// CoverageShift cuts a 16-bit fraction down to 0-255: half a pixel, 0x8000, becomes 128.
constexpr qint64 One = 0x10000;
constexpr int FractionBits = 16;
constexpr int CoverageShift = 8;
constexpr int Full = 256;

// The 16.16 fixed-point form of a coordinate, truncated.
qint64 Fixed(float value)
{
    return qint64(double(value) * double(One));
}

int Coverage(qint64 value)
{
    // A quarter pixel, 0x4000, gives 64. A whole pixel would give 256, which the clamp holds at
    // 255.
    return int(std::clamp<qint64>(value / Full, 0, 255));
}

// Red, green and blue of the colour laid over the old pixel with the opacity a (0-255):
// each (colour × a + old × (255 - a)) / 256.
quint32 BlendChannels(quint32 old, quint32 colour, int a)
{
    quint32 blended = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int channel = int((colour >> shift) & 0xFF);
        const int before = int((old >> shift) & 0xFF);
        blended |= quint32(((channel * a + before * (255 - a)) / Full) & 0xFF) << shift;
    }
    return blended;
}

// a × b / 256 from the table; a factor of 256 gives the other one unchanged.
int Product(int a, int b)
{
    // Weights run up to 256, one more than a table row or column holds, so that value must not
    // reach the lookup. Two factors of 256 return 256, which aaLine caps at 255.
    if (a >= Full)
        return b;
    if (b >= Full)
        return a;
    return winDIB::productTable()[a * Full + b];
}

} // namespace

winDIB::winDIB(QPainter& dc)
    : m_pDC(&dc)
{
    // Builds the table now rather than during the first antialiased line.
    productTable();
}

const quint8* winDIB::productTable()
{
    static const std::array<quint8, Full* Full> table = [] {
        std::array<quint8, Full * Full> products {};
        for (int i = 0; i < Full; ++i) {
            // Row a, column b lies at a * 256 + b. The largest product, 255 * 255 / 256 = 254,
            // fits a byte.
            for (int j = 0; j < Full; ++j)
                products[size_t(i * Full + j)] = quint8(i * j / Full);
        }
        return products;
    }();
    return table.data();
}

void winDIB::depth(quint16 bits)
{
    // The masks are cleared first so that none survive from an earlier 15 or 16 bit setting.
    std::fill(std::begin(m_Header.aMasks), std::end(m_Header.aMasks), 0u);
    switch (bits) {
    case 8:
        // A grey colour table stands for the palette an 8-bit buffer needs.
        m_Header.biCompression = BI_RGB;
        m_Header.biBitCount = 8;
        m_nBytesPerPixel = 1;
        break;
    case 15:
        m_Header.biCompression = BI_BITFIELDS;
        // 15 bit pixels also occupy 16 bits, so the masks alone tell the two formats apart;
        // image() tests the red one.
        m_Header.biBitCount = 16;
        m_Header.aMasks[0] = 0x7C00;
        m_Header.aMasks[1] = 0x03E0;
        m_Header.aMasks[2] = 0x001F;
        m_nBytesPerPixel = 2;
        break;
    case 16:
        m_Header.biCompression = BI_BITFIELDS;
        m_Header.biBitCount = 16;
        m_Header.aMasks[0] = 0xF800;
        m_Header.aMasks[1] = 0x07E0;
        m_Header.aMasks[2] = 0x001F;
        m_nBytesPerPixel = 2;
        break;
    case 24:
        m_Header.biCompression = BI_RGB;
        m_Header.biBitCount = 24;
        m_nBytesPerPixel = 3;
        break;
    case 32:
        m_Header.biCompression = BI_RGB;
        m_Header.biBitCount = 32;
        m_nBytesPerPixel = 4;
        break;
    default:
        // An unsupported depth leaves a bit count and size of 0, which makes isInitialized false
        // and image() null.
        m_Header.biBitCount = 0;
        m_nBytesPerPixel = 0;
        break;
    }
    // Rows are packed without padding, as image() and Pixel() also assume. The size uses the
    // current width and height, so these must be set before depth is called.
    const qint64 size = qint64(width()) * qAbs(qint64(height())) * m_nBytesPerPixel;
    m_Header.biSizeImage = quint32(std::clamp<qint64>(size, 0, 0xFFFFFFFF));
}

uchar* winDIB::frameBuffer(uchar* pixels, float* depthBuffer, long width, long height, quint16 bits)
{
    m_Header.biWidth = qint32(width);
    // A negative height is the DIB convention for rows stored from top to bottom.
    m_Header.biHeight = qint32(-height);
    m_pFrameBuffer = pixels;
    m_pDepthBuffer = depthBuffer;
    // With 0 the previous format stays, and so does the biSizeImage worked out for it.
    if (bits != 0)
        depth(bits);
    return pixels;
}

bool winDIB::isInitialized() const
{
    return m_pDC && m_pDC->isActive() && m_pFrameBuffer && m_Header.biSizeImage != 0
        && m_Header.biBitCount != 0;
}

QImage winDIB::image() const
{
    const int w = int(width());
    const int h = int(height());
    if (!m_pFrameBuffer || w <= 0 || h <= 0 || m_nBytesPerPixel == 0)
        return QImage();
    // The QImage wraps the buffer without copying it, so the pixels must stay valid while the
    // image is in use.
    const qsizetype stride = qsizetype(w) * m_nBytesPerPixel;
    switch (m_Header.biBitCount) {
    case 32:
        return QImage(m_pFrameBuffer, w, h, stride, QImage::Format_RGB32);
    case 24:
        // 24 bit DIB pixels are stored blue first.
        return QImage(m_pFrameBuffer, w, h, stride, QImage::Format_BGR888);
    case 16:
        return QImage(m_pFrameBuffer, w, h, stride,
            m_Header.aMasks[0] == 0x7C00 ? QImage::Format_RGB555 : QImage::Format_RGB16);
    case 8: {
        QImage image(m_pFrameBuffer, w, h, stride, QImage::Format_Indexed8);
        QList<QRgb> greys;
        for (int i = 0; i < Full; ++i)
            greys.append(qRgb(i, i, i));
        image.setColorTable(greys);
        return image;
    }
    default:
        return QImage();
    }
}

int winDIB::stretchToDisplay()
{
    const QImage picture = image();
    if (!m_pDC || picture.isNull())
        return 0;
    // Scales the source rectangle to the destination. The result is the number of source rows, or
    // 0 when nothing could be drawn.
    m_pDC->drawImage(QRectF(m_rcDestination), picture, QRectF(m_rcSource));
    return m_rcSource.height();
}

int winDIB::copyToDisplay()
{
    const QImage picture = image();
    if (!m_pDC || picture.isNull())
        return 0;
    // The source takes its size from the destination, so pixels are copied one to one and
    // m_rcSource contributes just its corner.
    m_pDC->drawImage(
        m_rcDestination.topLeft(), picture, QRect(m_rcSource.topLeft(), m_rcDestination.size()));
    return m_rcDestination.height();
}

// --- Drawing ---

QRect winDIB::ClipBounds() const
{
    const QRect buffer(0, 0, int(qMax(0L, width())), int(qMax(0L, height())));
    return m_rcSource & buffer;
}

bool winDIB::CanDraw() const
{
    return m_pFrameBuffer && m_Header.biBitCount == 32 && width() > 0 && height() > 0;
}

quint32* winDIB::Pixel(int x, int y) const
{
    // Null for a point outside the buffer; the drawing loops rely on this to skip such pixels. The
    // offset counts 32-bit pixels, hence the depth check in CanDraw.
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return nullptr;
    return reinterpret_cast<quint32*>(m_pFrameBuffer) + qsizetype(y) * width() + x;
}

void winDIB::Blend(int x, int y, quint32 colour, int coverage) const
{
    quint32* pixel = Pixel(x, y);
    if (!pixel)
        return;
    // Coverage scales the colour's own alpha: coverage 128 with alpha 255 gives 32640 / 256 = 127.
    // The result is both the blend opacity and the alpha byte stored.
    const int a = coverage * int(colour >> 24) / Full;
    *pixel = (quint32(a) << 24) | BlendChannels(*pixel, colour, a);
}

bool winDIB::clipLine(float& x1, float& y1, float& x2, float& y2)
{
    const QRect clip = ClipBounds();
    // Nothing fits a clip area less than three pixels across.
    if (clip.width() < 3 || clip.height() < 3)
        return false;
    // Comparisons with NaN are false, so it would slip through the tests below, and converting it
    // or an infinity to an integer is undefined.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return false;
    const float L = float(clip.x());
    const float T = float(clip.y());
    const float R = float(DrawingTools::Right(clip));
    const float B = float(DrawingTools::Bottom(clip));
    // The ends are sorted by y for the top and bottom cuts and by x for the side cuts, so they may
    // come back swapped.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (T > y2 || B - 2 <= y1)
        return false;
    // Moves the end along the line to the edge: from (0, -10) to (20, 10) with T = 0, x1 becomes
    // 10. The rejection above guarantees y1 < T <= y2 here, so the divisor is not 0.
    if (y1 < T) {
        x1 += (T - y1) * (x2 - x1) / (y2 - y1);
        y1 = T;
    }
    if (y2 > B - 2) {
        x2 -= (y2 - (B - 2)) * (x2 - x1) / (y2 - y1);
        y2 = B - 3;
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (L > x2 || R - 2 < x1)
        return false;
    if (x1 < L) {
        y1 += (L - x1) * (y2 - y1) / (x2 - x1);
        x1 = L;
    }
    if (x2 > R - 2) {
        y2 -= (x2 - (R - 2)) * (y2 - y1) / (x2 - x1);
        x2 = R - 2;
    }
    return true;
}

bool winDIB::FixedLine(
    float x1, float y1, float x2, float y2, qint64* X1, qint64* Y1, qint64* X2, qint64* Y2)
{
    if (!CanDraw() || !clipLine(x1, y1, x2, y2))
        return false;
    *X1 = Fixed(x1);
    *Y1 = Fixed(y1);
    *X2 = Fixed(x2);
    *Y2 = Fixed(y2);
    // clipLine leaves the ends ordered by x. Sorting by y again gives both line methods a dy that
    // is never negative, so just x needs a direction.
    if (*Y1 > *Y2) {
        std::swap(*X1, *X2);
        std::swap(*Y1, *Y2);
    }
    return true;
}

void winDIB::line(float x1, float y1, float x2, float y2, quint32 colour)
{
    qint64 X1 = 0;
    qint64 Y1 = 0;
    qint64 X2 = 0;
    qint64 Y2 = 0;
    if (!FixedLine(x1, y1, x2, y2, &X1, &Y1, &X2, &Y2))
        return;
    const qint64 dx = X2 - X1;
    const qint64 dy = Y2 - Y1;
    const int xStep = dx < 0 ? -1 : 1;
    int x = int(X1 >> FractionBits);
    int y = int(Y1 >> FractionBits);
    // Steps one pixel at a time along the longer axis and carries the other as a fraction. From
    // (0, 0) to (4, 2) the slope is 0x8000 and the pixels are (0, 0), (1, 0), (2, 0) and (3, 1);
    // the end point itself is not drawn.
    if (qAbs(dx) > dy) {
        const qint64 steps = qAbs(dx) >> FractionBits;
        const qint64 slope = dy * One / qAbs(dx);
        qint64 fraction = Y1 & (One - 1);
        for (qint64 i = 0; i < steps; ++i) {
            if (fraction > One) {
                ++y;
                fraction -= One;
            }
            if (quint32* pixel = Pixel(x, y))
                *pixel = colour;
            x += xStep;
            fraction += slope;
        }
        return;
    }
    // Reached with dy = 0 only if dx is 0 as well; returning avoids a division by zero.
    if (dy == 0)
        return;
    const qint64 steps = dy >> FractionBits;
    const qint64 slope = qAbs(dx) * One / dy;
    qint64 fraction = X1 & (One - 1);
    // Going left, the fraction is mirrored so that it still grows toward the next column.
    if (dx < 0)
        fraction = One - fraction;
    for (qint64 i = 0; i < steps; ++i) {
        if (fraction > One) {
            x += xStep;
            fraction -= One;
        }
        if (quint32* pixel = Pixel(x, y))
            *pixel = colour;
        ++y;
        fraction += slope;
    }
}

void winDIB::aaLine(float x1, float y1, float x2, float y2, quint32 colour)
{
    qint64 X1 = 0;
    qint64 Y1 = 0;
    qint64 X2 = 0;
    qint64 Y2 = 0;
    if (!FixedLine(x1, y1, x2, y2, &X1, &Y1, &X2, &Y2))
        return;
    const qint64 dx = X2 - X1;
    const qint64 dy = Y2 - Y1;
    // The rest is written in terms of a major (longer) and a minor axis; at() turns such a pair
    // back into x and y.
    const bool xMajor = qAbs(dx) > dy;
    const qint64 majorSpan = xMajor ? qAbs(dx) : dy;
    if (majorSpan == 0)
        return;
    const qint64 minorSpan = xMajor ? dy : qAbs(dx);
    const int majorStep = xMajor && dx < 0 ? -1 : 1;
    const int minorStep = !xMajor && dx < 0 ? -1 : 1;
    const qint64 majorStart = xMajor ? X1 : Y1;
    const qint64 minorStart = xMajor ? Y1 : X1;
    int major = int(majorStart >> FractionBits);
    int minor = int(minorStart >> FractionBits);
    const auto at = [xMajor](int majorAt, int minorAt) {
        return xMajor ? QPoint(majorAt, minorAt) : QPoint(minorAt, majorAt);
    };
    const auto plot = [this, colour](QPoint point, int coverage) {
        Blend(point.x(), point.y(), colour, coverage);
    };

    // The start pixel and its neighbour get the share of the pixel area the line covers.
    const int majorFraction = int((majorStart & (One - 1)) >> CoverageShift);
    const int minorFraction = int((minorStart & (One - 1)) >> CoverageShift);
    // The weights are the shares of the pixel ahead of the start. Starting at (2.25, 5.5)
    // rightward and down, the major weight is 192 and both minor shares are 128, so each pixel
    // gets 192 * 128 / 256 = 96.
    const int majorWeight = majorStep > 0 ? Full - majorFraction : majorFraction;
    const int minorWeight = minorStep > 0 ? Full - minorFraction : minorFraction;
    const int otherMinor = minorStep > 0 ? minorFraction : Full - minorFraction;
    plot(at(major, minor), qMin(255, Product(majorWeight, minorWeight)));
    plot(at(major, minor + minorStep), qMin(255, Product(majorWeight, otherMinor)));

    const qint64 slope = minorSpan * One / majorSpan;
    qint64 fraction = minorStart & (One - 1);
    if (minorStep < 0)
        fraction = One - fraction;
    // Carries the minor position on to the next whole step: with slope 0.5 and 0.75 of a pixel to
    // go, a fraction of 0.5 becomes 0.875.
    const qint64 toNext = majorStep > 0 ? One - (majorStart & (One - 1)) : (majorStart & (One - 1));
    fraction += slope * toNext / One;
    if (majorStep > 0)
        ++major;

    const qint64 steps = majorSpan >> FractionBits;
    for (qint64 i = 0; i < steps; ++i) {
        while (fraction > One) {
            minor += minorStep;
            fraction -= One;
        }
        // Two neighbouring pixels share the line by distance: a fraction of 0.25 gives them
        // coverage 192 and 64.
        plot(at(major, minor), Coverage(One - fraction));
        plot(at(major, minor + minorStep), Coverage(fraction));
        major += majorStep;
        fraction += slope;
    }
}

void winDIB::fillRect(int x1, int y1, int x2, int y2, quint32 colour)
{
    if (!CanDraw())
        return;
    const int w = int(width());
    const int h = int(height());
    // Both corners are inclusive, so x from -5 to 3 paints the four columns 0 to 3. Clipping is
    // against the whole buffer, not m_rcSource, and reversed corners paint nothing.
    if (x2 < 0 || y2 < 0 || x1 >= w || y1 >= h)
        return;
    x1 = qMax(x1, 0);
    y1 = qMax(y1, 0);
    x2 = qMin(x2, w - 1);
    y2 = qMin(y2, h - 1);
    if (x1 > x2 || y1 > y2)
        return;
    const int alpha = int(colour >> 24);
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            quint32* pixel = Pixel(x, y);
            if (!pixel)
                continue;
            // Opaque colours are stored as they are, alpha byte included. Blending would divide by
            // 256 and turn a channel of 255 into 254.
            if (alpha == 255) {
                *pixel = colour;
                continue;
            }
            // The blended pixel's alpha byte is 0.
            *pixel = BlendChannels(*pixel, colour, alpha);
        }
    }
}
