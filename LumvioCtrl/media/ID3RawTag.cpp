/*
 * Reads ID3v2 tags of versions 2.2 to 2.4 into a list of raw frames, reads and edits the fixed
 * ID3v1 block at the end of a file, and detects a Lyrics3 marker. For version 2, Read fetches the
 * bytes and Parse checks the header, then ParseBody walks the body and ParseFrame splits off one
 * frame at a time. Problems are recorded in m_bDamaged instead of being thrown, and frames found
 * before the damage stay in the list. Text is decoded only on request, by FrameDescription and
 * FrameText. The version 1 setters change only the bytes in memory.
 */
#include "ID3RawTag.h"

#include "MediaConstants.h"

#include <QIODevice>
#include <QStringDecoder>

using namespace MediaConstants;

namespace {

constexpr quint8 TagFlagUnsync = 0x80;
constexpr quint8 TagFlagExtended = 0x40;
constexpr quint8 TagFlagFooter = 0x10;
// Header flag bits each version defines; Parse refuses a tag with others set, as its layout could
// not be known.
constexpr quint8 TagFlagsV2Known = 0xC0;
constexpr quint8 TagFlagsV3Known = 0xE0;
constexpr quint8 TagFlagsV4Known = 0xF0;
constexpr int FooterSize = 10;
constexpr int V22FrameHeaderSize = 6;
constexpr int FrameHeaderSize = 10;

// Frame format flags (second flag byte).
constexpr quint8 V3FlagCompressed = 0x80;
constexpr quint8 V3FlagEncrypted = 0x40;
constexpr quint8 V3FlagGrouped = 0x20;
// The same bit means different things by version: 0x40 is encryption in 2.3 but grouping in 2.4.
// Test these only after looking at m_nMajor.
constexpr quint8 V4FlagGrouped = 0x40;
constexpr quint8 V4FlagCompressed = 0x08;
constexpr quint8 V4FlagEncrypted = 0x04;
constexpr quint8 V4FlagUnsync = 0x02;
constexpr quint8 V4FlagDataLength = 0x01;

// The values are those stored in the frames. ParseFrame relies on EncUtf8 being the highest.
enum : quint8 { EncLatin1 = 0, EncUtf16 = 1, EncUtf16BE = 2, EncUtf8 = 3 };

// Version 1 field offsets.
constexpr int V1TitleOffset = 3;
constexpr int V1ArtistOffset = 33;
constexpr int V1AlbumOffset = 63;
constexpr int V1YearOffset = 93;
constexpr int V1CommentOffset = 97;
// Version 1.1 takes the last two of the comment's 30 bytes: a zero at 125 and the track number at
// 126.
constexpr int V1TrackMarkerOffset = 125;
constexpr int V1TrackOffset = 126;
constexpr int V1GenreOffset = 127;

// The position is the genre number stored in files, so entries must not be moved or removed.
// SetGenre trims names before comparing, which covers the entry with a trailing space.
const char* const GenreNames[ID3v1GenreCount] = { "Blues", "Classic Rock", "Country", "Dance",
    "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop",
    "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska", "Death Metal",
    "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion",
    "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic",
    "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic",
    "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro",
    "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango",
    "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet",
    "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass",
    "Club-House", "Hardcore", "Terror", "Indie", "Britpop", "Negerpunk", "Polsk Punk", "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock ", "Merengue", "Salsa", "Trash Metal", "Anime", "JPop", "Synthpop" };

// Version 2.2 ids of the frames this system reads and writes.
const struct {
    const char* v22;
    const char* v23;
} V22FrameIds[] = { { "TT2", "TIT2" }, { "TP1", "TPE1" }, { "TAL", "TALB" }, { "COM", "COMM" },
    { "TRK", "TRCK" }, { "TYE", "TYER" }, { "TOF", "TOFN" }, { "TCM", "TCOM" }, { "TCR", "TCOP" },
    { "TEN", "TENC" }, { "TOA", "TOPE" }, { "WXX", "WXXX" }, { "TCO", "TCON" }, { "TPB", "TPUB" },
    { "TLA", "TLAN" } };

// The caller makes sure that count bytes, at most 4, exist from pos on. Bytes 00 01 02 give 258.
quint32 BigEndian(const QByteArray& bytes, qint64 pos, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | quint8(bytes[pos + i]);
    return value;
}

// A sync-safe integer keeps bit 7 of every byte clear; false when one is set.
bool ReadSyncSafe(const QByteArray& bytes, qint64 pos, quint32* value)
{
    *value = 0;
    // Seven bits come from each byte, the highest first: 00 00 02 01 gives 2 * 128 + 1 = 257.
    for (int i = 0; i < 4; ++i) {
        const quint8 byte = quint8(bytes[pos + i]);
        if (byte & 0x80)
            return false;
        *value = (*value << 7) | byte;
    }
    return true;
}

// Undoes the zero byte that writers insert after 0xFF so that tag data does not look like an audio
// sync. Exactly one zero is dropped per 0xFF: FF 00 00 becomes FF 00, and FF 00 E0 becomes FF E0.
QByteArray RemoveUnsync(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out.append(bytes[i]);
        if (quint8(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0)
            ++i;
    }
    return out;
}

bool IsFrameIdChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool AllZero(const QByteArray& bytes, qint64 from)
{
    for (qint64 i = from; i < bytes.size(); ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// For these frames the first content byte tells the encoding; for others it may be plain data and
// must not be judged as one.
bool HasEncodingByte(const QByteArray& id)
{
    return (id.startsWith('T') || id == "COMM" || id == "WXXX");
}

bool IsTwoByteEncoding(quint8 encoding)
{
    return encoding == EncUtf16 || encoding == EncUtf16BE;
}

// Length of a string ending at a terminator of the encoding (or at the end).
qsizetype TerminatedLength(const QByteArray& bytes, qsizetype from, quint8 encoding)
{
    if (!IsTwoByteEncoding(encoding)) {
        const qsizetype end = bytes.indexOf('\0', from);
        return (end < 0 ? bytes.size() : end) - from;
    }
    // Stepping by whole characters keeps two zeros of neighbouring characters from passing as a
    // terminator: in 41 00 00 01 the zeros at 1 and 2 belong to different characters.
    for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0)
            return i - from;
    }
    return bytes.size() - from;
}

qsizetype TerminatorSize(quint8 encoding)
{
    return IsTwoByteEncoding(encoding) ? 2 : 1;
}

// A byte order mark wins over the default and is removed. FF FE 41 00 gives "A" whichever default
// is passed.
QString DecodeUtf16(const QByteArray& bytes, bool bigEndianDefault)
{
    QByteArray data = bytes;
    bool bigEndian = bigEndianDefault;
    if (data.size() >= 2 && quint8(data[0]) == 0xFF && quint8(data[1]) == 0xFE) {
        bigEndian = false;
        data.remove(0, 2);
    } else if (data.size() >= 2 && quint8(data[0]) == 0xFE && quint8(data[1]) == 0xFF) {
        bigEndian = true;
        data.remove(0, 2);
    }
    QString text;
    text.reserve(data.size() / 2);
    // An odd last byte is ignored. Surrogate pairs need no care, as QString holds UTF-16 units
    // too.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const quint8 a = quint8(data[i]);
        const quint8 b = quint8(data[i + 1]);
        text.append(QChar(bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a)));
    }
    return text;
}

// Decodes one string of a frame exactly as declared (ISO-8859-1 taken literally).
QString DecodeDeclared(const QByteArray& bytes, quint8 encoding)
{
    switch (encoding) {
    case EncLatin1:
        return QString::fromLatin1(bytes);
    case EncUtf16:
        return DecodeUtf16(bytes, false);
    case EncUtf16BE:
        return DecodeUtf16(bytes, true);
    default:
        return QString::fromUtf8(bytes);
    }
}

QString DecodeText(const QByteArray& bytes, quint8 encoding)
{
    // Text declared as ISO-8859-1 may really be UTF-8, so displayed text gets the check that
    // DecodeDeclared leaves out.
    if (encoding == EncLatin1)
        return DecodeLatin1OrUtf8(bytes);
    return DecodeDeclared(bytes, encoding);
}

} // namespace

QString ID3v1GenreName(int genre)
{
    if (genre < 0 || genre >= ID3v1GenreCount)
        return QString();
    return QString::fromLatin1(GenreNames[genre]);
}

// Tells the two encodings apart by validity: C3 A9 is well-formed UTF-8 and gives one character,
// while a lone E9 is not and is read as ISO-8859-1. Pure ASCII is the same in both and skips the
// test.
QString DecodeLatin1OrUtf8(const QByteArray& bytes)
{
    bool multiByte = false;
    for (char c : bytes) {
        if (quint8(c) >= 0x80) {
            multiByte = true;
            break;
        }
    }
    if (!multiByte)
        return QString::fromLatin1(bytes);
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to the QString, so hasError means something only after
    // this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// The reverse of ReadSyncSafe: 257 becomes 00 00 02 01. Four times seven bits hold values below
// 2^28; higher bits are dropped.
QByteArray ID3RawTag::SyncSafe(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 3; i >= 0; --i) {
        bytes[i] = char(value & 0x7F);
        value >>= 7;
    }
    return bytes;
}

ID3RawTag ID3RawTag::Read(QIODevice& device, qint64 fileSize)
{
    if (!device.seek(0))
        return ID3RawTag();
    const QByteArray header = device.read(ID3v2HeaderSize);
    if (!header.startsWith("ID3"))
        return ID3RawTag();
    quint32 size = 0;
    // A short or malformed header still goes to Parse, so that the result says "present but
    // damaged" and not "no tag".
    if (header.size() < ID3v2HeaderSize || !ReadSyncSafe(header, 6, &size))
        return Parse(header, fileSize);
    // Room for a footer is asked for whatever the version; Parse cuts the body by the declared
    // size, so surplus bytes do no harm. The limit keeps a false size from requesting more than
    // the file holds.
    const qint64 wanted = qMin<qint64>(qint64(size) + FooterSize, fileSize - ID3v2HeaderSize);
    return Parse(header + device.read(qMax<qint64>(wanted, 0)), fileSize);
}

ID3RawTag ID3RawTag::Parse(const QByteArray& tag, qint64 fileSize)
{
    ID3RawTag raw;
    if (!tag.startsWith("ID3"))
        return raw;
    raw.m_bPresent = true;
    // Damaged until the header has passed every check, so each early return below reports a tag
    // that is there but unusable.
    raw.m_bDamaged = true;
    if (tag.size() < ID3v2HeaderSize)
        return raw;
    const int major = quint8(tag[3]);
    const quint8 minor = quint8(tag[4]);
    const quint8 flags = quint8(tag[5]);
    quint32 size = 0;
    if (major < 2 || major > 4 || minor == 0xFF || !ReadSyncSafe(tag, 6, &size))
        return raw;
    const quint8 known = major == 2 ? TagFlagsV2Known
        : major == 3                ? TagFlagsV3Known
                                    : TagFlagsV4Known;
    if (flags & ~known)
        return raw;
    // Version 2.2 used this flag for a compression nobody defined.
    if (major == 2 && (flags & TagFlagExtended))
        return raw;
    raw.m_nMajor = major;
    // Set before the length check, so the declared extent is known even for a tag that is cut
    // short. A size of 257 gives 267 bytes, or 277 with a footer.
    raw.m_nTotalSize = qint64(ID3v2HeaderSize) + size;
    if (major == 4 && (flags & TagFlagFooter))
        raw.m_nTotalSize += FooterSize;
    if (raw.m_nTotalSize > fileSize || raw.m_nTotalSize > tag.size())
        return raw;
    QByteArray body = tag.mid(ID3v2HeaderSize, size);
    // Before version 2.4 the scheme covers the whole body, and frame sizes count the bytes after
    // its removal, so it must be undone before frames are split. In 2.4 ParseFrame does it frame
    // by frame.
    if (major < 4 && (flags & TagFlagUnsync))
        body = RemoveUnsync(body);
    raw.m_bDamaged = false;
    raw.ParseBody(body, flags);
    return raw;
}

void ID3RawTag::ParseBody(const QByteArray& body, quint8 flags)
{
    qint64 pos = 0;
    if (flags & TagFlagExtended) {
        if (body.size() < 4) {
            m_bDamaged = true;
            return;
        }
        quint32 extSize = 0;
        // Version 2.3 does not count the size field's own 4 bytes, so 6 puts the first frame at 10
        // and 10 puts it at 14. Version 2.4 counts them, so there the size is the position itself.
        if (m_nMajor == 3) {
            extSize = BigEndian(body, 0, 4);
            pos = 4 + qint64(extSize);
            if (extSize != 6 && extSize != 10)
                m_bDamaged = true;
        } else {
            if (!ReadSyncSafe(body, 0, &extSize) || extSize < 6)
                m_bDamaged = true;
            pos = extSize;
        }
        if (m_bDamaged || pos > body.size()) {
            m_bDamaged = true;
            return;
        }
    }
    const int headerSize = m_nMajor == 2 ? V22FrameHeaderSize : FrameHeaderSize;
    while (pos < body.size()) {
        // A zero cannot start a frame id, so it marks the end of the frames, as does a rest too
        // short for a frame header.
        if (body[pos] == 0 || body.size() - pos < headerSize) {
            // What follows the frames is padding, and padding is zeros.
            if (!AllZero(body, pos))
                m_bDamaged = true;
            return;
        }
        // A successful call moves pos past the frame. After a failure the start of the next frame
        // is unknown, so the walk ends.
        if (!ParseFrame(body, &pos)) {
            m_bDamaged = true;
            return;
        }
    }
}

// ParseBody has already checked that a full frame header fits at pos. False means damage, and no
// frame is added then.
bool ID3RawTag::ParseFrame(const QByteArray& body, qint64* pos)
{
    const qint64 start = *pos;
    const int idSize = m_nMajor == 2 ? 3 : 4;
    const int headerSize = m_nMajor == 2 ? V22FrameHeaderSize : FrameHeaderSize;
    QByteArray id = body.mid(start, idSize);
    for (char c : id) {
        if (!IsFrameIdChar(c))
            return false;
    }
    quint32 size = 0;
    if (m_nMajor == 2)
        size = BigEndian(body, start + 3, 3);
    else if (m_nMajor == 3)
        size = BigEndian(body, start + 4, 4);
    else if (!ReadSyncSafe(body, start + 4, &size))
        return false;
    // Compared with the bytes left instead of adding to start, in 64 bits, so a huge size cannot
    // wrap. A size of zero passes and gives an empty content.
    if (qint64(size) > body.size() - start - headerSize)
        return false;

    ID3RawFrame frame;
    // Keeps the frame with its header, a 2.2 frame with its three-letter id, while sId and
    // aContent below hold the converted forms used for lookup and decoding.
    frame.aStored = body.mid(start, headerSize + size);
    QByteArray content = body.mid(start + headerSize, size);
    *pos = start + headerSize + size;

    if (m_nMajor == 2) {
        // Lookups then work with the four-letter ids for every version. An id that is not in the
        // table keeps its three letters.
        for (const auto& ids : V22FrameIds) {
            if (id == ids.v22)
                id = ids.v23;
        }
    } else {
        // The second flag byte, after 4 bytes of id, 4 of size and the first flag byte.
        const quint8 format = quint8(body[start + 9]);
        if (m_nMajor == 3) {
            frame.bReadable = !(format & (V3FlagCompressed | V3FlagEncrypted));
            content.remove(0, (format & V3FlagGrouped) ? 1 : 0);
        } else {
            frame.bReadable = !(format & (V4FlagCompressed | V4FlagEncrypted));
            const int extra
                = ((format & V4FlagGrouped) ? 1 : 0) + ((format & V4FlagDataLength) ? 4 : 0);
            // Group and data length bytes stand before the real content; with both flags set, 5
            // bytes go. Left in, the first of them would be taken for the encoding.
            content.remove(0, extra);
            if (format & V4FlagUnsync)
                content = RemoveUnsync(content);
        }
    }
    frame.sId = id;
    frame.aContent = content;
    // A text frame whose encoding byte no version defines is read by nobody alike.
    if (frame.bReadable && HasEncodingByte(id) && !content.isEmpty()
        && quint8(content[0]) > EncUtf8)
        return false;
    m_aFrames.append(frame);
    return true;
}

// The first match wins, readable or not. The pointer leads into m_aFrames and is valid only while
// that list is unchanged.
const ID3RawFrame* ID3RawTag::Find(const QByteArray& id) const
{
    for (const ID3RawFrame& frame : m_aFrames) {
        if (frame.sId == id)
            return &frame;
    }
    return nullptr;
}

// A tag may hold several comments told apart by description; the one with an empty description is
// taken as the general comment.
const ID3RawFrame* ID3RawTag::FindPlainComment() const
{
    for (const ID3RawFrame& frame : m_aFrames) {
        QString desc;
        if (frame.sId == "COMM" && FrameDescription(frame, nullptr, &desc) && desc.isEmpty())
            return &frame;
    }
    return nullptr;
}

const ID3RawFrame* ID3RawTag::FindComment() const
{
    const ID3RawFrame* plain = FindPlainComment();
    // With no plain comment, the first COMM of any kind is taken. It may be unreadable, which
    // FrameText then reports.
    return plain ? plain : Find("COMM");
}

bool ID3RawTag::FrameDescription(const ID3RawFrame& frame, QByteArray* language, QString* desc)
{
    const QByteArray& c = frame.aContent;
    if (!frame.bReadable || c.isEmpty())
        return false;
    const quint8 encoding = quint8(c[0]);
    qsizetype from = 1;
    if (frame.sId == "COMM") {
        if (c.size() < 4)
            return false;
        if (language)
            *language = c.mid(1, 3);
        // A COMM content is the encoding, 3 bytes of language, the description with its
        // terminator, then the text. The other frames have no language, and the language output
        // stays untouched for them.
        from = 4;
    }
    const qsizetype length = TerminatedLength(c, from, encoding);
    *desc = DecodeDeclared(c.mid(from, length), encoding);
    return true;
}

// Returns false, with text untouched, for a compressed, encrypted, empty or too short frame; an
// empty string with true is a real, empty value.
bool ID3RawTag::FrameText(const ID3RawFrame& frame, QString* text)
{
    const QByteArray& c = frame.aContent;
    if (!frame.bReadable || c.isEmpty())
        return false;
    const quint8 encoding = quint8(c[0]);
    qsizetype from = 1;
    if (frame.sId == "COMM" || frame.sId == "WXXX") {
        from = frame.sId == "COMM" ? 4 : 1;
        if (c.size() < from)
            return false;
        // Steps over the description: in 00 "eng" 00 "Hi" it starts at 4 with length 0, and the
        // terminator moves the text to 5.
        from += TerminatedLength(c, from, encoding);
        // Without a terminator this stays at the end of the content, and the text comes out empty.
        from = qMin(c.size(), from + TerminatorSize(encoding));
    }
    if (frame.sId == "WXXX") {
        // The link itself is always ISO-8859-1.
        const qsizetype length = TerminatedLength(c, from, EncLatin1);
        *text = DecodeLatin1OrUtf8(c.mid(from, length));
        return true;
    }
    // Of several values (version 2.4), the first.
    const qsizetype length = TerminatedLength(c, from, encoding);
    *text = DecodeText(c.mid(from, length), encoding);
    return true;
}

ID3v1RawTag ID3v1RawTag::Read(QIODevice& device, qint64 fileSize)
{
    ID3v1RawTag tag;
    if (fileSize < ID3v1TagSize || !device.seek(fileSize - ID3v1TagSize))
        return tag;
    const QByteArray bytes = device.read(ID3v1TagSize);
    // Anything but a full block starting with "TAG" leaves m_aBytes empty.
    if (bytes.size() == ID3v1TagSize && bytes.startsWith("TAG"))
        tag.m_aBytes = bytes;
    return tag;
}

// A field that fills its whole width has no terminating zero and is taken in full. Trailing spaces
// are kept.
QString ID3v1RawTag::Field(int offset, int size) const
{
    if (!IsPresent())
        return QString();
    QByteArray field = m_aBytes.mid(offset, size);
    const qsizetype end = field.indexOf('\0');
    if (end >= 0)
        field.truncate(end);
    return DecodeLatin1OrUtf8(field);
}

void ID3v1RawTag::SetField(int offset, int size, const QString& text)
{
    if (!IsPresent())
        return;
    // ISO-8859-1 only: what does not fit becomes "?".
    QByteArray field(size, '\0');
    for (int i = 0; i < text.size() && i < size; ++i) {
        const char16_t c = text[i].unicode();
        field[i] = c <= 0xFF ? char(c) : '?';
    }
    m_aBytes.replace(offset, size, field);
}

QString ID3v1RawTag::Title() const
{
    return Field(V1TitleOffset, ID3v1TitleSize);
}
QString ID3v1RawTag::Artist() const
{
    return Field(V1ArtistOffset, ID3v1ArtistSize);
}
QString ID3v1RawTag::Album() const
{
    return Field(V1AlbumOffset, ID3v1AlbumSize);
}
QString ID3v1RawTag::Year() const
{
    return Field(V1YearOffset, ID3v1YearSize);
}

QString ID3v1RawTag::Comment() const
{
    return Field(V1CommentOffset, HasTrack() ? ID3v1CommentSize - 2 : ID3v1CommentSize);
}

// Both bytes matter: a 30-character comment has a non-zero byte at 125, and a short zero-padded
// comment has zero at 126 too. In neither case is there a track.
bool ID3v1RawTag::HasTrack() const
{
    return IsPresent() && m_aBytes[V1TrackMarkerOffset] == 0 && m_aBytes[V1TrackOffset] != 0;
}

QString ID3v1RawTag::Track() const
{
    if (!HasTrack())
        return QString();
    // Read as unsigned, so track 200 does not turn negative.
    return QString::number(quint8(m_aBytes[V1TrackOffset]));
}

int ID3v1RawTag::GenreByte() const
{
    return IsPresent() ? quint8(m_aBytes[V1GenreOffset]) : ID3v1NoGenre;
}

QString ID3v1RawTag::Genre() const
{
    const int genre = GenreByte();
    if (genre == ID3v1NoGenre)
        return QString();
    if (genre < ID3v1GenreCount)
        return ID3v1GenreName(genre);
    // A number beyond the known names is shown as digits instead of being hidden.
    return QString::number(genre);
}

void ID3v1RawTag::SetTitle(const QString& text)
{
    SetField(V1TitleOffset, ID3v1TitleSize, text);
}
void ID3v1RawTag::SetArtist(const QString& text)
{
    SetField(V1ArtistOffset, ID3v1ArtistSize, text);
}
void ID3v1RawTag::SetAlbum(const QString& text)
{
    SetField(V1AlbumOffset, ID3v1AlbumSize, text);
}

void ID3v1RawTag::SetComment(const QString& text)
{
    // A version 1.1 tag keeps its track number behind the shortened comment.
    SetField(V1CommentOffset, HasTrack() ? ID3v1CommentSize - 2 : ID3v1CommentSize, text);
}

void ID3v1RawTag::SetYear(const QString& text)
{
    SetField(V1YearOffset, ID3v1YearSize, text);
}

// Accepts a name in any letter case or a number in brackets: "rock" and "(17)" both store 17.
// Empty text stores the "no genre" value, and anything unknown, such as "(200)", becomes
// ID3v1OtherGenre.
void ID3v1RawTag::SetGenre(const QString& text)
{
    if (!IsPresent())
        return;
    const QString name = text.trimmed();
    int genre = name.isEmpty() ? ID3v1NoGenre : ID3v1OtherGenre;
    if (name.startsWith(u'(') && name.endsWith(u')')) {
        bool isNumber = false;
        const int number = name.mid(1, name.size() - 2).toInt(&isNumber);
        if (isNumber && number >= 0 && number < ID3v1GenreCount)
            genre = number;
    } else {
        for (int each = 0; each < ID3v1GenreCount; ++each) {
            if (name.compare(ID3v1GenreName(each).trimmed(), Qt::CaseInsensitive) == 0) {
                genre = each;
                break;
            }
        }
    }
    m_aBytes[V1GenreOffset] = char(genre);
}

bool HasLyrics3Marker(QIODevice& device, qint64 fileSize, bool hasV1Tag)
{
    // The marker stands directly before the version 1 tag, or at the very end without one. In a
    // 1000-byte file with that tag, the 9 marker bytes are looked for at 863, which is 1000 - 128
    // - 9.
    const qint64 end = fileSize - (hasV1Tag ? ID3v1TagSize : 0);
    if (end < Lyrics3MarkerSize || !device.seek(end - Lyrics3MarkerSize))
        return false;
    const QByteArray marker = device.read(Lyrics3MarkerSize);
    return marker == "LYRICS200" || marker == "LYRICSEND";
}
