/*
 * Turns a picture into the bytes of a GIF. A first pass maps each pixel to a palette index and
 * gives up when the palette is full; only then are the header, colour table and image descriptor
 * written. The indexes then go through CodeWriter, which holds the packed codes until Finish cuts
 * them into sub-blocks, so Finish must come once, after the last Put.
 */
#include "GifWriter.h"

#include <QHash>
#include <vector>

namespace {

// Low byte first, as GIF stores its 16-bit numbers: 300 becomes 0x2C, 0x01.
void PutWord(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Packs variable-width codes least significant bit first into sub-blocks of 255 bytes.
class CodeWriter {
public:
    // The code must fit in width, or its extra bits would spoil the next one. Fewer than 8 bits
    // wait between calls: putting 256 at 9 bits emits 0x00 and keeps a single 1 bit; 257 after it
    // emits 0x03 and keeps two bits.
    void Put(unsigned code, int width)
    {
        m_nBits |= code << m_nCount;
        m_nCount += width;
        while (m_nCount >= 8) {
            m_aBytes.push_back(char(m_nBits & 0xFF));
            m_nBits >>= 8;
            m_nCount -= 8;
        }
    }
    // Zero bits pad the last byte. 600 bytes give blocks of 255, 255 and 90, each behind its
    // length, and a zero length ends the list.
    void Finish(QByteArray& out)
    {
        if (m_nCount > 0)
            m_aBytes.push_back(char(m_nBits & 0xFF));
        for (size_t at = 0; at < m_aBytes.size(); at += 255) {
            const size_t size = std::min<size_t>(255, m_aBytes.size() - at);
            out.append(char(size));
            out.append(m_aBytes.data() + at, qsizetype(size));
        }
        out.append('\0');
    }

private:
    std::vector<char> m_aBytes;
    unsigned m_nBits = 0;
    int m_nCount = 0;
};

} // namespace

QByteArray EncodeGif(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // Palette entry 0 is transparent; the picture's colours follow in order of first use.
    QHash<QRgb, int> indexOf;
    std::vector<QRgb> palette { 0 };
    std::vector<unsigned char> pixels;
    pixels.reserve(size_t(image.width()) * size_t(image.height()));
    bool transparent = false;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 128) {
                transparent = true;
                pixels.push_back(0);
                continue;
            }
            // Shades that differ only in opacity share one palette entry.
            const QRgb colour = line[x] | 0xFF000000u;
            auto found = indexOf.constFind(colour);
            if (found == indexOf.constEnd()) {
                if (palette.size() == 256)
                    return {};
                found = indexOf.insert(colour, int(palette.size()));
                palette.push_back(colour);
            }
            pixels.push_back((unsigned char)found.value());
        }
    }

    QByteArray out("GIF89a");
    PutWord(out, image.width());
    PutWord(out, image.height());
    out.append(char(0xF7)); // a global table of 256 colours, 8 bits per channel
    out.append('\0');
    out.append('\0');
    // The header promises 256 entries, so the unused ones are filled with black.
    for (int entry = 0; entry < 256; ++entry) {
        const QRgb colour = entry < int(palette.size()) ? palette[size_t(entry)] : 0;
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    if (transparent) {
        out.append("\x21\xF9\x04\x01", 4); // graphic control: index 0 is transparent
        PutWord(out, 0);
        out.append('\0');
        out.append('\0');
    }
    out.append(',');
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, image.width());
    PutWord(out, image.height());
    out.append('\0');

    constexpr unsigned ClearCode = 256;
    constexpr unsigned EndCode = 257;
    out.append(char(8)); // minimum code size
    CodeWriter codes;
    int sinceClear = 0;
    codes.Put(ClearCode, 9);
    for (unsigned char pixel : pixels) {
        // The decoder adds a table entry for each code after the first; clearing before it
        // would need 10 bits keeps every code 9 bits wide.
        if (sinceClear == 254) {
            // 254 pixels add 253 entries, codes 258 to 510; one more would take 511 and widen the
            // next code.
            codes.Put(ClearCode, 9);
            sinceClear = 0;
        }
        codes.Put(pixel, 9);
        ++sinceClear;
    }
    codes.Put(EndCode, 9);
    codes.Finish(out);
    out.append(';');
    return out;
}
