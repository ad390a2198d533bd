#pragma once

#include "LumvioCtrlExport.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Frame ids of the ID3 frames this system reads and writes, with the numbers that
// stored bin rules carry.
enum ID3_FrameID {
    ID3FID_NOFRAME = 0,
    ID3FID_COMMENT = 4, // COMM
    ID3FID_ALBUM = 29, // TALB
    ID3FID_COMPOSER = 31, // TCOM
    ID3FID_CONTENTTYPE = 32, // TCON
    ID3FID_COPYRIGHT = 33, // TCOP
    ID3FID_ENCODEDBY = 42, // TENC
    ID3FID_TITLE = 47, // TIT2
    ID3FID_LANGUAGE = 50, // TLAN
    ID3FID_ORIGFILENAME = 56, // TOFN
    ID3FID_ORIGARTIST = 58, // TOPE
    ID3FID_LEADARTIST = 61, // TPE1
    ID3FID_PUBLISHER = 67, // TPUB
    ID3FID_TRACKNUM = 68, // TRCK
    ID3FID_YEAR = 80, // TYER
    ID3FID_WWWUSER = 92, // WXXX
};

struct MP3TagState;

// One MP3 file's ID3 texts and MPEG header. Init reads them into the public members;
// the setters record changes, and releasing the extractor (Free or the destructor)
// writes the changed frames back. A file whose tag is damaged is never written, and a
// write never changes an audio byte.
class LUMVIOCTRL_EXPORT MP3TagExtractor {
public:
    MP3TagExtractor();
    virtual ~MP3TagExtractor();
    MP3TagExtractor(const MP3TagExtractor&) = delete;
    MP3TagExtractor& operator=(const MP3TagExtractor&) = delete;

    // Nonzero when the file holds MPEG audio and its texts are read; a file opened
    // before is released first.
    virtual int Init(QString sPath);
    // Writes the changed frames, if any, and releases the file. 1 when nothing needed
    // writing or the write succeeded, 0 when it failed or the tag was too damaged to
    // rewrite (the file is then as it was).
    int Free();
    bool isOK() const { return m_bOK != 0; }

    void SetTitle(QString sText);
    void SetArtist(QString sText);
    void SetAlbum(QString sText);
    void SetComment(QString sText);
    // Reach the file only when it has an ID3v2 tag.
    virtual void SetGenre(QString sText);
    void SetComposer(QString sText);
    // Writes one frame: an empty text creates no frame and leaves a single blank in an
    // existing one.
    virtual void SetTagString(ID3_FrameID nId, QString sText);

    QByteArray m_pFilePath; // the path as handed to the file system
    QString m_sOriginalFileName;
    int m_bHasLyrics = 0;
    int m_bHasV1Tag = 0;
    int m_bHasV2Tag = 0;
    qint64 m_nFileSize = -1;
    int m_nBitrate = 0;
    int m_nVBRBitrate = 0;
    int m_nEffectiveBitrate = 0;
    int m_nFrequency = 0;
    int m_nDuration = 0;
    QString m_sBitrate;
    QString m_sLayer;
    QString m_sVersion;
    QString m_sChannelMode;
    QString m_sArtist;
    QString m_sTitle;
    QString m_sAlbum;
    QString m_sComment;
    QString m_sTrack;
    QString m_sYear;
    QString m_sGenre;
    int m_nTrack = 0;
    int m_nYear = 0;
    QString m_sComposer;
    QString m_sCopyright;
    QString m_sEncodedBy;
    QString m_sOriginalArtist;
    QString m_sURL;
    int m_bOK = 1;

protected:
    QString GetTagString(ID3_FrameID nId);
    int IsTagStringGetable(ID3_FrameID nId, QString& sText);
    void ParseGenre();
    void ParseHeader();

private:
    void ClearMembers();
    bool WriteChanges();

    // The tag as read, and the frames the setters changed; null while no file is open.
    std::unique_ptr<MP3TagState> m_pTag;
};

// Standard UTF-8 both ways; the byte string is zero-terminated.
LUMVIOCTRL_EXPORT QByteArray UnicodeToUTF8(const QString& text);
LUMVIOCTRL_EXPORT QString UTF8ToUnicode(const char* bytes, int length);
