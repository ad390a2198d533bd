#pragma once

#include <QString>

// What a new device track takes from its file: the ID3 texts and MPEG header of an MP3
// (MP3TagExtractor), the tags and stream facts GStreamer finds in any other file, and the
// playing time GStreamer measures. A text the file lacks stays empty; the title then falls
// back to the file's base name.
struct TrackFileInfo {
    QString sTitle;
    QString sArtist;
    QString sAlbum;
    QString sGenre;
    QString sComment;
    QString sComposer;
    qint32 nYear = 0;
    qint32 nTrackNumber = 0;
    qint32 nDurationMs = 0;
    qint32 nBitRateKbps = 0;
    qint32 nSampleRate = 0;
    bool bVideo = false;

    static TrackFileInfo Read(const QString& sPath);

private:
    void ReadMp3(const QString& sPath);
    void ReadDiscovered(const QString& sPath);
};
