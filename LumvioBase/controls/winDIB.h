#pragma once

#include "LumvioBaseExport.h"

#include <QImage>
#include <QRect>
#include <QtGlobal>

class QPainter;

// The description of the pixel form that a frame buffer holds.
struct LUMVIOBASE_EXPORT WINDIB_HEADER {
    quint32 biSize = 40;
    qint32 biWidth = 0;
    // Negative: rows top-down.
    qint32 biHeight = 0;
    quint16 biPlanes = 1;
    quint16 biBitCount = 0;
    quint32 biCompression = 0;
    quint32 biSizeImage = 0;
    qint32 biXPelsPerMeter = 72;
    qint32 biYPelsPerMeter = 72;
    quint32 biClrUsed = 0;
    quint32 biClrImportant = 0;
    // Red, green and blue masks of the 16-bit forms.
    quint32 aMasks[12] = {};
};

// Wraps a caller's block of pixels (rows top-down, no padding) as a picture that can be
// copied or stretched onto a painter, and draws into it in software: clipped lines,
// anti-aliased lines and filled, optionally translucent rectangles of 32-bit pixels
// (0xAARRGGBB). Lines clip to the source rectangle within the buffer, which is empty
// until the owner sets it; drawing happens only on 32-bit buffers and never writes
// outside the buffer.
class LUMVIOBASE_EXPORT winDIB {
public:
    static constexpr quint32 BI_RGB = 0;
    static constexpr quint32 BI_BITFIELDS = 3;

    explicit winDIB(QPainter& dc);
    // Copies every field; the buffers stay the caller's, shared.
    winDIB(const winDIB& other) = default;
    winDIB& operator=(const winDIB& other) = default;
    virtual ~winDIB() = default;

    // Sets the pixel form: 8, 15, 16, 24 or 32 bits; any other leaves no form.
    virtual void depth(quint16 bits);
    virtual uchar* frameBuffer(
        uchar* pixels, float* depthBuffer, long width, long height, quint16 bits);
    // The lines of the buffer copied by the display calls: the source rectangle stretched
    // onto the destination rectangle, or copied at its size.
    virtual int stretchToDisplay();
    virtual int copyToDisplay();
    // Clips the line to the source rectangle (and the buffer); false when nothing is left.
    virtual bool clipLine(float& x1, float& y1, float& x2, float& y2);
    virtual void line(float x1, float y1, float x2, float y2, quint32 colour);
    virtual void aaLine(float x1, float y1, float x2, float y2, quint32 colour);
    // Corners inclusive; translucent colours blend.
    virtual void fillRect(int x1, int y1, int x2, int y2, quint32 colour);

    QRect& srcRect() { return m_rcSource; }
    const QRect& srcRect() const { return m_rcSource; }
    QRect& dstRect() { return m_rcDestination; }
    const QRect& dstRect() const { return m_rcDestination; }
    quint16 depth() const { return m_Header.biBitCount; }
    QPainter* dc() const { return m_pDC; }
    uchar* frameBuffer() const { return m_pFrameBuffer; }
    float* zBuffer() const { return m_pDepthBuffer; }
    long width() const { return m_Header.biWidth; }
    long height() const { return -long(m_Header.biHeight); }
    bool isInitialized() const;
    const WINDIB_HEADER& header() const { return m_Header; }
    // The buffer as a picture sharing its pixels; null while there is none.
    QImage image() const;
    // The i × j / 256 table of the anti-aliased lines.
    static const quint8* productTable();

private:
    // The source rectangle within the buffer; empty while either is unset.
    QRect ClipBounds() const;
    bool CanDraw() const;
    // The clipped line in 16.16 fixed point, ordered by y; false when nothing is drawn.
    bool FixedLine(
        float x1, float y1, float x2, float y2, qint64* X1, qint64* Y1, qint64* X2, qint64* Y2);
    quint32* Pixel(int x, int y) const;
    void Blend(int x, int y, quint32 colour, int coverage) const;

    QRect m_rcSource;
    QRect m_rcDestination;
    QPainter* m_pDC = nullptr;
    uchar* m_pFrameBuffer = nullptr;
    float* m_pDepthBuffer = nullptr;
    WINDIB_HEADER m_Header;
    int m_nBytesPerPixel = 0;
};
