#pragma once

#include "LumvioBaseExport.h"
#include "controls/ControlsConstants.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <memory>

class QIODevice;
class QPainter;

// The 40-byte information header of a bitmap file, little-endian on disk.
struct LUMVIOBASE_EXPORT BITMAPINFOHEADER {
    quint32 biSize = 0;
    qint32 biWidth = 0;
    qint32 biHeight = 0;
    quint16 biPlanes = 0;
    quint16 biBitCount = 0;
    quint32 biCompression = 0;
    quint32 biSizeImage = 0;
    qint32 biXPelsPerMeter = 0;
    qint32 biYPelsPerMeter = 0;
    quint32 biClrUsed = 0;
    quint32 biClrImportant = 0;

    static BITMAPINFOHEADER FromBytes(const char* bytes);
    void ToBytes(char* bytes) const;
};

// A device-independent bitmap: a header block (the information header followed by the
// colour table) and a pixel block (rows bottom first), kept byte for byte as a bitmap
// file holds them, and the picture made from them that drawing uses. Skin bitmaps come
// from the resources (":/bitmaps/N.png") and are turned into the two blocks.
class LUMVIOBASE_EXPORT CRavlinDib {
public:
    CRavlinDib();
    CRavlinDib(const QString& path, int type);
    CRavlinDib(unsigned resourceId, int type);
    virtual ~CRavlinDib();
    CRavlinDib(const CRavlinDib&) = delete;
    CRavlinDib& operator=(const CRavlinDib&) = delete;

    virtual int Save(QIODevice* file);
    virtual int Save(const QString& path);
    // Reads a bitmap file from the device's current position; 0 for a refused file,
    // which leaves the image empty.
    virtual int Load(QIODevice* file);
    virtual int Load(const QString& path);
    virtual int Draw(QPainter& dc, const QRect* destination, const QRect* source);
    virtual int Draw(QPainter* dc, const QRect& destination, const QRect& source);
    virtual int DrawTiled(QPainter* dc, const QRect& destination, const QRect& source);
    virtual int DrawStretched(QPainter* dc, const QRect& destination, const QRect& source);
    virtual int DrawNormal(QPainter* dc, const QRect& destination, const QRect& source);

    int Load(unsigned resourceId);
    int LoadBitmapW(const QString& resourceName);
    int LoadBitmapW(unsigned resourceId);
    // Draws the image leaving out every pixel of the transparent colour; always 1.
    int DrawTransparent(
        QPainter* dc, COLORREF transparent, const QRect& destination, const QRect& source);

    // Builds both blocks from a picture (8 bits per pixel or less keep their colour
    // table, deeper pictures become 24 bits per pixel).
    int CreateFromBitmap(QPainter* dc, const QImage* bitmap);
    int Attach(const QImage& bitmap);
    // Frees both blocks and the palette and hands over the picture.
    QImage Detach();
    void DestroyBitmap();
    int DeleteObject();
    int CreatePalette();
    void ClearPalette();
    int PadBits();
    int UnPadBits();
    void SetType(int type) { m_nType = type; }
    int GetType() const { return m_nType; }

    static quint32 LastByte(quint32 bits, quint32 width);
    static quint32 GetBytesPerLine(quint32 bits, quint32 width);
    quint16 GetColorCount() const;
    static qint64 GetPalEntries(const BITMAPINFOHEADER& header);
    qint64 GetPalEntries() const;
    int GetBitsPerPixel() const;
    int GetWidth() const;
    int GetHeight() const;
    QSize GetBitmapSize() const;
    BITMAPINFOHEADER GetInfoHeader() const;
    const uchar* GetHeaderPtr() const;
    const uchar* GetColorTablePtr() const;
    const uchar* GetPixelPtr() const;
    qsizetype GetHeaderSize() const { return m_aHeader.size(); }
    qsizetype GetPixelSize() const { return m_aPixels.size(); }
    // The palette (entries of the colour table), null above 8 bits per pixel.
    const QList<QRgb>* GetPalette() const { return m_pPalette.get(); }
    int IsPadded() const { return m_bPadded; }
    // The picture drawing uses; null while there is no image.
    const QImage& GetBitmap() const { return m_Bitmap; }

private:
    void FreeBlocks();
    int Refuse();
    // Takes both blocks (rows padded) and makes the palette and the picture from them.
    int TakeBlocks(const QByteArray& header, const QByteArray& pixels);
    QImage MakeBitmapFromBlocks() const;
    QRgb TableColor(int index) const;

    int m_nType = DIB_DRAW_NORMAL;
    QByteArray m_aHeader;
    QByteArray m_aPixels;
    std::unique_ptr<QList<QRgb>> m_pPalette;
    int m_bPadded = 0;
    QImage m_Bitmap;
};
