#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Media tests make their own sound files with GStreamer and their own tags byte by byte,
// so that what the code under test reads is known independently of it.
namespace MediaTest {

// GStreamer, with its plug-in registry cached beside the test programs.
void InitGStreamer();
// Runs a gst-launch style pipeline to its end; false on an error.
bool RunPipeline(const QString& launch);

struct Mp3Options {
    int rate = 44100;
    int channels = 1;
    int bitrate = 128; // kbit/s, constant; 0 for variable with a Xing header
    double seconds = 2.5;
    bool xing = false; // a Xing header on a constant bit rate too
};
// An MP3 file's bytes, made by lamemp3enc (and xingmux for variable bit rates).
QByteArray MakeMp3(const QString& folder, const Mp3Options& options = Mp3Options());

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

// ID3v2 pieces.
QByteArray SyncSafe(quint32 value);
QByteArray FrameV23(const QByteArray& id, const QByteArray& body, quint16 flags = 0);
QByteArray FrameV24(const QByteArray& id, const QByteArray& body, quint16 flags = 0);
QByteArray TagV2(int version, const QByteArray& frames, int padding = 64, quint8 flags = 0);
// Text frame body: encoding byte and bytes.
QByteArray Text(quint8 encoding, const QByteArray& bytes);
QByteArray Latin1(const char* text);
// Comment body: ISO-8859-1 description and text.
QByteArray Comment(const QByteArray& description, const QByteArray& text);
// A 128-byte ID3v1.1 tag.
QByteArray V1Tag(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
    const QByteArray& comment, int track, int genre);
// Bytes an ID3v2 tag at the start occupies, read from its header.
qint64 TagSizeOf(const QByteArray& file);

// A version 2.3 frame found by walking the tag of a file.
struct StoredFrame {
    bool found = false;
    QByteArray body;
};
StoredFrame FindFrameV23(const QByteArray& file, const QByteArray& id, int index = 0);

// Tags as GStreamer's own ID3 reader sees them: tag name -> first string value.
QMap<QString, QString> DiscoveredTags(const QString& path);
// Playing time in seconds of the samples GStreamer decodes from the file, -1 on failure.
double DecodedSeconds(const QString& path);

// A test with its own temporary folder and GStreamer ready.
class MediaFixture : public ::testing::Test {
protected:
    void SetUp() override;
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

} // namespace MediaTest
