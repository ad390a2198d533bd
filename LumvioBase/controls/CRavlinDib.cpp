/*
 * Keeps a device-independent bitmap as two byte blocks, header with colour table and pixel rows
 * stored bottom-up, next to a QImage made from them for drawing. Load and CreateFromBitmap build
 * both blocks and hand them to TakeBlocks, which sets the palette, the padding flag and the
 * picture. Save writes the blocks out, while Draw shows the picture in the manner m_nType selects.
 * m_bPadded tells whether rows fill whole 4-byte units; code that steps through the rows must
 * follow it, and PadBits and UnPadBits switch between the two layouts.
 */
#include "controls/CRavlinDib.h"

#include "controls/DrawingTools.h"

#include <QFile>
#include <QIODevice>
#include <QPainter>
#include <QtEndian>
#include <cstring>

namespace {

QString ResourcePath(const QString& name)
{
    return QStringLiteral(":/bitmaps/") + name + QStringLiteral(".png");
}

quint32 ReadU32(const char* bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}

quint16 ReadU16(const char* bytes)
{
    return qFromLittleEndian<quint16>(bytes);
}

// Reads exactly count bytes at the offset from the start position; false otherwise.
bool ReadAt(QIODevice* file, qint64 start, qint64 offset, char* out, qint64 count)
{
    if (count == 0)
        return true;
    if (!file->seek(start + offset))
        return false;
    return file->read(out, count) == count;
}

bool IsKnownBitCount(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Every format other than 1-bit and Indexed8 counts as 32 bits, 16-bit and grey ones included,
// because CreateFromBitmap converts them to RGB32.
int ImageBitCount(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
        return 8;
    default:
        return 32;
    }
}

} // namespace

// Fields are read one by one at fixed offsets, so the struct's own layout does not matter. The
// last one ends at byte 40, which is the least the caller must supply.
BITMAPINFOHEADER BITMAPINFOHEADER::FromBytes(const char* bytes)
{
    BITMAPINFOHEADER header;
    header.biSize = ReadU32(bytes);
    header.biWidth = qint32(ReadU32(bytes + 4));
    header.biHeight = qint32(ReadU32(bytes + 8));
    header.biPlanes = ReadU16(bytes + 12);
    header.biBitCount = ReadU16(bytes + 14);
    header.biCompression = ReadU32(bytes + 16);
    header.biSizeImage = ReadU32(bytes + 20);
    header.biXPelsPerMeter = qint32(ReadU32(bytes + 24));
    header.biYPelsPerMeter = qint32(ReadU32(bytes + 28));
    header.biClrUsed = ReadU32(bytes + 32);
    header.biClrImportant = ReadU32(bytes + 36);
    return header;
}

void BITMAPINFOHEADER::ToBytes(char* bytes) const
{
    qToLittleEndian<quint32>(biSize, bytes);
    qToLittleEndian<qint32>(biWidth, bytes + 4);
    qToLittleEndian<qint32>(biHeight, bytes + 8);
    qToLittleEndian<quint16>(biPlanes, bytes + 12);
    qToLittleEndian<quint16>(biBitCount, bytes + 14);
    qToLittleEndian<quint32>(biCompression, bytes + 16);
    qToLittleEndian<quint32>(biSizeImage, bytes + 20);
    qToLittleEndian<qint32>(biXPelsPerMeter, bytes + 24);
    qToLittleEndian<qint32>(biYPelsPerMeter, bytes + 28);
    qToLittleEndian<quint32>(biClrUsed, bytes + 32);
    qToLittleEndian<quint32>(biClrImportant, bytes + 36);
}

CRavlinDib::CRavlinDib() = default;

CRavlinDib::CRavlinDib(const QString& path, int type)
    : m_nType(type)
{
    Load(path);
}

CRavlinDib::CRavlinDib(unsigned resourceId, int type)
    : m_nType(type)
{
    Load(resourceId);
}

CRavlinDib::~CRavlinDib()
{
    DestroyBitmap();
}

// Bytes a row takes without padding, rounded up: 10 pixels of 1 bit need (10 + 7) / 8 = 2. The
// 64-bit product cannot overflow for 32-bit arguments.
quint32 CRavlinDib::LastByte(quint32 bits, quint32 width)
{
    return quint32((quint64(bits) * width + 7) / 8);
}

// Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// units or 16 bytes, where LastByte gives 15.
quint32 CRavlinDib::GetBytesPerLine(quint32 bits, quint32 width)
{
    return quint32((quint64(bits) * width + 31) / 32 * 4);
}

// Gives the full table size for the depth, whatever biClrUsed says, and 0 for depths that store
// colours directly. Save sizes the written table by it.
quint16 CRavlinDib::GetColorCount() const
{
    switch (GetBitsPerPixel()) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

qint64 CRavlinDib::GetPalEntries(const BITMAPINFOHEADER& header)
{
    if (header.biClrUsed != 0)
        return header.biClrUsed;
    // A biClrUsed of 0 means the full table for the depth. The shift is done in 64 bits, as 1 <<
    // 32 does not fit an int.
    return header.biBitCount < 32 ? (qint64(1) << header.biBitCount) : (qint64(1) << 32);
}

qint64 CRavlinDib::GetPalEntries() const
{
    return m_aHeader.isEmpty() ? 0 : GetPalEntries(GetInfoHeader());
}

BITMAPINFOHEADER CRavlinDib::GetInfoHeader() const
{
    if (m_aHeader.size() < DIB_INFO_HEADER_SIZE)
        return BITMAPINFOHEADER();
    return BITMAPINFOHEADER::FromBytes(m_aHeader.constData());
}

int CRavlinDib::GetBitsPerPixel() const
{
    return GetInfoHeader().biBitCount;
}

int CRavlinDib::GetWidth() const
{
    return GetInfoHeader().biWidth;
}

int CRavlinDib::GetHeight() const
{
    return GetInfoHeader().biHeight;
}

QSize CRavlinDib::GetBitmapSize() const
{
    return QSize(GetWidth(), GetHeight());
}

// This pointer and the two below point into the blocks and go stale once those are freed or
// replaced.
const uchar* CRavlinDib::GetHeaderPtr() const
{
    return m_aHeader.isEmpty() ? nullptr : reinterpret_cast<const uchar*>(m_aHeader.constData());
}

const uchar* CRavlinDib::GetColorTablePtr() const
{
    return m_aHeader.isEmpty()
        ? nullptr
        : reinterpret_cast<const uchar*>(m_aHeader.constData()) + DIB_INFO_HEADER_SIZE;
}

const uchar* CRavlinDib::GetPixelPtr() const
{
    return m_aPixels.isEmpty() ? nullptr : reinterpret_cast<const uchar*>(m_aPixels.constData());
}

void CRavlinDib::FreeBlocks()
{
    m_aHeader.clear();
    m_aPixels.clear();
    m_pPalette.reset();
}

void CRavlinDib::DestroyBitmap()
{
    FreeBlocks();
    m_Bitmap = QImage();
    m_bPadded = 0;
}

int CRavlinDib::DeleteObject()
{
    DestroyBitmap();
    return 1;
}

QImage CRavlinDib::Detach()
{
    FreeBlocks();
    QImage bitmap = m_Bitmap;
    m_Bitmap = QImage();
    return bitmap;
}

// The way out of a failed read: nothing of the old or the half-read picture remains, and the 0 is
// the caller's result.
int CRavlinDib::Refuse()
{
    FreeBlocks();
    m_Bitmap = QImage();
    return 0;
}

int CRavlinDib::Load(unsigned resourceId)
{
    return LoadBitmapW(resourceId);
}

int CRavlinDib::LoadBitmapW(unsigned resourceId)
{
    return LoadBitmapW(QString::number(resourceId));
}

int CRavlinDib::LoadBitmapW(const QString& resourceName)
{
    const QImage image(ResourcePath(resourceName));
    // A missing resource leaves the present picture in place, as does a path that cannot be
    // opened; a failed Load from a device clears it.
    if (image.isNull())
        return 0;
    return CreateFromBitmap(nullptr, &image);
}

int CRavlinDib::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return Load(&file);
}

int CRavlinDib::Load(QIODevice* file)
{
    FreeBlocks();
    m_Bitmap = QImage();
    if (!file || file->isSequential())
        return Refuse();

    // Every size the header gives is checked against the file before anything is
    // allocated from it, so a damaged or hostile file cannot ask for more than it holds.
    const qint64 start = file->pos();
    // Offsets count from the position at entry, so a bitmap inside a larger stream can be read.
    const qint64 fileLength = file->size() - start;
    char head[DIB_FILE_HEADER_SIZE + DIB_INFO_HEADER_SIZE];
    if (fileLength < qint64(sizeof(head)) || !ReadAt(file, start, 0, head, sizeof(head)))
        return Refuse();
    if (ReadU16(head) != DIB_FILE_TYPE)
        return Refuse(); // not a DIB
    const BITMAPINFOHEADER info = BITMAPINFOHEADER::FromBytes(head + DIB_FILE_HEADER_SIZE);
    if (info.biSize != DIB_INFO_HEADER_SIZE)
        return Refuse(); // OS/2 bitmaps are not read
    const qint64 pixelOffset = ReadU32(head + 10);
    if (pixelOffset > fileLength)
        return Refuse();
    // A negative height would mean rows stored top-down; such files are refused because the code
    // below reads rows as bottom-up.
    if (info.biWidth <= 0 || info.biWidth > DIB_MAX_DIMENSION || info.biHeight <= 0
        || info.biHeight > DIB_MAX_DIMENSION)
        return Refuse();
    if (!IsKnownBitCount(info.biBitCount) || info.biCompression != DIB_BI_RGB)
        return Refuse();
    // The table may not have more colours than the depth can index: 1 << 4 = 16, so a 4-bit header
    // that claims 17 is refused.
    const qint64 colourLimit = info.biBitCount <= 8
        ? qMin<qint64>(qint64(1) << info.biBitCount, DIB_MAX_COLORS)
        : DIB_MAX_COLORS;
    if (qint64(info.biClrUsed) > colourLimit)
        return Refuse();
    // 5 by 3 pixels of 24 bits need 16 * 3 = 48 bytes after pixelOffset. The 64-bit product keeps
    // the comparison below from wrapping.
    const qint64 rowsLength
        = qint64(GetBytesPerLine(info.biBitCount, quint32(info.biWidth))) * info.biHeight;
    if (pixelOffset + rowsLength > fileLength)
        return Refuse();

    // The block has room for the full table area whatever the file holds; bytes the file does not
    // supply stay zero and read as black.
    QByteArray header(DIB_INFO_HEADER_SIZE + DIB_COLOR_TABLE_AREA, '\0');
    std::memcpy(header.data(), head + DIB_FILE_HEADER_SIZE, DIB_INFO_HEADER_SIZE);
    const qint64 tableLength
        = qMin<qint64>(DIB_COLOR_TABLE_AREA, fileLength - qint64(sizeof(head)));
    if (!ReadAt(file, start, sizeof(head), header.data() + DIB_INFO_HEADER_SIZE, tableLength))
        return Refuse();
    QByteArray pixels(rowsLength, '\0');
    if (!ReadAt(file, start, pixelOffset, pixels.data(), rowsLength))
        return Refuse();

    return TakeBlocks(header, pixels);
}

// Takes over both blocks and builds what depends on them. The rows must already be padded, as both
// callers make them. CreatePalette needs the header and MakeBitmapFromBlocks reads m_bPadded, so
// each is set before its use.
int CRavlinDib::TakeBlocks(const QByteArray& header, const QByteArray& pixels)
{
    FreeBlocks();
    m_aHeader = header;
    m_aPixels = pixels;
    CreatePalette();
    m_bPadded = 1;
    m_Bitmap = MakeBitmapFromBlocks();
    return 1;
}

int CRavlinDib::Save(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    return Save(&file);
}

int CRavlinDib::Save(QIODevice* file)
{
    if (!file || m_aHeader.size() < DIB_INFO_HEADER_SIZE)
        return 0;
    PadBits();
    BITMAPINFOHEADER info = GetInfoHeader();
    // Zero is a valid size for uncompressed rows. The change goes into m_aHeader too, so it stays
    // in the object.
    info.biSizeImage = 0;
    info.ToBytes(m_aHeader.data());

    const qint64 colours = GetColorCount();
    const qint64 row = GetBytesPerLine(info.biBitCount, quint32(qMax(0, info.biWidth)));
    const qint64 rowsLength = row * qMax(0, info.biHeight);
    const qint64 pixelOffset = DIB_FILE_HEADER_SIZE + DIB_INFO_HEADER_SIZE + 4 * colours;

    QByteArray out(pixelOffset + rowsLength, '\0');
    qToLittleEndian<quint16>(DIB_FILE_TYPE, out.data());
    qToLittleEndian<quint32>(quint32(pixelOffset + rowsLength), out.data() + 2);
    qToLittleEndian<quint32>(quint32(pixelOffset), out.data() + 10);
    std::memcpy(out.data() + DIB_FILE_HEADER_SIZE, m_aHeader.constData(), DIB_INFO_HEADER_SIZE);
    const qint64 tableLength = qMin<qint64>(4 * colours, m_aHeader.size() - DIB_INFO_HEADER_SIZE);
    std::memcpy(out.data() + DIB_FILE_HEADER_SIZE + DIB_INFO_HEADER_SIZE,
        m_aHeader.constData() + DIB_INFO_HEADER_SIZE, tableLength);
    std::memcpy(out.data() + pixelOffset, m_aPixels.constData(),
        qMin<qint64>(rowsLength, m_aPixels.size()));
    return file->write(out) == out.size() ? 1 : 0;
}

int CRavlinDib::CreateFromBitmap(QPainter* dc, const QImage* bitmap)
{
    Q_UNUSED(dc);
    if (!bitmap || bitmap->isNull())
        return 0;
    const int sourceBits = ImageBitCount(*bitmap);
    // The buffer is sized by targetBits but rows are laid out by bits. A 1-bit picture 10 pixels
    // wide gets 12 bytes a row and uses 4; the spare end stays zero.
    const int targetBits = sourceBits <= 8 ? 8 : 24;
    const int bits = sourceBits <= 8 ? sourceBits : 24;
    const int width = bitmap->width();
    const int height = bitmap->height();
    const int entries = sourceBits == 1 ? 2 : sourceBits == 8 ? 256 : 0;

    // Format_Mono puts the leftmost pixel in the highest bit, as MakeBitmapFromBlocks expects, so
    // Format_MonoLSB sources are reordered.
    const QImage source = sourceBits == 1 ? bitmap->convertToFormat(QImage::Format_Mono)
        : sourceBits == 8                 ? *bitmap
                                          : bitmap->convertToFormat(QImage::Format_RGB32);
    QByteArray pixels(qint64(GetBytesPerLine(targetBits, width)) * height, '\0');
    QByteArray header(DIB_INFO_HEADER_SIZE + 4 * entries, '\0');

    BITMAPINFOHEADER info;
    info.biSize = DIB_INFO_HEADER_SIZE;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = quint16(bits);
    info.biCompression = DIB_BI_RGB;
    info.biSizeImage = GetBytesPerLine(sourceBits, width) * quint32(height);
    info.ToBytes(header.data());

    const QList<QRgb> table = source.colorTable();
    for (int i = 0; i < entries && i < table.size(); ++i) {
        uchar* entry = reinterpret_cast<uchar*>(header.data()) + DIB_INFO_HEADER_SIZE + 4 * i;
        // Table entries are stored blue, green, red; the fourth byte stays zero.
        entry[0] = uchar(qBlue(table[i]));
        entry[1] = uchar(qGreen(table[i]));
        entry[2] = uchar(qRed(table[i]));
    }
    const qint64 row = GetBytesPerLine(bits, width);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up: with height 3, row 0 of the picture goes to position 2.
        uchar* out = reinterpret_cast<uchar*>(pixels.data()) + row * (height - 1 - y);
        const uchar* in = source.constScanLine(y);
        if (bits == 24) {
            const QRgb* line = reinterpret_cast<const QRgb*>(in);
            for (int x = 0; x < width; ++x) {
                out[3 * x] = uchar(qBlue(line[x]));
                out[3 * x + 1] = uchar(qGreen(line[x]));
                out[3 * x + 2] = uchar(qRed(line[x]));
            }
        } else {
            std::memcpy(out, in, LastByte(bits, width));
        }
    }

    return TakeBlocks(header, pixels);
}

int CRavlinDib::Attach(const QImage& bitmap)
{
    return CreateFromBitmap(nullptr, &bitmap);
}

int CRavlinDib::CreatePalette()
{
    m_pPalette.reset();
    if (m_aHeader.isEmpty() || GetBitsPerPixel() > 8)
        return 0;
    const qint64 available = (m_aHeader.size() - DIB_INFO_HEADER_SIZE) / 4;
    // Limited three ways: by the header's count, by DIB_MAX_COLORS and by the entries the block
    // has room for, which are 2 for a 1-bit picture from CreateFromBitmap.
    const qint64 entries = qMin<qint64>(qMin<qint64>(GetPalEntries(), DIB_MAX_COLORS), available);
    auto palette = std::make_unique<QList<QRgb>>();
    for (int i = 0; i < entries; ++i)
        palette->append(TableColor(i));
    m_pPalette = std::move(palette);
    return 1;
}

void CRavlinDib::ClearPalette()
{
    m_pPalette.reset();
}

// Spreads packed rows to 4-byte units in place. UnPadBits does not shrink m_aPixels, so the room
// is still there; a block that is too small gives 0 and stays packed.
int CRavlinDib::PadBits()
{
    if (m_bPadded || m_aHeader.isEmpty())
        return 1;
    const qint64 packed = LastByte(GetBitsPerPixel(), quint32(qMax(0, GetWidth())));
    const qint64 padded = GetBytesPerLine(GetBitsPerPixel(), quint32(qMax(0, GetWidth())));
    const qint64 height = qMax(0, GetHeight());
    if (packed == padded) {
        m_bPadded = 1;
        return 1;
    }
    if (m_aPixels.size() < padded * height)
        return 0;
    char* pixels = m_aPixels.data();
    // From the last row back, since each row moves to a higher offset: with 15 packed and 16
    // padded bytes row 2 goes from 30 to 32, and going forward would overwrite rows not yet moved.
    for (qint64 i = height - 1; i >= 0; --i) {
        if (i > 0)
            std::memmove(pixels + i * padded, pixels + i * packed, packed);
        // The pad bytes reach files: no leftovers of the packed rows stay in them.
        std::memset(pixels + i * padded + packed, 0, padded - packed);
    }
    m_bPadded = 1;
    return 1;
}

int CRavlinDib::UnPadBits()
{
    if (!m_bPadded || m_aHeader.isEmpty())
        return 1;
    const qint64 packed = LastByte(GetBitsPerPixel(), quint32(qMax(0, GetWidth())));
    const qint64 padded = GetBytesPerLine(GetBitsPerPixel(), quint32(qMax(0, GetWidth())));
    char* pixels = m_aPixels.data();
    // Rows move to lower offsets here, so the order is first to last. Row 0 is already in place.
    for (qint64 i = 1; i < qMax(0, GetHeight()) && packed != padded; ++i)
        std::memmove(pixels + i * packed, pixels + i * padded, packed);
    m_bPadded = 0;
    return 1;
}

// An index outside the block gives black, so a pixel value beyond the table cannot read past it.
QRgb CRavlinDib::TableColor(int index) const
{
    const qint64 offset = DIB_INFO_HEADER_SIZE + 4 * qint64(index);
    if (index < 0 || offset + 4 > m_aHeader.size())
        return qRgb(0, 0, 0);
    const uchar* entry = reinterpret_cast<const uchar*>(m_aHeader.constData()) + offset;
    return qRgb(entry[2], entry[1], entry[0]);
}

QImage CRavlinDib::MakeBitmapFromBlocks() const
{
    const int bits = GetBitsPerPixel();
    const int width = GetWidth();
    const int height = GetHeight();
    if (width <= 0 || height <= 0 || !IsKnownBitCount(bits))
        return QImage();
    const qint64 row = m_bPadded ? GetBytesPerLine(bits, width) : LastByte(bits, width);
    if (m_aPixels.size() < row * height)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    const uchar* pixels = reinterpret_cast<const uchar*>(m_aPixels.constData());
    for (int y = 0; y < height; ++y) {
        const uchar* in = pixels + row * (height - 1 - y);
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 is bit 7 - 2 = 5 of byte 1.
                out[x] = TableColor((in[x / 8] >> (7 - x % 8)) & 0x1);
                break;
            case 4:
                out[x] = TableColor((in[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
                break;
            case 8:
                out[x] = TableColor(in[x]);
                break;
            case 16: {
                // Five bits each for red, green and blue, widened to eight by repeating the top
                // bits: 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132, so full intensity stays
                // full.
                const int value = in[2 * x] | (in[2 * x + 1] << 8);
                const int red = (value >> 10) & 0x1F;
                const int green = (value >> 5) & 0x1F;
                const int blue = value & 0x1F;
                out[x] = qRgb((red << 3) | (red >> 2), (green << 3) | (green >> 2),
                    (blue << 3) | (blue >> 2));
                break;
            }
            case 24:
                out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
                break;
            default:
                out[x] = qRgb(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
                break;
            }
        }
    }
    return image;
}

int CRavlinDib::Draw(QPainter& dc, const QRect* destination, const QRect* source)
{
    return Draw(&dc, destination ? *destination : QRect(), source ? *source : QRect());
}

// An empty destination means the clip box and an empty source the whole bitmap. The result tells
// whether there was a picture and a known m_nType, not whether any pixel was drawn.
int CRavlinDib::Draw(QPainter* dc, const QRect& destination, const QRect& source)
{
    if (!dc || m_Bitmap.isNull() || m_aHeader.isEmpty())
        return 0;
    const QRect target = destination.isEmpty() ? DrawingTools::ClipBox(dc) : destination;
    const QRect part = source.isEmpty() ? QRect(0, 0, GetWidth(), GetHeight()) : source;
    switch (m_nType) {
    case DIB_DRAW_NORMAL:
        DrawNormal(dc, target, part);
        return 1;
    case DIB_DRAW_TILED:
        DrawTiled(dc, target, part);
        return 1;
    case DIB_DRAW_STRETCHED:
        DrawStretched(dc, target, part);
        return 1;
    default:
        return 0;
    }
}

int CRavlinDib::DrawNormal(QPainter* dc, const QRect& destination, const QRect& source)
{
    if (!dc || m_Bitmap.isNull())
        return 0;
    // Unscaled: the destination's size limits what is copied from the source's corner.
    const QRect part = QRect(source.topLeft(), destination.size()) & m_Bitmap.rect();
    if (part.isEmpty())
        return 1;
    // When the source starts outside the picture the target moves by the part cut off: a source x
    // of -5 shifts the drawing 5 to the right.
    dc->drawImage(destination.topLeft() + (part.topLeft() - source.topLeft()), m_Bitmap, part);
    return 1;
}

int CRavlinDib::DrawTiled(QPainter* dc, const QRect& destination, const QRect& source)
{
    // An empty source has to stop here, as its width and height are the steps of the loops.
    if (!dc || m_Bitmap.isNull() || source.isEmpty())
        return 0;
    const int right = DrawingTools::Right(destination);
    const int bottom = DrawingTools::Bottom(destination);
    for (int y = destination.y(); y < bottom; y += source.height()) {
        for (int x = destination.x(); x < right; x += source.width()) {
            // Tiles at the far edges are cut: a width of 100 with a 30 wide source gives tiles at
            // 0, 30, 60 and 90, the last 10 wide.
            const QRect tile(
                x, y, qMin(source.width(), right - x), qMin(source.height(), bottom - y));
            DrawNormal(dc, tile, source);
        }
    }
    return 1;
}

int CRavlinDib::DrawStretched(QPainter* dc, const QRect& destination, const QRect& source)
{
    if (!dc || m_Bitmap.isNull())
        return 0;
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->drawImage(QRectF(destination), m_Bitmap, QRectF(source));
    dc->restore();
    return 1;
}

// Draws unscaled, leaving out pixels of the given colour. An all-zero rectangle stands for the
// clip box or the whole picture, and having nothing to draw still returns 1.
int CRavlinDib::DrawTransparent(
    QPainter* dc, COLORREF transparent, const QRect& destination, const QRect& source)
{
    if (!dc || m_Bitmap.isNull())
        return 1;
    const QRect target
        = DrawingTools::IsAllZero(destination) ? DrawingTools::ClipBox(dc) : destination;
    const QRect whole = DrawingTools::IsAllZero(source) ? m_Bitmap.rect() : source;
    const QRect part = QRect(whole.topLeft(), target.size()) & m_Bitmap.rect();
    if (part.isEmpty())
        return 1;
    QImage image = m_Bitmap.copy(part).convertToFormat(QImage::Format_ARGB32);
    // COLORREF has red in its lowest byte and QRgb has blue there, so the colour is rebuilt by
    // component.
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & RGB_MASK) == (key & RGB_MASK))
                line[x] = 0;
        }
    }
    dc->drawImage(target.topLeft() + (part.topLeft() - whole.topLeft()), image);
    return 1;
}
