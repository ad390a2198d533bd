#pragma once

#include "LumvioCtrlExport.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// One frame of an ID3v2 tag as stored: its bytes stay untouched so that a rewrite can
// keep every frame it does not change.
struct ID3RawFrame {
    QByteArray sId; // four characters; the three-character ids of version 2.2 mapped
    QByteArray aStored; // header and body as stored (after the tag-wide unsynchronisation)
    QByteArray aContent; // the body ready to decode: flags' extra bytes removed
    bool bReadable = true; // false for compressed or encrypted bodies
};

// The ID3v2 tag at the start of a file, read without any tag library so that what is
// stored is what is read, and so that a damaged tag is recognised before anyone writes.
class LUMVIOCTRL_EXPORT ID3RawTag {
public:
    // Reads the tag at the start of the device (positioned anywhere); fileSize bounds it.
    static ID3RawTag Read(QIODevice& device, qint64 fileSize);
    // Parses a complete tag held in memory.
    static ID3RawTag Parse(const QByteArray& tag, qint64 fileSize);

    bool IsPresent() const { return m_bPresent; } // the file starts with "ID3"
    bool IsUsable() const { return m_bPresent && !m_bDamaged; }
    // A damaged tag is never rewritten: its declared size, header, frames or padding
    // do not fit together, so where the audio starts is not known for sure.
    bool IsDamaged() const { return m_bDamaged; }
    int MajorVersion() const { return m_nMajor; }
    // Bytes the tag occupies at the start of the file (0 without a tag).
    qint64 TotalSize() const { return m_nTotalSize; }
    const QList<ID3RawFrame>& Frames() const { return m_aFrames; }

    // The first frame with that id, or null.
    const ID3RawFrame* Find(const QByteArray& id) const;
    // The comment frame users see: the first one without description, else the first.
    const ID3RawFrame* FindComment() const;
    // The comment frame without description, or null.
    const ID3RawFrame* FindPlainComment() const;

    // Text of a text-information, comment or user link frame, read by its declared
    // encoding; a frame declared ISO-8859-1 that holds valid multi-byte UTF-8 reads as
    // UTF-8. Returns false when the body cannot be read.
    static bool FrameText(const ID3RawFrame& frame, QString* text);
    // Language and description of a comment frame, or the description of a user link
    // frame, decoded exactly as declared so they can be stored again unchanged.
    static bool FrameDescription(const ID3RawFrame& frame, QByteArray* language, QString* desc);

    static QByteArray SyncSafe(quint32 value);

private:
    void ParseBody(const QByteArray& body, quint8 flags);
    bool ParseFrame(const QByteArray& body, qint64* pos);

    bool m_bPresent = false;
    bool m_bDamaged = false;
    int m_nMajor = 0;
    qint64 m_nTotalSize = 0;
    QList<ID3RawFrame> m_aFrames;
};

// The 128-byte ID3v1 tag at the end of a file.
class LUMVIOCTRL_EXPORT ID3v1RawTag {
public:
    // Reads the last 128 bytes of the device when they start with "TAG".
    static ID3v1RawTag Read(QIODevice& device, qint64 fileSize);

    bool IsPresent() const { return !m_aBytes.isEmpty(); }
    const QByteArray& Bytes() const { return m_aBytes; }

    QString Title() const;
    QString Artist() const;
    QString Album() const;
    QString Year() const;
    QString Comment() const;
    // Track number of a version 1.1 tag as text, empty without one.
    QString Track() const;
    int GenreByte() const;
    // The genre as the tag means it: a name for 0-147, the number for 148-254, empty
    // for 255.
    QString Genre() const;

    void SetTitle(const QString& text);
    void SetArtist(const QString& text);
    void SetAlbum(const QString& text);
    void SetComment(const QString& text);
    void SetYear(const QString& text);
    // The byte of the genre name (in any case, or its "(n)" number); a blank text means
    // none (255), any other text outside the list "Other" (12).
    void SetGenre(const QString& text);

private:
    bool HasTrack() const;
    QString Field(int offset, int size) const;
    void SetField(int offset, int size, const QString& text);

    QByteArray m_aBytes;
};

// Genre names of ID3v1 with the Winamp extensions, as the tags of the time spell them;
// empty outside 0-147.
LUMVIOCTRL_EXPORT QString ID3v1GenreName(int genre);

// Bytes declared ISO-8859-1: valid UTF-8 with a multi-byte sequence reads as UTF-8,
// anything else as ISO-8859-1.
LUMVIOCTRL_EXPORT QString DecodeLatin1OrUtf8(const QByteArray& bytes);

// Bytes before the ID3v1 tag (or the file end) that end a Lyrics3 tag.
LUMVIOCTRL_EXPORT bool HasLyrics3Marker(QIODevice& device, qint64 fileSize, bool hasV1Tag);
